#include "RegularFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Each kind of file a hostile user could leave where root reads, and what
// the reading makes of it; a FIFO must be refused at once, not waited on.
TEST(RegularFileReadTest, ReadsOnlyARegularFileWithinItsCap)
{
    TempDir dir;
    WriteText(dir.Sub("small"), "abc");
    WriteText(dir.Sub("exact"), std::string(8, 'x'));
    WriteText(dir.Sub("large"), std::string(9, 'x'));
    WriteText(dir.Sub("empty"), "");
    ASSERT_EQ(::symlink(dir.Sub("small").c_str(), dir.Sub("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.Sub("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.Sub("directory").c_str(), 0700), 0);

    struct Case {
        std::string name;
        RegularFileOutcome outcome;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"small", RegularFileOutcome::Read, "abc"},
        {"exact", RegularFileOutcome::Read, std::string(8, 'x')},
        {"empty", RegularFileOutcome::Read, ""},
        {"large", RegularFileOutcome::TooLarge, ""},
        {"link", RegularFileOutcome::Link, ""},
        {"fifo", RegularFileOutcome::NotRegular, ""},
        {"directory", RegularFileOutcome::NotRegular, ""},
        {"absent", RegularFileOutcome::Missing, ""},
    };
    const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    for (const Case& c : cases) {
        // By path, and by name inside an open directory: the same outcome.
        for (const RegularFileRead& read :
             {ReadRegularFile(AT_FDCWD, dir.Sub(c.name), 8), ReadRegularFile(dirFd, c.name, 8)}) {
            EXPECT_EQ(read.outcome, c.outcome) << c.name;
            EXPECT_EQ(read.text, c.text) << c.name;
        }
    }
    ::close(dirFd);
    EXPECT_EQ(ReadRegularFile(AT_FDCWD, dir.Sub("absent"), 8).cause, ENOENT);
    EXPECT_EQ(ReadRegularFile(AT_FDCWD, dir.Sub("small/below"), 8).outcome, RegularFileOutcome::Failed);
}

}  // namespace
