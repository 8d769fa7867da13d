#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

TEST(ReplaceFile, WritesAndReplacesWholeLeavingNothingElse)
{
    TempDir dir;
    ReplaceFailure failure;
    ASSERT_TRUE(ReplaceFile(dir.Path(), "perf_info.json", "{\"a\": 1}\n", true, failure));
    EXPECT_EQ(TempDir::Read(dir.Sub("perf_info.json")), "{\"a\": 1}\n");
    ASSERT_TRUE(ReplaceFile(dir.Path(), "perf_info.json", "{}\n", true, failure));
    EXPECT_EQ(TempDir::Read(dir.Sub("perf_info.json")), "{}\n");
    EXPECT_EQ(TempDir::Names(dir.Path()), std::vector<std::string>{"perf_info.json"});
}

// The content whole, or written in pieces by the caller: both replace a
// link standing at the name instead of writing through it.
TEST(ReplaceFile, ReplacesALinkInsteadOfWritingThroughIt)
{
    const struct {
        const char* what;
        bool inPieces;
    } cases[] = {{"whole", false}, {"in pieces", true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string victim = dir.Write("elsewhere/victim", "keep");
        ::mkdir(dir.Sub("run").c_str(), 0700);
        ASSERT_EQ(::symlink(victim.c_str(), dir.Sub("run/perf_info.csv").c_str()), 0);
        ReplaceFailure failure;
        const bool replaced =
            c.inPieces ? ReplaceFileWith(dir.Sub("run"), "perf_info.csv", true, failure,
                                         [](int fd) { return WriteAll(fd, "ne") && WriteAll(fd, "w"); })
                       : ReplaceFile(dir.Sub("run"), "perf_info.csv", "new", true, failure);
        ASSERT_TRUE(replaced) << c.what;
        EXPECT_EQ(TempDir::Read(victim), "keep") << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(dir.Sub("run/perf_info.csv").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(TempDir::Read(dir.Sub("run/perf_info.csv")), "new") << c.what;
    }
}

// Content written in pieces lands whole, or not at all: a writer that fails
// part way (after writing some of it) leaves the old file as it was and no
// temporary file beside it, and its reason is the failure's.
TEST(ReplaceFile, ContentInPiecesLandsWholeOrNotAtAll)
{
    const struct {
        const char* what;
        std::function<bool(int)> write;
        bool replaced;
        const char* content;  // of the file afterwards
        int error;            // when not replaced
    } cases[] = {
        {"three pieces", [](int fd) { return WriteAll(fd, "{\"a\": ") && WriteAll(fd, "1") && WriteAll(fd, "}\n"); },
         true, "{\"a\": 1}\n", 0},
        {"nothing written", [](int) { return true; }, true, "", 0},
        {"fails after a piece, with its reason",
         [](int fd) {
             WriteAll(fd, "{\"a\": ");
             errno = ENOSPC;
             return false;
         },
         false, "old", ENOSPC},
        {"fails without a reason",
         [](int fd) {
             WriteAll(fd, "{");
             return false;
         },
         false, "old", EIO},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ReplaceFailure failure;
        ASSERT_TRUE(ReplaceFile(dir.Path(), "perf_info.json", "old", true, failure));
        EXPECT_EQ(ReplaceFileWith(dir.Path(), "perf_info.json", true, failure, c.write), c.replaced) << c.what;
        if (!c.replaced) {
            EXPECT_EQ(failure.step, ReplaceStep::Write) << c.what;
            EXPECT_EQ(failure.error, c.error) << c.what;
        }
        EXPECT_EQ(TempDir::Read(dir.Sub("perf_info.json")), c.content) << c.what;
        EXPECT_EQ(TempDir::Names(dir.Path()), std::vector<std::string>{"perf_info.json"}) << c.what;
    }
}

TEST(ReplaceFile, RefusesWhatItCannotReplaceAndCleansUp)
{
    TempDir dir;
    ReplaceFailure failure;
    // The directory named through a link.
    ::mkdir(dir.Sub("real").c_str(), 0700);
    ASSERT_EQ(::symlink(dir.Sub("real").c_str(), dir.Sub("link").c_str()), 0);
    EXPECT_FALSE(ReplaceFile(dir.Sub("link"), "perf_info.json", "x", true, failure));
    EXPECT_EQ(failure.step, ReplaceStep::OpenDirectory);
    EXPECT_TRUE(TempDir::Names(dir.Sub("real")).empty());
    // No such directory.
    EXPECT_FALSE(ReplaceFile(dir.Sub("missing"), "perf_info.json", "x", true, failure));
    EXPECT_EQ(failure.step, ReplaceStep::OpenDirectory);
    EXPECT_EQ(failure.error, ENOENT);
    // A directory where the file should be: refused before anything is made.
    ::mkdir(dir.Sub("real/perf_info.html").c_str(), 0700);
    EXPECT_FALSE(ReplaceFile(dir.Sub("real"), "perf_info.html", "x", true, failure));
    EXPECT_EQ(failure.step, ReplaceStep::NotReplaceable);
    EXPECT_EQ(TempDir::Names(dir.Sub("real")), std::vector<std::string>{"perf_info.html"});
}

// What stands at an output's name decides: a character device or a FIFO is
// written through and stays what it was (root writing a report to a null
// device must not turn it into a file every program then fills); a block
// device or a socket is refused and left alone. Devices are made here, by
// root only; the machine's own are never touched.
TEST(ReplaceFile, WritesThroughADeviceOrFifoAndRefusesWhatItMustNotReplace)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making device nodes takes root";
    }
    const struct {
        const char* what;
        mode_t type;
        bool written;
    } cases[] = {
        {"character device", S_IFCHR, true},
        {"FIFO with a reader", S_IFIFO, true},
        {"block device", S_IFBLK, false},
        {"socket", S_IFSOCK, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Sub("out");
        int socketFd = -1;
        if (c.type == S_IFCHR) {
            ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << c.what;  // a null device
        } else if (c.type == S_IFBLK) {
            ASSERT_EQ(::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 250)), 0) << c.what;
        } else if (c.type == S_IFIFO) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << c.what;
        } else {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof(address.sun_path)) << c.what;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << c.what;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0) << c.what;

        // The FIFO's reader opens first (without waiting for a writer), so
        // the write through it lands in the pipe's buffer.
        const int readerFd = c.type == S_IFIFO ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ReplaceFailure failure;
        EXPECT_EQ(ReplaceFile(dir.Path(), "out", "report\n", true, failure), c.written) << c.what;
        if (readerFd >= 0) {
            char buffer[64] = {};
            const ssize_t n = ::read(readerFd, buffer, sizeof(buffer));
            EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "report\n") << c.what;
            ::close(readerFd);
        }
        if (!c.written) {
            EXPECT_EQ(failure.step, ReplaceStep::NotReplaceable) << c.what;
            EXPECT_NE(ReplaceFailureText(failure).find(c.type == S_IFBLK ? "a block device" : "a socket"),
                      std::string::npos)
                << ReplaceFailureText(failure);
        }
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_mode & S_IFMT, c.type) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.what;
        EXPECT_EQ(TempDir::Names(dir.Path()), std::vector<std::string>{"out"}) << c.what;
        if (socketFd >= 0) {
            ::close(socketFd);
        }
    }
}

TEST(ReplaceFile, AnotherUsersDirectoryOnlyWhenAllowed)
{
    TempDir dir;
    ::mkdir(dir.Sub("theirs").c_str(), 0777);
    if (geteuid() != 0 || ::chown(dir.Sub("theirs").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "needs root to give a directory away";
    }
    ReplaceFailure failure;
    EXPECT_FALSE(ReplaceFile(dir.Sub("theirs"), "report.html", "x", true, failure));
    EXPECT_EQ(failure.step, ReplaceStep::ForeignDirectory);
    EXPECT_TRUE(TempDir::Names(dir.Sub("theirs")).empty());
    ASSERT_TRUE(ReplaceFile(dir.Sub("theirs"), "report.html", "x", false, failure));
    EXPECT_EQ(TempDir::Read(dir.Sub("theirs/report.html")), "x");
}

TEST(ReplaceFile, AFileTooLargeToWriteLeavesTheOldOne)
{
    TempDir dir;
    ReplaceFailure failure;
    ASSERT_TRUE(ReplaceFile(dir.Path(), "hw_report.json", "old", true, failure));
    // A file size limit stands in for a full disk: the write stops short.
    bool replaced = false;
    {
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Set());
        replaced = ReplaceFile(dir.Path(), "hw_report.json", std::string(4096, 'x'), true, failure);
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(failure.step, ReplaceStep::Write);
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(TempDir::Read(dir.Sub("hw_report.json")), "old");
    EXPECT_EQ(TempDir::Names(dir.Path()), std::vector<std::string>{"hw_report.json"});
}

TEST(ReplaceFile, PathSplitsIntoDirectoryAndName)
{
    const struct {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"report.html", ".", "report.html"},
        {"/report.html", "/", "report.html"},
        {"/tmp/run/report.html", "/tmp/run", "report.html"},
        {"run/", "run", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathDirectory(c.path), c.dir) << c.path;
        EXPECT_EQ(PathName(c.path), c.name) << c.path;
    }
}

}  // namespace
