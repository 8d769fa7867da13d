#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "RunCommand.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WorkingDirectory.h"

namespace {

// The current directory is named as the shell's pwd names it: a directory
// reached through a link keeps the name in PWD, anything else its physical
// path.
TEST(WorkingDirectoryTest, NamedAsTheShellNamesIt)
{
    TempDir dir;
    char real[4096] = {0};
    ASSERT_NE(::realpath(dir.Path().c_str(), real), nullptr);
    const std::string physical = std::string(real) + "/x";
    ASSERT_EQ(::mkdir(physical.c_str(), 0755), 0);
    const std::string link = std::string(real) + "/y";
    ASSERT_EQ(::symlink(physical.c_str(), link.c_str()), 0);
    char home[4096] = {0};
    ASSERT_NE(::getcwd(home, sizeof(home)), nullptr);
    ASSERT_EQ(::chdir(physical.c_str()), 0);
    struct Case {
        bool set;
        std::string pwd;
        std::string named;
    };
    const std::vector<Case> cases = {
        {false, "", physical},
        {true, "", physical},
        {true, "y", physical},               // not absolute
        {true, "/", physical},               // another directory
        {true, "/nonexistent", physical},
        {true, link, link},
        {true, std::string(real) + "/./y", std::string(real) + "/./y"},
        {true, physical, physical},
    };
    for (const Case& c : cases) {
        const std::string given = c.set ? c.pwd : "(unset)";
        ScopedEnv pwd("PWD", c.set ? c.pwd.c_str() : nullptr);
        EXPECT_EQ(WorkingDirectory(), c.named) << given;
        EXPECT_EQ(RunCommand("/bin/sh -c pwd").out, c.named + "\n") << given;
    }
    ASSERT_EQ(::chdir(home), 0);
}

}  // namespace
