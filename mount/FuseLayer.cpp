/*
 * Connects FUSE to a MountedTree: ServeMount mounts, runs the request loop and takes everything
 * down again. A request finds the tree through the private data of FUSE's context, and an error
 * number from the tree is negated, as FUSE expects. Open stores the tree's handle in the file
 * info, where Read and Release pick it up. Requests that would change something are answered with
 * EROFS without reaching the tree. Unless a single thread is asked for, requests run on several
 * threads at once, so the tree is called concurrently.
 */
#include "mount/FuseLayer.h"

// The header picks its API by this macro, so it must be defined before the include.
#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

namespace zorvik::mount {

namespace {

// What the mount serves and how, for the requests' callbacks.
struct Served {
  MountedTree& Tree;
  bool DirectIo;
};

// The context belongs to the request being served on this thread, so this works only inside a FUSE
// callback.
MountedTree& Tree() { return static_cast<Served*>(fuse_get_context()->private_data)->Tree; }

OpenFile& Handle(const fuse_file_info* fi) { return *reinterpret_cast<OpenFile*>(static_cast<std::uintptr_t>(fi->fh)); }

// Splits nanoseconds into whole seconds and the rest: 1500000000 becomes 1 s and 500000000 ns.
timespec Time(std::int64_t nanoseconds) {
  return {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Lookups and attributes are kept for a second, as FUSE does by default:
  // a listing asks the source every time, and an open tells the kernel of a
  // file that changed meanwhile (Open below). No missing name is kept, so a
  // file added shows at once.
  config->entry_timeout = 1;
  config->attr_timeout = 1;
  config->negative_timeout = 0;
  config->direct_io = static_cast<Served*>(fuse_get_context()->private_data)->DirectIo ? 1 : 0;
  // What init returns replaces the private data, so the same pointer must go back or Tree() would
  // lose the Served.
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  Attributes a;
  if (const int error = Tree().GetAttributes(path, a)) return -error;
  std::memset(st, 0, sizeof *st);
  st->st_mode = static_cast<mode_t>(a.Mode);
  st->st_size = static_cast<off_t>(a.Size);
  st->st_nlink = static_cast<nlink_t>(a.Links);
  st->st_uid = a.Owner;
  st->st_gid = a.Group;
  st->st_blksize = 128 * 1024;
  // st_blocks counts units of 512 bytes whatever st_blksize says, rounded up: 513 bytes give 2
  // blocks.
  st->st_blocks = static_cast<blkcnt_t>((a.Size + 511) / 512);
  st->st_atim = Time(a.AccessTime);
  st->st_mtim = Time(a.ModifyTime);
  st->st_ctim = Time(a.ChangeTime);
  return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  std::string target;
  if (const int error = Tree().ReadLink(path, target)) return -error;
  // Without this, size - 1 below would wrap round to a huge length.
  if (size == 0) return 0;
  // A target too long is cut to leave room for the terminating zero; FUSE wants 0 back, not the
  // length.
  const size_t length = std::min(size - 1, target.size());
  std::memcpy(buffer, target.data(), length);
  buffer[length] = '\0';
  return 0;
}

// Passing offset 0 to each fill hands over the whole listing in one call, so the offset asked for
// plays no part.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  std::vector<std::string> names;
  if (const int error = Tree().List(path, names)) return -error;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : names) {
    if (fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  OpenFile* handle = nullptr;
  KernelCaches caches;
  // O_TRUNC changes the file even when it is opened for reading only, so it counts as writing.
  const bool writing = (fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC);
  if (const int error = Tree().Open(path, writing, handle, caches)) return -error;
  // The pages of another version go; so do a size and times the kernel
  // may still hold of it.
  fi->keep_cache = caches.KeepPages ? 1 : 0;
  if (caches.AttributesStale) fuse_invalidate_path(fuse_get_context()->fuse, path);
  // The handle travels as an integer in fh and must stay valid until Release gives it back to the
  // tree.
  fi->fh = reinterpret_cast<std::uintptr_t>(handle);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  const long long result = Tree().Read(Handle(fi), static_cast<std::uint64_t>(offset), size,
                                       reinterpret_cast<std::uint8_t*>(buffer));
  return static_cast<int>(result);
}

int Release(const char*, fuse_file_info* fi) {
  Tree().Release(&Handle(fi));
  return 0;
}

// Every request that would change the tree.
int ReadOnly() { return -EROFS; }
// The operations table needs exact signatures, so there is one stub per parameter list; operations
// with the same list share a stub, as unlink and rmdir do.
int ReadOnlyPath(const char*) { return ReadOnly(); }
int ReadOnlyMode(const char*, mode_t) { return ReadOnly(); }
int ReadOnlyTwo(const char*, const char*) { return ReadOnly(); }
int ReadOnlyRename(const char*, const char*, unsigned) { return ReadOnly(); }
int ReadOnlyChmod(const char*, mode_t, fuse_file_info*) { return ReadOnly(); }
int ReadOnlyChown(const char*, uid_t, gid_t, fuse_file_info*) { return ReadOnly(); }
int ReadOnlyTruncate(const char*, off_t, fuse_file_info*) { return ReadOnly(); }
int ReadOnlyWrite(const char*, const char*, size_t, off_t, fuse_file_info*) { return ReadOnly(); }
int ReadOnlyCreate(const char*, mode_t, fuse_file_info*) { return ReadOnly(); }
int ReadOnlyMknod(const char*, mode_t, dev_t) { return ReadOnly(); }
int ReadOnlyTimes(const char*, const timespec*, fuse_file_info*) { return ReadOnly(); }
int ReadOnlySetXattr(const char*, const char*, const char*, size_t, int) { return ReadOnly(); }
int ReadOnlyAllocate(const char*, int, off_t, off_t, fuse_file_info*) { return ReadOnly(); }

fuse_operations Operations() {
  // Operations not set below stay null, which tells FUSE they are not implemented.
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.mknod = ReadOnlyMknod;
  ops.mkdir = ReadOnlyMode;
  ops.unlink = ReadOnlyPath;
  ops.rmdir = ReadOnlyPath;
  ops.symlink = ReadOnlyTwo;
  ops.rename = ReadOnlyRename;
  ops.link = ReadOnlyTwo;
  ops.chmod = ReadOnlyChmod;
  ops.chown = ReadOnlyChown;
  ops.truncate = ReadOnlyTruncate;
  ops.write = ReadOnlyWrite;
  ops.create = ReadOnlyCreate;
  ops.utimens = ReadOnlyTimes;
  ops.setxattr = ReadOnlySetXattr;
  ops.removexattr = ReadOnlyTwo;
  ops.fallocate = ReadOnlyAllocate;
  return ops;
}

// A value inside -o, where "," separates options and "\" escapes.
std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // A directory named "a,b" becomes "a\,b"; unescaped, the part after the comma would be read as
    // another option.
    if (c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string MountOptionList(const MountOptions& options) {
  std::string list = "ro,default_permissions,subtype=zorvik-mount,fsname=" + Escaped(options.SourceDir);
  if (options.AllowOther) list += ",allow_other";
  // Mount flags go in as they are, so a comma in one starts a further option.
  for (const std::string& flag : options.MountFlags) list += "," + flag;
  return list;
}

}  // namespace

int ServeMount(const MountOptions& Options, MountedTree& Tree) {
  // argv only points into this string, so it must outlive the arguments.
  const std::string list = MountOptionList(Options);
  std::vector<const char*> argv = {"zorvik-mount", "-o", list.c_str()};
  if (Options.Debug) argv.push_back("-d");
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
  const fuse_operations ops = Operations();
  // FUSE keeps the pointer to this local, which therefore has to live until fuse_destroy.
  Served served{Tree, Options.DirectIo};
  fuse* fs = fuse_new(&args, &ops, sizeof ops, &served);
  if (fs == nullptr) return 1;  // FUSE has said why
  // Stays 1 unless the loop is reached and ends without an error, so each failed step below just
  // falls through to the cleanup of what succeeded.
  int code = 1;
  if (fuse_mount(fs, Options.MountPoint.c_str()) == 0) {
    fuse_session* session = fuse_get_session(fs);
    if (fuse_set_signal_handlers(session) == 0) {
      if (!Options.Foreground) Tree.Log().SendToSystemLog();
      // Going to the background comes after mounting, so a failed mount still reaches the caller
      // as an exit code, and before the loop, because threads do not survive the fork. It also
      // detaches the standard streams, hence the switch of the log first.
      if (Options.Foreground || fuse_daemonize(0) == 0) {
        fuse_loop_config* config = fuse_loop_cfg_create();
        // A signal that ends the loop is a clean end too: its number comes back.
        code = (Options.SingleThread ? fuse_loop(fs) : fuse_loop_mt(fs, config)) >= 0 ? 0 : 1;
        fuse_loop_cfg_destroy(config);
      }
      fuse_remove_signal_handlers(session);
    }
    fuse_unmount(fs);
  }
  fuse_destroy(fs);
  fuse_opt_free_args(&args);
  return code;
}

}  // namespace zorvik::mount
