/*
 * Tests WriteTextfile, CheckTextfileDir and TextfilePath. WriteTextfile writes a PrometheusText as
 * <dir>/<name>.prom and replaces any file already there as a whole. CheckTextfileDir refuses a
 * directory that is missing, is not a directory, is a symbolic link, can be written by group or
 * others, or is not owned by root. A refused or failed write returns false with a one-line reason
 * starting "cannot write ", leaves the previous file as it was, and leaves no other names in the
 * directory. A name that is not a plain program name throws. Full-disk behaviour is tested in a
 * forked child with its own small tmpfs, and short writes under a file size limit.
 */
#include "PrometheusTextfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

// Builds the fixture content: one busy ratio plus one sample per task. With 200 tasks the text is
// several kilobytes, larger than the 1024-byte size limit used below.
PrometheusText Metrics(double busy, size_t tasks = 1)
{
    PrometheusText metrics;
    metrics.Declare("quendar_welbrin_cpu_busy_ratio", MetricKind::Gauge, "CPU busy");
    metrics.Declare("quendar_welbrin_task_succeeded", MetricKind::Gauge, "Task delivered");
    metrics.Add("quendar_welbrin_cpu_busy_ratio", busy);
    for (size_t i = 0; i < tasks; ++i) {
        metrics.Add("quendar_welbrin_task_succeeded", {{"task", "task number " + std::to_string(i)}}, 1);
    }
    return metrics;
}

// A link at the target name must be replaced by a regular file, so the file it points to keeps
// "keep". The directory may be given with a trailing slash. The file gets mode 0644. No temporary
// name is left beside it.
TEST(PrometheusTextfile, ReplacesTheFileWholeForEveryReader)
{
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    // A link planted at the name is replaced, never written through.
    const std::string victim = dir.Write("victim", "keep");
    ASSERT_EQ(::symlink(victim.c_str(), dir.Sub("quendar_welbrin.prom").c_str()), 0);
    std::string reason;
    ASSERT_TRUE(WriteTextfile(dir.Path(), "quendar_welbrin", Metrics(0.5), reason)) << reason;
    EXPECT_EQ(TempDir::Read(victim), "keep");
    ASSERT_TRUE(WriteTextfile(dir.Path() + "/", "quendar_welbrin", Metrics(0.25), reason)) << reason;
    EXPECT_EQ(TempDir::Read(dir.Sub("quendar_welbrin.prom")), Metrics(0.25).Text());
    struct stat st {};
    ASSERT_EQ(::lstat(dir.Sub("quendar_welbrin.prom").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // node_exporter runs as a user of its own: it must be able to read it.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(TempDir::Names(dir.Path()), (std::vector<std::string>{"quendar_welbrin.prom", "victim"}));
    // Trailing slashes on the directory collapse to one separator; the root directory gives
    // "/quendar_welbrin.prom" and not a doubled slash.
    EXPECT_EQ(TextfilePath(dir.Path() + "//", "quendar_welbrin"), dir.Path() + "/quendar_welbrin.prom");
    EXPECT_EQ(TextfilePath("/", "quendar_welbrin"), "/quendar_welbrin.prom");
}

// Each case must fail with a reason that names the directory, contains the expected cause and has
// no newline. The write must fail with the same cause prefixed by "cannot write ". The mode is
// printed in octal with the sticky bit, as in 1777.
TEST(PrometheusTextfile, RefusesADirectoryOthersCouldChange)
{
    TempDir scratch;
    ::chmod(scratch.Path().c_str(), 0755);
    const std::string good = scratch.Sub("good");
    ::mkdir(good.c_str(), 0755);
    const struct {
        const char* what;
        std::string dir;
        const char* said;
    } cases[] = {
        {"missing", scratch.Sub("missing"), "No such file or directory"},
        {"a regular file", scratch.Write("file", "x"), "it is not a directory"},
        {"a link to a good directory", scratch.Sub("link"), "it is a symbolic link"},
        {"the same link with a slash", scratch.Sub("link") + "/", "it is a symbolic link"},
        {"group-writable", scratch.Sub("group"), "others can write to it (mode 0775)"},
        {"writable by all", scratch.Sub("all"), "others can write to it (mode 0777)"},
        {"sticky and writable by all", scratch.Sub("sticky"), "others can write to it (mode 1777)"},
        {"nothing named", "", "no textfile directory given"},
    };
    // The cases only hold path strings, so the link and the directories can be made after the
    // array is built.
    ASSERT_EQ(::symlink(good.c_str(), scratch.Sub("link").c_str()), 0);
    // Each directory is made with 0700 and then given its mode with chmod, because mkdir's mode is
    // masked by the umask and would lose the group and other write bits.
    for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"group", 0775}, {"all", 0777}, {"sticky", 01777}}) {
        ::mkdir(scratch.Sub(name).c_str(), 0700);
        ::chmod(scratch.Sub(name).c_str(), mode);
    }
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(CheckTextfileDir(c.dir, reason)) << c.what;
        EXPECT_NE(reason.find(c.said), std::string::npos) << c.what << ": " << reason;
        EXPECT_NE(reason.find(c.dir), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
        EXPECT_FALSE(WriteTextfile(c.dir, "quendar_welbrin", Metrics(1), reason)) << c.what;
        EXPECT_EQ(reason.rfind("cannot write ", 0), 0u) << c.what << ": " << reason;
        EXPECT_NE(reason.find(c.said), std::string::npos) << c.what << ": " << reason;
    }
    // A refused write must create nothing, including in "good" when it is reached through the
    // link.
    for (const char* dir : {"good", "group", "all", "sticky"}) {
        EXPECT_TRUE(TempDir::Names(scratch.Sub(dir)).empty()) << dir;
    }
    std::string reason;
    EXPECT_TRUE(CheckTextfileDir(good, reason)) << reason;
    EXPECT_TRUE(CheckTextfileDir(good + "/", reason)) << reason;
}

TEST(PrometheusTextfile, RefusesAnotherUsersDirectory)
{
    TempDir scratch;
    const std::string theirs = scratch.Sub("theirs");
    ::mkdir(theirs.c_str(), 0755);
    // The test needs root, both to give the directory to user 65534 and to write into it
    // afterwards.
    if (::geteuid() != 0 || ::chown(theirs.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "needs root to give a directory away";
    }
    std::string reason;
    EXPECT_FALSE(CheckTextfileDir(theirs, reason));
    EXPECT_NE(reason.find("it belongs to user 65534 (it must be root's)"), std::string::npos) << reason;
    EXPECT_FALSE(WriteTextfile(theirs, "quendar_brevane", Metrics(1), reason));
    EXPECT_TRUE(TempDir::Names(theirs).empty());
    // Root's own directory is the usual one.
    ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
    EXPECT_TRUE(WriteTextfile(theirs, "quendar_brevane", Metrics(1), reason)) << reason;
}

// A name that is empty, climbs out of the directory, holds a slash, is hidden, looks like an
// option or holds a space throws. It is not reported through reason, and nothing is created.
TEST(PrometheusTextfile, RefusesANameThatIsNotTheProgramsOwn)
{
    TempDir dir;
    std::string reason;
    for (const char* name : {"", "../escape", "sub/name", ".hidden", "-option", "with space"}) {
        EXPECT_THROW(WriteTextfile(dir.Path(), name, Metrics(1), reason), std::invalid_argument) << name;
    }
    EXPECT_TRUE(TempDir::Names(dir.Path()).empty());
}

// What a full file system does, in a child of our own with a small tmpfs in
// a mount namespace of its own: it reports, on `pipe`, the line it got, the
// directory's names and whether the old file is still whole.
void FillAndWrite(const std::string& dir, int pipe)
{
    std::string said;
    // Runs in a new mount namespace with mounts made recursively private, so the 64 KiB tmpfs over
    // dir is seen only by this child. Exit status 77 tells the parent that namespaces or mounting
    // are not available here.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
        _exit(77);
    }
    std::string reason;
    // The first write onto the empty tmpfs must succeed; it becomes the previous file the second
    // write must leave whole.
    if (!WriteTextfile(dir, "quendar_welbrin", Metrics(0.5), reason)) {
        _exit(2);
    }
    // Writes 4 KiB blocks until a write fails, filling the tmpfs.
    const int filler = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const std::string block(4096, 'f');
    while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    // The second, larger write must fail for lack of space.
    const bool written = WriteTextfile(dir, "quendar_welbrin", Metrics(0.75, 200), reason);
    // Reports three lines on the pipe: the reason, the names in the directory, and whether the
    // first file survived byte for byte.
    said += (written ? "written" : reason) + "\n";
    for (const std::string& name : TempDir::Names(dir)) {
        said += name + " ";
    }
    said += "\n" + std::string(TempDir::Read(dir + "/quendar_welbrin.prom") == Metrics(0.5).Text() ? "old whole"
                                                                                                    : "old lost");
    const ssize_t sent = ::write(pipe, said.data(), said.size());
    // Exit status 3 means the report reached the pipe only in part.
    _exit(sent == static_cast<ssize_t>(said.size()) ? 0 : 3);
}

TEST(PrometheusTextfile, AFullFileSystemLeavesThePreviousFile)
{
    // Mounting the tmpfs takes root, so the test is skipped without it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system takes root";
    }
    TempDir scratch;
    const std::string dir = scratch.Sub("textfile");
    ::mkdir(dir.c_str(), 0755);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never returns from here, because FillAndWrite always ends with _exit.
    if (child == 0) {
        ::close(ends[0]);
        FillAndWrite(dir, ends[1]);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[512];
    // Reads until end of file, which comes when the child exits. That needs the parent's copy of
    // the write end closed first, or the read would wait forever.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof(buffer))) > 0;) {
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 77 is the child's signal that no mount namespace could be made, so the test is
    // skipped rather than failed.
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;
    // The reason must carry the errno text and say the previous file stays. The names must be only
    // the filler and the .prom file, with no temporary file left.
    EXPECT_EQ(said, "cannot write " + dir + "/quendar_welbrin.prom: cannot write: No space left on device; the "
                                            "previous file stays as it was\nfiller quendar_welbrin.prom \nold whole");
    // The namespace went with the child: nothing of it is left here.
    EXPECT_TRUE(TempDir::Names(dir).empty());
}

// A file size limit stops the write short wherever the tests run.
TEST(PrometheusTextfile, AWriteStoppedShortLeavesThePreviousFile)
{
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    std::string reason;
    ASSERT_TRUE(WriteTextfile(dir.Path(), "quendar_welbrin", Metrics(0.5), reason)) << reason;
    bool written = false;
    {
        // The limit object exists only inside this block, so the first write and the checks after
        // the block run without it.
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Set());
        written = WriteTextfile(dir.Path(), "quendar_welbrin", Metrics(0.75, 200), reason);
    }
    EXPECT_FALSE(written);
    // The size limit surfaces as "File too large", and the reason still says the previous file
    // stays.
    EXPECT_NE(reason.find("File too large; the previous file stays as it was"), std::string::npos) << reason;
    EXPECT_EQ(TempDir::Read(dir.Sub("quendar_welbrin.prom")), Metrics(0.5).Text());
    // The stopped write must leave no temporary file behind.
    EXPECT_EQ(TempDir::Names(dir.Path()), std::vector<std::string>{"quendar_welbrin.prom"});
}

}  // namespace
