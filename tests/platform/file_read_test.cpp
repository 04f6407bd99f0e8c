// The bounded reads: only a regular file is read, never more than its
// reader's limit and a byte, whether its size says so at once or it turns
// out longer while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read_write.h"
#include "support/headless_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// A socket bound to the path, closed again: the name stays as a socket.
void MakeSocket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(BoundedRead, WhatIsNoRegularFileIsRefusedAtTheOpenWithWhatItIs) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    MakeSocket(dir / "socket");
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/zero", dir / "zero");
    const struct {
        const char* name;
        std::string_view cause;
    } cases[] = {
        {"folder", platform::iocause::Directory},
        {"fifo", platform::iocause::Fifo},
        {"zero", platform::iocause::Device},
        {"socket", platform::iocause::Socket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::string bytes = "left over";
        platform::IoResult whole = platform::ReadWholeFile(path, bytes, 1 << 20);
        EXPECT_EQ(whole.code, platform::ioerror::AccessDenied);
        EXPECT_EQ(whole.step, platform::FileStep::Open);
        EXPECT_EQ(whole.cause, c.cause);
        EXPECT_EQ(bytes, "");
        platform::FileReader reader;
        platform::IoResult opened = reader.Open(path, 1 << 20);
        EXPECT_EQ(opened.cause, c.cause);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(platform::IoErrorReport(platform::DosFiles("/"), whole,
                                          "C:\\X\\" + std::string(c.name)),
                  "Runtime error 5: " + std::string(c.cause) + " while opening C:\\X\\" + c.name);
    }
}

TEST(BoundedRead, AFileUpToTheLimitIsReadAndOneByteMoreIsTooLarge) {
    TempDir dir;
    const std::string limitBytes(1000, 'a');
    dir.Write("fits", limitBytes);
    dir.Write("over", limitBytes + "b");
    std::string bytes;
    EXPECT_FALSE(platform::ReadWholeFile((dir / "fits").string(), bytes, 1000).Failed());
    EXPECT_EQ(bytes, limitBytes);

    platform::IoResult over = platform::ReadWholeFile((dir / "over").string(), bytes, 1000);
    EXPECT_EQ(over.code, platform::ioerror::FileTooLarge);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(platform::IoErrorReport(platform::DosFiles("/"), over, "C:\\X\\OVER"),
              "Runtime error 27: file too large while reading C:\\X\\OVER");
    platform::FileReader reader;
    EXPECT_EQ(reader.Open((dir / "over").string(), 1000).code, platform::ioerror::FileTooLarge);
}

// A file of the system that tells no size (as one that grows while it is
// read) is cut off by the count of what is read, in whatever blocks.
TEST(BoundedRead, AFileLongerThanItsSizeSaysStopsAtTheLimit) {
    const std::string status = "/proc/self/status";  // some 1.5 KB, size 0
    std::string bytes;
    EXPECT_EQ(platform::ReadWholeFile(status, bytes, 100).code, platform::ioerror::FileTooLarge);
    EXPECT_EQ(bytes, "");

    platform::FileReader reader;
    ASSERT_FALSE(reader.Open(status, 100).Failed());
    char block[7];
    std::size_t total = 0, got = 0;
    platform::IoResult r;
    while (!(r = reader.Read(block, sizeof block, got)).Failed() && got > 0) total += got;
    EXPECT_EQ(r.code, platform::ioerror::FileTooLarge);
    EXPECT_EQ(total, 98u);  // the whole blocks within the 100 bytes; the next one passes it

    EXPECT_FALSE(platform::ReadWholeFile(status, bytes, 1 << 20).Failed());
    EXPECT_NE(bytes.find("VmHWM:"), std::string::npos);
}

TEST(BoundedRead, ReadingAtAnOffsetSeesNothingPastTheLimit) {
    TempDir dir;
    dir.Write("pages", "0123456789");
    platform::FileReader reader;
    ASSERT_FALSE(reader.Open((dir / "pages").string(), 10).Failed());
    char buffer[8];
    std::size_t got = 0;
    ASSERT_FALSE(reader.ReadAt(6, buffer, sizeof buffer, got).Failed());
    EXPECT_EQ(std::string(buffer, got), "6789");
    ASSERT_FALSE(reader.ReadAt(10, buffer, sizeof buffer, got).Failed());
    EXPECT_EQ(got, 0u);
}

}  // namespace

namespace {

TEST(FolderEntryNames, ListsEveryEntryOfAFolderThatTakesSeveralReads) {
    TempDir dir;
    // 600 names of 60 characters: some 48 KiB of entries, more than one
    // read of the listing's block takes.
    std::vector<std::string> expected = {".", ".."};
    for (int i = 0; i < 600; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 60 - name.size(), 'n');
        dir.Write(name, "");
        expected.push_back(name);
    }
    std::vector<std::string> names = platform::FolderEntryNames(dir.Path().string());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // What cannot be listed lists nothing, not even "." and "..".
    EXPECT_TRUE(platform::FolderEntryNames((dir / "missing").string()).empty());
    EXPECT_TRUE(platform::FolderEntryNames((dir / expected[2]).string()).empty());
}

TEST(BoundedRead, AFileReadThroughAnotherOwnersDescriptorIsReadWholeAndLeftOpen) {
    TempDir dir;
    dir.Write("held", "the whole file");
    const std::string path = (dir / "held").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);  // wherever its owner left it
    const platform::FileLook seen = platform::LookAt(path);
    {
        platform::FileReader reader;
        ASSERT_FALSE(reader.OpenHeld(fd, seen, 100).Failed());
        EXPECT_EQ(reader.Identity(), seen.identity);
        char block[32];
        std::size_t got = 0;
        ASSERT_FALSE(reader.Read(block, sizeof block, got).Failed());
        EXPECT_EQ(std::string(block, got), "the whole file");
        std::string whole;
        ASSERT_FALSE(platform::ReadWholeFile(path, whole, 100, &seen, nullptr, fd).Failed());
        EXPECT_EQ(whole, "the whole file");
        // Its bound holds as for a file opened by name.
        EXPECT_TRUE(platform::ReadWholeFile(path, whole, 5, &seen, nullptr, fd).Failed());
    }
    // Still its owner's: open, and where its owner left it.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    EXPECT_EQ(::close(fd), 0);
}

}  // namespace
