// The file services of the platform layer, checked through the program's own
// calls only, so that the same tests run on POSIX and on Windows (under wine
// in the cross build).

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/DirectoryEnumeration.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Stream.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  // A name inside the test directory, joined with the system's delimiter.
  std::string In(const std::string& name) const { return Dir() + name; }
  std::string Dir() const { return AddTrailingDelimiter(dir_.Path()); }

  static void WriteText(const std::string& name, const std::string& text) {
    const std::unique_ptr<FileStream> stream = FileStream::Create(name);
    ASSERT_TRUE(stream) << name;
    ASSERT_TRUE(stream->Write(text.data(), text.size()));
    ASSERT_TRUE(stream->Close());
  }

  static std::string ReadText(const std::string& name) {
    const std::unique_ptr<FileStream> stream = FileStream::OpenRead(name);
    if (!stream) return "<cannot open>";
    std::string text(static_cast<std::size_t>(stream->Size()), '\0');
    text.resize(stream->Read(text.data(), text.size()));
    return text;
  }

  std::vector<std::string> Enumerate(const std::string& dir, const std::string& pattern, EntryKinds kinds) {
    DirectoryEnumeration enumeration;
    EXPECT_TRUE(enumeration.Open(dir, pattern, kinds)) << dir;
    std::vector<std::string> names;
    while (const std::optional<DirectoryEntry> entry = enumeration.Next()) names.push_back(entry->Name);
    return names;
  }

  TempDir dir_;
};

TEST_F(PlatformFiles, TellsFilesFromDirectories) {
  WriteText(In("f.wav"), "x");
  ASSERT_TRUE(CreateDirectoryLevel(In("d.wav")));
  EXPECT_TRUE(FileExists(In("f.wav")));
  EXPECT_FALSE(DirectoryExists(In("f.wav")));
  EXPECT_FALSE(FileExists(In("d.wav")));
  EXPECT_TRUE(DirectoryExists(In("d.wav")));
  EXPECT_FALSE(FileExists(In("missing")));
  EXPECT_FALSE(DirectoryExists(In("missing")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_TRUE(DirectoryExists(CurrentDirectory()));
  // One level only, and never over an existing entry; a failure comes with
  // the system's reason.
  std::error_code reason;
  EXPECT_FALSE(CreateDirectoryLevel(In("d.wav"), &reason));
  EXPECT_TRUE(reason);
  EXPECT_FALSE(CreateDirectoryLevel(In("x") + kPathDelimiter + "y"));
  EXPECT_TRUE(RemoveEmptyDirectory(In("d.wav")));
  EXPECT_FALSE(DirectoryExists(In("d.wav")));
  ASSERT_TRUE(CreateDirectoryLevel(In("full")));
  WriteText(In("full") + kPathDelimiter + "f", "");
  EXPECT_FALSE(RemoveEmptyDirectory(In("full")));
}

TEST_F(PlatformFiles, RenamesReplaceOnlyWhenAsked) {
  WriteText(In("a"), "A");
  WriteText(In("b"), "B");
  EXPECT_EQ(RenameNoReplace(In("a"), In("b")), RenameOutcome::kNameTaken);
  EXPECT_EQ(ReadText(In("a")), "A");
  EXPECT_EQ(ReadText(In("b")), "B");
  EXPECT_TRUE(RenameReplacing(In("a"), In("b")));
  EXPECT_FALSE(FileExists(In("a")));
  EXPECT_EQ(ReadText(In("b")), "A");
  EXPECT_EQ(RenameNoReplace(In("b"), In("c")), RenameOutcome::kRenamed);
  EXPECT_EQ(RenameNoReplace(In("b"), In("d")), RenameOutcome::kFailed);
  EXPECT_FALSE(FileExists(In("b")));
  EXPECT_EQ(ReadText(In("c")), "A");
  EXPECT_TRUE(DeleteFileName(In("c")));
  EXPECT_FALSE(FileExists(In("c")));
  EXPECT_FALSE(DeleteFileName(In("c")));
}

TEST_F(PlatformFiles, TempFilesAreNewEmptyUniqueInTheirDirectoryAndOpen) {
  std::string first;
  std::string second;
  const std::unique_ptr<FileStream> first_file = FileStream::CreateTemporary(Dir(), first);
  const std::unique_ptr<FileStream> second_file = FileStream::CreateTemporary(Dir(), second);
  ASSERT_TRUE(first_file && second_file);
  // Files made without a name show nowhere until they are given one.
  if (first.empty()) {
    EXPECT_EQ(ListDirectory(dir_.Path()), std::vector<std::string>{});
    ASSERT_TRUE(first_file->LinkTemporaryName(Dir(), first, nullptr));
    ASSERT_TRUE(second_file->LinkTemporaryName(Dir(), second, nullptr));
  }
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(DirectoryPart(name), Dir());
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(ReadText(name), "");
  }
  // Written through the stream it was made with, under the name it was given.
  ASSERT_TRUE(first_file->Write("data", 4));
  ASSERT_TRUE(first_file->MakeDurable());
  ASSERT_TRUE(first_file->Close());
  EXPECT_EQ(ReadText(first), "data");
  std::string missing;
  FileFailure failure;
  EXPECT_EQ(FileStream::CreateTemporary(In("missing") + kPathDelimiter, missing, &failure), nullptr);
  EXPECT_EQ(failure.Path.rfind(In("missing") + kPathDelimiter, 0), 0u) << failure.Path;
  EXPECT_EQ(failure.Reason, std::errc::no_such_file_or_directory);
}

// A file made without a name takes a name only where no entry is: one that
// appeared meanwhile stays as it is. Where its directory is gone, it gets
// none, and none is told.
TEST_F(PlatformFiles, AFileWithoutANameIsLinkedOnlyUnderAFreeName) {
  std::string name;
  const std::unique_ptr<FileStream> file = FileStream::CreateTemporary(Dir(), name);
  ASSERT_TRUE(file);
  if (!name.empty()) GTEST_SKIP() << "outputs get a temporary name on this system";
  ASSERT_TRUE(CreateDirectoryLevel(In("gone")));
  const std::unique_ptr<FileStream> orphan = FileStream::CreateTemporary(In("gone") + kPathDelimiter, name);
  ASSERT_TRUE(orphan);
  ASSERT_TRUE(RemoveEmptyDirectory(In("gone")));
  FileFailure failure;
  EXPECT_FALSE(orphan->LinkTemporaryName(In("gone") + kPathDelimiter, name, &failure));
  EXPECT_EQ(name, "");
  EXPECT_EQ(failure.Path.rfind(In("gone") + kPathDelimiter + ".zorvik-", 0), 0u) << failure.Path;
  EXPECT_TRUE(failure.Reason);

  ASSERT_TRUE(file->Write("new", 3));
  ASSERT_TRUE(file->MakeDurable());
  WriteText(In("taken"), "old");
  EXPECT_EQ(file->Link(In("taken")), RenameOutcome::kNameTaken);
  EXPECT_EQ(ReadText(In("taken")), "old");
  EXPECT_EQ(file->Link(In("missing/free")), RenameOutcome::kFailed);
  EXPECT_EQ(file->Link(In("free")), RenameOutcome::kRenamed);
  EXPECT_EQ(ReadText(In("free")), "new");
}

// Bytes that a text-mode file would change on Windows (CR, LF, Ctrl-Z) must
// come back as written.
TEST_F(PlatformFiles, StreamsKeepEveryByteAndSeek) {
  const std::string bytes("a\nb\r\nc\x1a" "d\0e", 10);
  {
    const std::unique_ptr<FileStream> out = FileStream::Create(In("data"));
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(out->Seek(1));
    ASSERT_TRUE(out->Write("N", 1));
    ASSERT_TRUE(out->Close());
  }
  std::string expected = bytes;
  expected[1] = 'N';
  EXPECT_EQ(ReadText(In("data")), expected);

  const std::unique_ptr<FileStream> in = FileStream::OpenRead(In("data"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Size(), bytes.size());
  ASSERT_TRUE(in->Seek(7));
  char tail[8] = {};
  EXPECT_EQ(in->Read(tail, sizeof tail), 3u);
  EXPECT_EQ(std::string(tail, 3), expected.substr(7));
}

// The reason of the first failure stays for the report, and every later
// operation fails too: the file is incomplete.
TEST_F(PlatformFiles, AWriteStreamKeepsTheReasonOfItsFirstFailure) {
  const std::unique_ptr<FileStream> out = FileStream::Create(In("data"));
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("data", 4));
  EXPECT_FALSE(out->Failure());
  EXPECT_FALSE(out->Seek(UINT64_MAX));
  EXPECT_EQ(out->Failure(), std::errc::invalid_argument);
  EXPECT_FALSE(out->Write("more", 4));
  EXPECT_FALSE(out->Close());
  EXPECT_EQ(out->Failure(), std::errc::invalid_argument);
}

TEST_F(PlatformFiles, StreamsOpenOnlyRegularFiles) {
  ASSERT_TRUE(CreateDirectoryLevel(In("dir")));
  // A file that cannot be opened gets the system's reason; one that can but
  // is no regular file gets a reason of its own kind.
  std::error_code reason;
  EXPECT_FALSE(FileStream::OpenRead(In("missing"), &reason));
  EXPECT_EQ(reason, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(OpenedButUnusable(reason));
  reason.clear();
  EXPECT_FALSE(FileStream::OpenRead(In("dir"), &reason));
  EXPECT_TRUE(reason);
  reason.clear();
  EXPECT_FALSE(FileStream::Create(In("dir"), &reason));
  EXPECT_TRUE(reason);
#if !defined(_WIN32)
  // Opening a FIFO for reading must not wait for a writer.
  ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
  reason.clear();
  EXPECT_FALSE(FileStream::OpenRead(In("fifo"), &reason));
  EXPECT_EQ(reason, UnusableFile::kNotRegularFile);
  EXPECT_TRUE(OpenedButUnusable(reason));
#endif
}

// Lengths around the stream's buffer (256 KiB), read in odd small pieces and
// in one piece: every byte once, then the end.
TEST_F(PlatformFiles, StreamsReadFilesOfEveryLengthAroundTheBuffer) {
  constexpr std::size_t kBuffer = 256 * 1024;
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kBuffer - 1, kBuffer, kBuffer + 1, 3 * kBuffer}) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteText(In("data"), bytes);

    EXPECT_EQ(ReadText(In("data")), bytes) << length;
    const std::unique_ptr<FileStream> in = FileStream::OpenRead(In("data"));
    ASSERT_TRUE(in);
    std::string pieces;
    char piece[1000];
    while (const std::size_t n = in->Read(piece, sizeof piece)) pieces.append(piece, n);
    EXPECT_EQ(pieces, bytes) << length;
    EXPECT_EQ(in->Position(), length);
    EXPECT_EQ(in->Read(piece, sizeof piece), 0u);
  }
}

// The size known at the open is no limit: what is appended meanwhile is read.
TEST_F(PlatformFiles, StreamsReadWhatWasAppendedAfterOpening) {
  WriteText(In("growing"), "abc");
  const std::unique_ptr<FileStream> in = FileStream::OpenRead(In("growing"));
  ASSERT_TRUE(in);
  char first[2];
  ASSERT_EQ(in->Read(first, sizeof first), 2u);
  {
    std::ofstream append(In("growing"), std::ios::binary | std::ios::app);
    append << "defg";
  }
  char rest[16];
  std::string text(first, 2);
  while (const std::size_t n = in->Read(rest, sizeof rest)) text.append(rest, n);
  EXPECT_EQ(text, "abcdefg");
}

// The codec's threads read their parts of one source at once, each at its
// own position, while the stream's own position and buffer stay for the
// reader that walks the file in order.
TEST_F(PlatformFiles, StreamsReadAtAnyPositionOnSeveralThreadsAtOnce) {
  constexpr std::size_t kLength = 3 * 256 * 1024 + 17;
  std::string bytes(kLength, '\0');
  for (std::size_t i = 0; i < kLength; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  WriteText(In("data"), bytes);
  std::vector<std::unique_ptr<Stream>> streams;
  streams.push_back(FileStream::OpenRead(In("data")));
  streams.push_back(std::make_unique<MemoryStream>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  for (const std::unique_ptr<Stream>& stream : streams) {
    ASSERT_TRUE(stream);
    char first[5];
    ASSERT_EQ(stream->Read(first, sizeof first), sizeof first);
    // Parts inside, across the end, at the end and beyond it.
    const std::pair<std::size_t, std::size_t> parts[] = {
        {0, 1000}, {12345, 300000}, {kLength - 10, 10}, {kLength - 10, 20}, {kLength, 5}, {kLength + 9, 5}};
    std::vector<std::thread> threads;
    std::vector<std::string> failures(4);
    for (std::size_t t = 0; t < failures.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          for (const auto& [at, count] : parts) {
            std::string got(count, '\0');
            got.resize(stream->ReadAt(at, got.data(), count));
            if (got != bytes.substr(std::min(at, kLength), count)) failures[t] = "part at " + std::to_string(at);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<std::string>(failures.size()));
    EXPECT_EQ(stream->Position(), sizeof first);
    std::string rest(kLength, '\0');
    rest.resize(stream->Read(rest.data(), rest.size()));
    EXPECT_EQ(std::string(first, sizeof first) + rest, bytes);
    // After a read too large for the buffer, what the buffer held before is
    // not taken for the bytes near the position.
    ASSERT_TRUE(stream->Seek(kLength - 1000));
    std::string tail(1000, '\0');
    EXPECT_EQ(stream->Read(tail.data(), tail.size()), tail.size());
    EXPECT_EQ(tail, bytes.substr(kLength - 1000));
    EXPECT_EQ(stream->ReadAt(kLength - 500, tail.data(), 500), 500u);
    EXPECT_EQ(tail.substr(0, 500), bytes.substr(kLength - 500));
  }
}

TEST_F(PlatformFiles, EnumerationSortsWithoutCaseAndKeepsKindsApart) {
  for (const char* name : {"b.wav", "A.wav", "c.WAV", ".hidden.wav", "x.ncw"}) WriteText(In(name), "");
  ASSERT_TRUE(CreateDirectoryLevel(In("d.wav")));
  const std::vector<std::string> files = {".hidden.wav", "A.wav", "b.wav", "c.WAV"};
  EXPECT_EQ(Enumerate(Dir(), "*.wav", EntryKinds::kFiles), files);
  EXPECT_EQ(Enumerate(dir_.Path(), "*.wav", EntryKinds::kFiles), files);
  EXPECT_EQ(Enumerate(Dir(), "*", EntryKinds::kDirectories), std::vector<std::string>{"d.wav"});
  DirectoryEnumeration missing;
  EXPECT_FALSE(missing.Open(In("missing"), "*", EntryKinds::kFiles));
}

// Names are UTF-8 inside the program; on Windows they cross to the system's
// UTF-16 interfaces and back, and must come back as the same bytes.
TEST_F(PlatformFiles, NamesBeyondAsciiSurviveEveryCall) {
  const std::string name = "Fl\xC3\xBCgel-\xCE\xA9-\xE6\x97\xA5.wav";
  WriteText(In(name), "data");
  EXPECT_TRUE(FileExists(In(name)));
  EXPECT_EQ(Enumerate(Dir(), "*.wav", EntryKinds::kFiles), std::vector<std::string>{name});
  const std::string subdir = In("\xC3\x84rger");
  ASSERT_TRUE(CreateDirectoryLevel(subdir));
  EXPECT_TRUE(DirectoryExists(subdir));
  const std::string moved = AddTrailingDelimiter(subdir) + name;
  EXPECT_EQ(RenameNoReplace(In(name), moved), RenameOutcome::kRenamed);
  EXPECT_EQ(ReadText(moved), "data");
  std::string temp;
  const std::unique_ptr<FileStream> file = FileStream::CreateTemporary(AddTrailingDelimiter(subdir), temp);
  ASSERT_NE(file, nullptr);
  if (temp.empty()) {
    ASSERT_TRUE(file->LinkTemporaryName(AddTrailingDelimiter(subdir), temp, nullptr));
  }
  EXPECT_EQ(DirectoryPart(temp), AddTrailingDelimiter(subdir));
}

// Names longer than the system takes in one call: past PATH_MAX (4,096
// bytes) on POSIX, past MAX_PATH (260 characters) on Windows, where wine
// itself stops short of the PATH_MAX of the system it runs on. Every call
// reaches the file, and the tree is removed level by level again.
TEST_F(PlatformFiles, NamesOfAnyLengthSurviveEveryCall) {
#if defined(_WIN32)
  constexpr std::size_t kLength = 1000;
#else
  constexpr std::size_t kLength = 4200;
#endif
  const std::string level(70, 'd');
  std::vector<std::string> dirs;
  std::string dir = dir_.Path();
  while (dir.size() < kLength) {
    dir = AddTrailingDelimiter(dir) + level;
    ASSERT_TRUE(CreateDirectoryLevel(dir)) << dir.size();
    dirs.push_back(dir);
  }
  EXPECT_TRUE(DirectoryExists(dir));
  const std::string deep = AddTrailingDelimiter(dir);
  WriteText(deep + "a.wav", "data");
  EXPECT_TRUE(FileExists(deep + "a.wav"));
  EXPECT_EQ(ReadText(deep + "a.wav"), "data");
  EXPECT_EQ(Enumerate(deep, "*.wav", EntryKinds::kFiles), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(Enumerate(dirs[dirs.size() - 2], "*", EntryKinds::kDirectories), std::vector<std::string>{level});
  std::string temp;
  std::unique_ptr<FileStream> file = FileStream::CreateTemporary(deep, temp);
  ASSERT_NE(file, nullptr);
  if (temp.empty()) {
    ASSERT_TRUE(file->LinkTemporaryName(deep, temp, nullptr));
  }
  ASSERT_TRUE(file->Write("new", 3));
  EXPECT_TRUE(file->TakeModificationTimeOf(deep + "a.wav"));
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(RenameNoReplace(temp, deep + "a.wav"), RenameOutcome::kNameTaken);
  EXPECT_EQ(RenameNoReplace(temp, deep + "b.wav"), RenameOutcome::kRenamed);
  EXPECT_TRUE(RenameReplacing(deep + "b.wav", deep + "a.wav"));
  EXPECT_EQ(ReadText(deep + "a.wav"), "new");
  EXPECT_TRUE(SyncDirectory(deep));
  EXPECT_TRUE(DeleteFileName(deep + "a.wav"));
  EXPECT_FALSE(FileExists(deep + "a.wav"));
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) EXPECT_TRUE(RemoveEmptyDirectory(*d)) << d->size();
}

}  // namespace
}  // namespace zorvik::test
