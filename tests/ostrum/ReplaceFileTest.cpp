/*
 * Tests ReplaceFile, which writes a named file into a results directory and replaces whatever
 * stood there. Names lists a directory so each test can show that no temporary file is left
 * behind, after a success or after a refusal.
 */
#include "ReplaceFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // A failed opendir leaves d null, which ends the loop at once, so a missing directory reads as
    // empty.
    while (const dirent* entry = d != nullptr ? readdir(d) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return names;
}

TEST(ReplaceFile, WritesAndReplacesWholeLeavingNothingElse)
{
    TempDir dir;
    std::string error;
    // Writing twice shows that the second content replaces the first whole, rather than being
    // appended or merged.
    ASSERT_TRUE(ReplaceFile(dir.Path(), "perf_info.json", "{\"a\": 1}\n", error)) << error;
    EXPECT_EQ(TempDir::Read(dir.Sub("perf_info.json")), "{\"a\": 1}\n");
    ASSERT_TRUE(ReplaceFile(dir.Path(), "perf_info.json", "{}\n", error)) << error;
    EXPECT_EQ(TempDir::Read(dir.Sub("perf_info.json")), "{}\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"perf_info.json"});
}

TEST(ReplaceFile, ReplacesALinkInsteadOfWritingThroughIt)
{
    TempDir dir;
    const std::string victim = dir.Write("elsewhere/victim", "keep");
    ::mkdir(dir.Sub("run").c_str(), 0700);
    // A link at the target path points outside the run directory. Replacing must swap the link for
    // a regular file and leave the linked file still reading "keep".
    ASSERT_EQ(::symlink(victim.c_str(), dir.Sub("run/perf_info.csv").c_str()), 0);
    std::string error;
    ASSERT_TRUE(ReplaceFile(dir.Sub("run"), "perf_info.csv", "new", error)) << error;
    EXPECT_EQ(TempDir::Read(victim), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.Sub("run/perf_info.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TempDir::Read(dir.Sub("run/perf_info.csv")), "new");
}

TEST(ReplaceFile, RefusesWhatItCannotReplaceAndCleansUp)
{
    TempDir dir;
    std::string error;
    // The results directory named through a link.
    ::mkdir(dir.Sub("real").c_str(), 0700);
    ASSERT_EQ(::symlink(dir.Sub("real").c_str(), dir.Sub("link").c_str()), 0);
    // A directory reached through a link is refused. The message names the path as given plus the
    // file name, and nothing is created in the real directory.
    EXPECT_FALSE(ReplaceFile(dir.Sub("link"), "perf_info.json", "x", error));
    EXPECT_NE(error.find(dir.Sub("link") + "/perf_info.json: "), std::string::npos) << error;
    EXPECT_TRUE(Names(dir.Sub("real")).empty());
    // No such directory.
    EXPECT_FALSE(ReplaceFile(dir.Sub("missing"), "perf_info.json", "x", error));
    // A directory where the file should be: the rename fails, the temporary
    // file goes.
    ::mkdir(dir.Sub("real/perf_info.html").c_str(), 0700);
    // Cleared because the earlier refusals already wrote into error, and this check must find the
    // rename's message.
    error.clear();
    EXPECT_FALSE(ReplaceFile(dir.Sub("real"), "perf_info.html", "x", error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    // Only the blocking directory remains, so the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(Names(dir.Sub("real")), std::vector<std::string>{"perf_info.html"});
}

}  // namespace
