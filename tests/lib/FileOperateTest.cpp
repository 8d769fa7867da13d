/*
 * Checks FileOperate through one m_fop per test, with a fresh TempDir as the working area. Covered
 * are path kind tests, reading with the final newline dropped, the numbered write modes of
 * WriteFile, and the WriteMode-based Write whose WriteResult carries the error text. Also covered
 * are copying with the source's mode, stamping a file with another's attributes, reading key-value
 * config, reading lines through a glob, and base names. Many cases capture stdout: failures print
 * an ERROR line with the path and the strerror text, and control bytes in names are printed
 * escaped.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FileOperate.h"
#include "TempDir.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// gtest builds a new fixture for each TEST_F, so every test gets its own directory and
// FileOperate.
class FileOperateTest : public ::testing::Test {
protected:
    TempDir m_dir;
    FileOperate m_fop;
};

TEST_F(FileOperateTest, Tests)
{
    // Links are followed: a link to a file exists and is regular, while a dangling link does not
    // exist. /dev/null exists but is neither a directory nor a regular file, and an empty path is
    // false for all three.
    const std::string file = m_dir.Write("f", "x");
    ::symlink(file.c_str(), m_dir.Sub("link").c_str());
    ::symlink(m_dir.Sub("nowhere").c_str(), m_dir.Sub("dangling").c_str());
    struct Case {
        std::string path;
        bool exists, dir, regular;
    };
    const std::vector<Case> cases = {
        {file, true, false, true},
        {m_dir.Path(), true, true, false},
        {m_dir.Sub("link"), true, false, true},
        {m_dir.Sub("dangling"), false, false, false},
        {m_dir.Sub("missing"), false, false, false},
        {"", false, false, false},
        {"/dev/null", true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_fop.ExistFile(c.path), c.exists) << c.path;
        EXPECT_EQ(m_fop.isDir(c.path), c.dir) << c.path;
        EXPECT_EQ(m_fop.isFile(c.path), c.regular) << c.path;
    }
}

TEST_F(FileOperateTest, ReadFile)
{
    // One trailing newline is dropped, not all of them. NUL and 0xff bytes are kept, and a missing
    // file reads as "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1\n", "1"},
        {"1\n\n", "1\n"},
        {"", ""},
        {"no newline", "no newline"},
        {std::string("bin\0ary\xff\n", 9), std::string("bin\0ary\xff", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_fop.ReadFile(m_dir.Write("r", c.first)), c.second);
    }
    EXPECT_EQ(m_fop.ReadFile(m_dir.Sub("missing")), "");
}

TEST_F(FileOperateTest, WriteModes)
{
    struct Case {
        int flag;
        std::string before;  // "<none>": no file
        std::string content;
        std::string after;   // "<none>": still no file
    };
    // Flag 0 appends and 1 replaces. Flag 2 appends unless the file already contains the content,
    // since "has a\n" holds "a". Flag 3 prints the content and a newline to stdout and leaves any
    // file as it was. Flags 4 and -1 write nothing.
    const std::vector<Case> cases = {
        {0, "<none>", "a", "a"},
        {0, "x", "a", "xa"},
        {1, "<none>", "a", "a"},
        {1, "old text", "new", "new"},
        {2, "<none>", "a", "a"},
        {2, "has a\n", "a", "has a\n"},
        {2, "x", "a", "xa"},
        {3, "x", "a", "x"},
        {3, "<none>", "a", "<none>"},
        {4, "x", "a", "x"},
        {-1, "<none>", "a", "<none>"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.Sub("w");
        ::unlink(path.c_str());
        if (c.before != "<none>") {
            m_dir.Write("w", c.before);
        }
        ::testing::internal::CaptureStdout();
        m_fop.WriteFile(path, c.content, c.flag);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Only flag 3 may print anything.
        EXPECT_EQ(out, c.flag == 3 ? c.content + "\n" : "") << c.flag;
        if (c.after == "<none>") {
            EXPECT_FALSE(m_fop.ExistFile(path)) << c.flag;
        } else {
            EXPECT_EQ(TempDir::Read(path), c.after) << "flag " << c.flag << " before '" << c.before << "'";
        }
    }
}

TEST_F(FileOperateTest, WriteFlagTwoAppendsOnce)
{
    // The second write finds the text already present, so it ends up in the file once, even when
    // it spans lines.
    for (const std::string text : {"line", "line\n", "two\nlines\n"}) {
        const std::string path = m_dir.Sub("once");
        ::unlink(path.c_str());
        m_fop.WriteFile(path, text, 2);
        m_fop.WriteFile(path, text, 2);
        EXPECT_EQ(TempDir::Read(path), text);
    }
}

TEST_F(FileOperateTest, WriteToMissingDirectoryReportsAndWritesNothing)
{
    const std::string path = m_dir.Sub("no/such/file");
    ::testing::internal::CaptureStdout();
    // The parent directory is missing: the call returns false, prints ERROR with the path and
    // creates nothing.
    EXPECT_FALSE(m_fop.WriteFile(path, "a", 0));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR"), std::string::npos);
    EXPECT_NE(out.find(path), std::string::npos);
    EXPECT_FALSE(m_fop.ExistFile(path));
}

// The result of a write that failed carries the reason the ERROR line
// showed the user, so a caller can pass it on without asking again.
TEST_F(FileOperateTest, FailedWritesSayWhyInTheirResult)
{
    const std::string path = m_dir.Sub("no/such/file");
    // Every mode fails alike. The error names the path and the ENOENT text, and the printed line
    // is "ERROR : " followed by that same error.
    for (WriteMode mode : {WriteMode::Append, WriteMode::Replace, WriteMode::AppendUnlessContained}) {
        ::testing::internal::CaptureStdout();
        const WriteResult written = m_fop.Write(path, "a", mode);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(written);
        EXPECT_NE(written.error.find(path), std::string::npos) << written.error;
        EXPECT_NE(written.error.find(std::strerror(ENOENT)), std::string::npos) << written.error;
        EXPECT_NE(out.find("ERROR : " + written.error), std::string::npos) << out;
    }
    const unsigned char bytes[] = {1, 2};
    ::testing::internal::CaptureStdout();
    const WriteResult block = m_fop.WriteBlock(path, bytes, sizeof(bytes), "");
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(block);
    EXPECT_NE(block.error.find(path), std::string::npos) << block.error;
    EXPECT_FALSE(m_fop.ExistFile(path));

    // On success the WriteResult converts to true and its error is empty.
    const WriteResult done = m_fop.Write(m_dir.Sub("fine"), "text", WriteMode::Append);
    EXPECT_TRUE(done);
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(TempDir::Read(m_dir.Sub("fine")), "text");
}

// A write that does not reach the disk whole is a failure the caller hears
// of, with the file and the reason: a file size limit stands in for a full
// disk here (the kernel refuses the write the same way, with EFBIG).
TEST_F(FileOperateTest, ShortWriteIsReportedWithTheReason)
{
    const std::string path = m_dir.Sub("big");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would otherwise end the process once the write passes the limit. With it ignored,
    // the write fails with EFBIG instead and WriteFile has to report it.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 4096-byte soft limit cannot hold 10000 bytes, so at most part of the text reaches the
    // file.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStdout();
    const bool written = m_fop.WriteFile(path, std::string(10000, 'x'), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
    EXPECT_NE(out.find(path), std::string::npos) << out;
    EXPECT_NE(out.find(std::strerror(EFBIG)), std::string::npos) << out;
    // A replace after the failure succeeds and leaves exactly the new text, with nothing left of
    // the partial write.
    EXPECT_TRUE(m_fop.WriteFile(path, "small", 1));
    EXPECT_EQ(TempDir::Read(path), "small");
}

// Whatever another user left at the name, a result goes only into a
// regular file: a link is not followed and a FIFO does not block the run.
TEST_F(FileOperateTest, WriteRefusesLinksAndFifos)
{
    const std::string target = m_dir.Write("target", "keep");
    const std::string link = m_dir.Sub("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = m_dir.Sub("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string source = m_dir.Write("source", "planted");
    ::testing::internal::CaptureStdout();
    // Flags 0, 1 and 2 each refuse the link and the FIFO. Opening a FIFO for writing with no
    // reader normally blocks, so the test finishing shows it was not opened that way.
    for (int flag : {0, 1, 2}) {
        EXPECT_FALSE(m_fop.WriteFile(link, "planted", flag)) << flag;
        EXPECT_FALSE(m_fop.WriteFile(fifo, "planted", flag)) << flag;
    }
    // A copy lands only in a regular file too (and does not hang on a FIFO).
    EXPECT_FALSE(m_fop.fileCopy(source, link));
    EXPECT_FALSE(m_fop.fileCopy(source, fifo));
    ::testing::internal::GetCapturedStdout();
    // Nothing reached the file through the link.
    EXPECT_EQ(TempDir::Read(target), "keep");
}

TEST_F(FileOperateTest, ReplaceStrFile)
{
    const std::string path = m_dir.Write("rep", "a-b-a\n");
    // Every match is replaced, and the rewritten file loses its trailing newline.
    m_fop.ReplaceStrFile(path, "a", "zz");
    EXPECT_EQ(TempDir::Read(path), "zz-b-zz");
    m_fop.ReplaceStrFile(m_dir.Path(), "a", "b");  // not a regular file: nothing happens
    EXPECT_TRUE(m_fop.isDir(m_dir.Path()));
}

TEST_F(FileOperateTest, ReadFilePairStr)
{
    // The caller names the one attribute whose value keeps its colons.
    const std::string reserved = "Path";
    struct Case {
        std::string content;
        Pairs pairs;
    };
    // Lines whose first non-blank text is the comment marker are skipped, as are lines without a
    // colon. Keys and values are trimmed, and duplicates stay in order. A value ends at its next
    // colon, but the reserved key keeps single colons, as in a:b:c; a doubled colon still ends it.
    const std::vector<Case> cases = {
        {"# comment: x\nA : 1\nB:2:3\nX\n", {{"A", "1"}, {"B", "2"}}},
        {"  #indented: c\nName With Space :  v w \n", {{"Name With Space", "v w"}}},
        {"K:\nK:dup\n", {{"K", ""}, {"K", "dup"}}},
        {reserved + ": a:b:c\n", {{reserved, "a:b:c"}}},
        {reserved + ":a::b\n", {{reserved, "a"}}},
        {"Other:a:b\n", {{"Other", "a"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_fop.ReadFilePairStr(m_dir.Write("pairs.cfg", c.content), "#", reserved), c.pairs) << c.content;
    }
    EXPECT_EQ(m_fop.ReadFilePairStr(m_dir.Sub("missing.cfg"), "#", reserved), Pairs{});
    // Without a reserved name every value ends at its next colon.
    EXPECT_EQ(m_fop.ReadFilePairStr(m_dir.Write("pairs.cfg", reserved + ": a:b\n:x:y\n"), "#"),
              (Pairs{{reserved, "a"}, {"", "x"}}));
}

TEST_F(FileOperateTest, WriteBin2HeaderFileKeepsBytesAndTakesAttributes)
{
    const std::string bytes("\x00\x01\xff\n\r\x7f" "tail", 10);
    const std::string stat = m_dir.Write("stat", "s");
    ::chmod(stat.c_str(), 0755);
    struct utimbuf times {};
    times.actime = 1000000;
    times.modtime = 2000000;
    ::utime(stat.c_str(), &times);

    const std::string out = m_dir.Sub("blob");
    // The longer old content must go: reading back exactly the ten bytes proves the file was
    // truncated, not overwritten in place.
    m_dir.Write("blob", "previous content that is longer");
    // false here is the success result; the results test below expects true only when the block
    // could not be written.
    EXPECT_FALSE(m_fop.WriteBin2HeaderFile(out, reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), stat));
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);  // before reading, which moves the access time
    EXPECT_EQ(TempDir::Read(out), bytes);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_mtime, 2000000);
    EXPECT_EQ(st.st_atime, 1000000);
    // The blob is owned by the running user even though its mode and times come from another file.
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(FileOperateTest, WriteBin2HeaderFileResults)
{
    const unsigned char bytes[] = {1, 2, 3};
    struct Case {
        std::string path;
        std::string statFile;
        bool result;
    };
    // An empty, missing or directory stat file is not counted as a failure; only the unwritable
    // block path returns true.
    const std::vector<Case> cases = {
        {m_dir.Sub("plain"), "", false},
        {m_dir.Sub("nostat"), m_dir.Sub("missing"), false},
        {m_dir.Sub("dirstat"), m_dir.Path(), false},
        // The block could not be written: reported as the failure it is.
        {m_dir.Sub("no/dir/blob"), "", true},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(m_fop.WriteBin2HeaderFile(c.path, bytes, 3, c.statFile), c.result) << c.path;
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(TempDir::Read(m_dir.Sub("plain")), "\x01\x02\x03");
}

TEST_F(FileOperateTest, FileCopyAndStat)
{
    // Over three megabytes, not a multiple of any large power of two, and filled with varied bytes
    // including NUL, so a truncated or shifted copy shows.
    std::string big(3 * 1048576 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    const std::string src = m_dir.Write("src", big);
    ::chmod(src.c_str(), 0640);
    const std::string dst = m_dir.Sub("dst");
    ASSERT_TRUE(m_fop.fileCopy(src, dst));
    EXPECT_EQ(TempDir::Read(dst), big);
    struct stat st {};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    // The copy takes the source's permission bits, 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_FALSE(m_fop.fileCopy(m_dir.Sub("missing"), dst));
    EXPECT_FALSE(m_fop.fileCopy(src, m_dir.Sub("no/dir/dst")));
    // The target comes first and the source second. A directory target, a missing source and an
    // empty target each fail.
    EXPECT_FALSE(m_fop.setFileStat(m_dir.Path(), src));
    EXPECT_FALSE(m_fop.setFileStat(dst, m_dir.Sub("missing")));
    EXPECT_FALSE(m_fop.setFileStat("", src));
}

TEST_F(FileOperateTest, FileInfoAndAwk)
{
    m_dir.Write("info/a.txt", "a1 x\na2 y\n");
    m_dir.Write("info/b.txt", "b1 z\n");
    // The glob is expanded and every line of each matching file is returned, a.txt's before
    // b.txt's, without newlines. No match gives an empty list.
    EXPECT_EQ(m_fop.GetFileInfo(m_dir.Sub("info/*.txt")), (std::vector<std::string>{"a1 x", "a2 y", "b1 z"}));
    EXPECT_EQ(m_fop.GetFileInfo(m_dir.Sub("info/*.none")), std::vector<std::string>{});
    EXPECT_EQ(m_fop.GetFileAwk(m_dir.Sub("info/*.txt"), ' ', {2, 3}, {2}), "y z");
    EXPECT_EQ(m_fop.GetFileAwk(m_dir.Sub("info/*.txt"), ' ', {1}, {1, 2}), "a1 x");
}

TEST_F(FileOperateTest, FileInfoShowsAnUnreadableNamePrintable)
{
    // Whoever owns the directory names its entries: a dangling link named
    // with an escape sequence is reported, never echoed raw.
    m_dir.Write("named/a.txt", "a1\n");
    const std::string hostile = m_dir.Sub("named/\x1b]0;owned\x07\xc2\x85.txt");
    ASSERT_EQ(::symlink("/nonexistent/target", hostile.c_str()), 0);
    ::testing::internal::CaptureStdout();
    // The glob matches the dangling link, which cannot be opened. Its failure is printed and only
    // a.txt's line is returned.
    EXPECT_EQ(m_fop.GetFileInfo(m_dir.Sub("named/*.txt")), std::vector<std::string>{"a1"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("open failed with "), std::string::npos) << out;
    // The expected text writes each control byte of the name as an escape sequence, so the raw
    // escape byte never reaches the output.
    EXPECT_NE(out.find("named/\\x1b]0;owned\\x07\\u0085.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

TEST_F(FileOperateTest, PathBaseName)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/", "bin"}, {"tool", "tool"}, {"/usr/bin/perf", "perf"}, {"a/b", "b"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_fop.GetPathBaseName(c.first), c.second) << c.first;
    }
}

}  // namespace
