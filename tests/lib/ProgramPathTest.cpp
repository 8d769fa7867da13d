/*
 * Tests how ResolveProgramPath turns a command word into a path and how SearchPathOf picks the
 * search path. A bare word is looked up along a colon-separated search path. A word holding a
 * slash is made absolute, with its links resolved. The search path comes from a PATH entry in
 * environment words, or else from a fixed default list. The fixture builds a scratch tree and
 * moves the working directory into it, so relative words and relative or empty search entries
 * resolve inside the tree; TearDown moves back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ProgramPath.h"
#include "TempDir.h"

namespace {

// A scratch tree: bin/tool (executable), bin/data (not executable),
// other/tool (a second executable of the same name), bin/dir (a directory
// named like a program) and link -> bin (a link to resolve).
class ProgramPathTest : public ::testing::Test {
protected:
    // The working directory is saved before the chdir into the scratch tree, and the chdir comes
    // last, so TearDown can return to where the test run started.
    void SetUp() override
    {
        Executable("bin/tool");
        Executable("other/tool");
        m_dir.Write("bin/data", "not a program\n");
        ::mkdir(m_dir.Sub("bin/dir").c_str(), 0755);
        // bin/dir has mode 0755, so its execute bits are set; the "dir" case expects no match, so
        // a search must require a regular file and not just execute permission.
        Executable("bin/dir/x");
        // The link points at bin by its full path, so "link/tool" resolves to bin/tool from
        // anywhere.
        ASSERT_EQ(::symlink(m_dir.Sub("bin").c_str(), m_dir.Sub("link").c_str()), 0);
        char here[4096] = {0};
        ASSERT_NE(::getcwd(here, sizeof(here)), nullptr);
        m_home = here;
        ASSERT_EQ(::chdir(m_dir.Path().c_str()), 0);
    }
    // Restores the directory saved in SetUp; later tests would otherwise run inside this test's
    // scratch tree.
    void TearDown() override { ASSERT_EQ(::chdir(m_home.c_str()), 0); }

    // Writes a one-line shell script at the path and gives it mode 0755, so it counts as an
    // executable program.
    void Executable(const std::string& relative)
    {
        ::chmod(m_dir.Write(relative, "#!/bin/sh\n").c_str(), 0755);
    }

    TempDir m_dir;
    std::string m_home;
};

TEST_F(ProgramPathTest, BareNamesAreFoundAlongTheSearchPath)
{
    const std::string bin = m_dir.Sub("bin");
    const std::string other = m_dir.Sub("other");
    struct Case {
        std::string word;
        std::string searchPath;
        std::string found;
    };
    // In "/nonexistent::bin", the missing entry is skipped, the empty entry searches the current
    // directory (the scratch root, which has no tool), and the third entry matches bin/tool.
    const std::vector<Case> cases = {
        {"tool", bin, bin + "/tool"},
        {"tool", other + ":" + bin, other + "/tool"},  // the first match wins
        {"tool", "/nonexistent:" + bin, bin + "/tool"},
        {"data", bin, ""},                                // not executable
        {"dir", bin, ""},                                 // a directory
        {"missing", bin + ":" + other, ""},
        {"tool", "", ""},                                 // nothing to search
        {"tool", "bin", "bin/tool"},                      // as the search path names it
        {"tool", "/nonexistent:", ""},                    // an empty entry is the current directory
        {"tool", "/nonexistent::" + bin, bin + "/tool"},
        {"sh", "/bin:/usr/bin", "/bin/sh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveProgramPath(c.word, c.searchPath), c.found) << c.word << " along " << c.searchPath;
    }
    // Moving into bin makes the empty entry in "/nonexistent:" match, and the result is spelled
    // "./tool": the empty entry stands for "." joined to the name.
    ASSERT_EQ(::chdir(m_dir.Sub("bin").c_str()), 0);
    EXPECT_EQ(ResolveProgramPath("tool", "/nonexistent:"), "./tool");
}

TEST_F(ProgramPathTest, WordsWithASlashAreMadeAbsoluteAndResolved)
{
    char real[4096] = {0};
    // The expected paths use the real path of the scratch root, because resolution follows every
    // link, including any above the temporary directory itself.
    ASSERT_NE(::realpath(m_dir.Path().c_str(), real), nullptr);
    const std::string root = real;
    struct Case {
        std::string word;
        std::string found;
    };
    // Only the last part may be missing. "./bin/not-yet" resolves, but "./nodir/tool" gives ""
    // because its directory does not exist. A trailing slash is dropped, so "bin/" gives root +
    // "/bin".
    const std::vector<Case> cases = {
        {"./bin/tool", root + "/bin/tool"},
        {"link/tool", root + "/bin/tool"},          // links resolved
        {root + "/link/../bin/data", root + "/bin/data"},
        {"./bin/not-yet", root + "/bin/not-yet"},   // the last part need not exist
        {"./nodir/tool", ""},                        // its directory must
        {"bin/", root + "/bin"},
        {"/", "/"},
        {"/not-yet", "/not-yet"},
    };
    for (const Case& c : cases) {
        // A search path is passed but never used, because every word here holds a slash.
        EXPECT_EQ(ResolveProgramPath(c.word, "/nonexistent"), c.found) << c.word;
    }
}

// "PATHS=x" must not be taken for PATH. An empty "PATH=" gives an empty search path, not the
// default. The default list applies only when no PATH entry is present.
TEST(SearchPathTest, ThePathOfTheEnvironmentOrTheShellsDefault)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(SearchPathOf(Words{"HOME=/root", "PATH=/opt/bin:/bin", "PATHS=x"}), "/opt/bin:/bin");
    EXPECT_EQ(SearchPathOf(Words{"PATH="}), "");
    EXPECT_EQ(SearchPathOf(Words{"MYPATH=/x"}), "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    EXPECT_EQ(SearchPathOf(Words{}), "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
}

}  // namespace
