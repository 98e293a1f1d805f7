/*
 * Turns the arguments into a MountOptions, one argument at a time. Each -o list is split at its
 * commas, and an entry sets a field, is dropped, or goes into MountFlags unchecked. Errors travel
 * up as return values, an empty string meaning success; parsing stops at the first one, and the
 * fields set before it stay set. The two paths are assigned last, once the whole line has been
 * read.
 */
#include "mount/MountOptions.h"

#include <charconv>

namespace zorvik::mount {

const char* const kMountUsage =
    "Usage: zorvik-mount SOURCE_DIR MOUNT_POINT [options]\n"
    "Shows the files below SOURCE_DIR at MOUNT_POINT, read-only, with every NCW\n"
    "file as the WAV file that zorvik -n2w writes for it.\n"
    "\n"
    "Options:\n"
    "  -o whs          WAV files with the standard 44-byte header (the default)\n"
    "  -o whe          WAV files with the extensible 68-byte header\n"
    "  -o wha          the extensible header only for more than 2 channels,\n"
    "                  more than 16 bits or more than 44100 Hz\n"
    "  -o allow_other  let users other than the one who mounts read the files\n"
    "  -o cache=MIB    MiB of decoded samples kept for all files (default 64)\n"
    "  -o direct_io    every read reaches the mount as asked, past the kernel's\n"
    "                  page cache\n"
    "  -f              stay in the foreground, with the log on standard error\n"
    "  -d              as -f, with FUSE's trace of every request\n"
    "  -s              serve one request at a time\n"
    "  -h, --help      show this text\n"
    "  -V, --version   show the version\n"
    "\n"
    "Unmount with: fusermount3 -u MOUNT_POINT\n";

namespace {

// mount(8) always passes these; the view is read-only whatever they say.
bool IsIgnored(const std::string& option) {
  // An empty entry comes from "-o" with an empty list or from a doubled or trailing comma, as in
  // "whe,".
  return option.empty() || option == "ro" || option == "rw" || option == "default_permissions" ||
         option == "defaults";
}

// An unknown entry is no error here: it goes into MountFlags for FUSE to judge. Of several header
// modes or cache sizes the last one wins, so "whs,whe" leaves kExtensibleHeader.
std::string TakeOption(const std::string& option, MountOptions& options) {
  if (option == "whs") {
    options.WavHeaderMode = kStandardHeader;
  } else if (option == "whe") {
    options.WavHeaderMode = kExtensibleHeader;
  } else if (option == "wha") {
    options.WavHeaderMode = kAutomaticHeader;
  } else if (option == "allow_other") {
    options.AllowOther = true;
  } else if (option == "direct_io") {
    options.DirectIo = true;
  } else if (option.starts_with("cache=")) {
    const std::string value = option.substr(6);
    std::size_t mib = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mib);
    // from_chars stops at the first character that is no digit, so the end is checked too: "64M"
    // parses as 64 but leaves end on the M and is refused. An empty value or a minus sign already
    // fails with an error, as mib is unsigned.
    if (error != std::errc() || end != value.data() + value.size() || mib == 0 || mib > 65536) {
      return "-o cache takes a number of MiB from 1 to 65536: " + value;
    }
    options.CacheMiB = mib;
  } else if (!IsIgnored(option)) {
    options.MountFlags.push_back(option);
  }
  return {};
}

std::string TakeOptionList(const std::string& list, MountOptions& options) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // For the last entry comma is npos, and the huge count that results makes substr run to the
    // end of the list. "ro,whe" gives "ro" from start 0 and comma 2, then "whe" from start 3.
    if (std::string error = TakeOption(list.substr(start, comma - start), options); !error.empty()) return error;
    if (comma == std::string::npos) return {};
    start = comma + 1;
  }
}

}  // namespace

std::string ParseMountOptions(const std::vector<std::string>& Arguments, MountOptions& Options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& param = Arguments[i];
    if (param == "-h" || param == "--help") {
      Options.Help = true;
    } else if (param == "-V" || param == "--version") {
      Options.Version = true;
    } else if (param == "-f") {
      Options.Foreground = true;
    } else if (param == "-d") {
      Options.Debug = Options.Foreground = true;
    } else if (param == "-s") {
      Options.SingleThread = true;
    } else if (param == "-o") {
      // The next argument is taken as the list whatever it looks like, even when it starts with a
      // dash.
      if (++i == Arguments.size()) return "-o needs a list of options";
      if (std::string error = TakeOptionList(Arguments[i], Options); !error.empty()) return error;
    } else if (param.starts_with("-o")) {
      // The joined form, "-oro,whe". It must come after the exact "-o", which would otherwise pass
      // as an empty list and leave its real list among the paths.
      if (std::string error = TakeOptionList(param.substr(2), Options); !error.empty()) return error;
    } else if (param.starts_with("-") && param.size() > 1) {
      return "unknown option " + param;
    } else {
      // A lone "-" and an empty argument land here too. Paths and options may be mixed in any
      // order.
      positional.push_back(param);
    }
  }
  // Tested before the paths are counted, so that "--help" alone succeeds; SourceDir and MountPoint
  // are then still empty.
  if (Options.Help || Options.Version) return {};
  if (positional.size() != 2) return "give SOURCE_DIR and MOUNT_POINT (zorvik-mount --help)";
  Options.SourceDir = positional[0];
  Options.MountPoint = positional[1];
  return {};
}

}  // namespace zorvik::mount
