/*
 * Checks the BIOS export: which name/value pairs can be written as lines the scenario reader reads
 * back unchanged, how the exported text is built with its comment header, and how the file is put
 * on disk. WhyNotCarried judges one pair. Text writes the kept pairs as "name : value" lines after
 * a header that names the pairs it left out, and also returns those names. Write stores finished
 * text at a path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BiosExport.h"

namespace {

// What the scenario reader can carry back exactly, and what it cannot.
TEST(BiosExport, KeepsOnlyWhatReadsBackExactly)
{
    // carried is the expected verdict: true when WhyNotCarried should return an empty reason.
    struct Case {
        std::string name, value;
        bool carried;
    };
    const Case cases[] = {
        {"CustomPowerPolicy", "Efficiency", true},
        {"BootOrder", "Pxe:1;Hdd:0", true},       // the one name that keeps its colons
        {"AssetTag", "rack 4: slot 12", false},   // a second colon elsewhere
        {"AdminPhone", "say #1", false},          // the x#y rule would pick a part
        {"AdminPhone", "", false},                // read back as not supported
        {"AdminPhone", " padded", false},         // trimmed on reading
        {"Banner", "two\nlines", false},
        {"Odd:Name", "1", false},
        {"ProcCoreDisable", "0", true},
        // A value or name that would act on the terminal of whoever reads
        // or applies the file.
        {"AdminPhone", "ok\x1b]0;owned\x07", false},
        {"AdminPhone", "a\x1b[1A\x1b[2K", false},
        {"AdminPhone", "next\xc2\x85line", false},
        {"Admin\x1b[2JPhone", "1", false},
        {"AdminPhone", "caf\xc3\xa9 tab\there", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " = " + c.value);
        // Only whether the reason is empty is compared, so any wording of a refusal passes.
        EXPECT_EQ(BiosExport::WhyNotCarried(c.name, c.value).empty(), c.carried);
    }
}

TEST(BiosExport, HeaderNamesHostDateVersionAndWhatWasLeftOut)
{
    std::vector<std::string> left;
    // AssetTag's value holds a colon and is dropped, while BootOrder, the name allowed to keep
    // colons, is written as given.
    const std::string text = BiosExport::Text({"web483", "P79 v1.45"}, "2026-12-10 13:00:00 +0000",
                                              {{"A", "1"}, {"AssetTag", "r: s"}, {"BootOrder", "Pxe:1"}}, left);
    // The order is fixed: the host and time line, the version line, the left-out names, then the
    // kept pairs in input order.
    EXPECT_EQ(text,
              "# BIOS attributes of web483, exported 2026-12-10 13:00:00 +0000\n"
              "# BIOS version: P79 v1.45\n"
              "# Not exported (the value cannot be written here exactly): AssetTag\n"
              "A : 1\n"
              "BootOrder : Pxe:1\n");
    EXPECT_EQ(left, std::vector<std::string>{"AssetTag"});
}

TEST(BiosExport, TheBmcsWordsInTheHeaderCannotActOrAddALine)
{
    std::vector<std::string> left;
    // Host, version and names come from the BMC. Control characters must appear as literal \x
    // escapes and a line break as a space, so none of them can add a line that reads as an
    // attribute.
    const std::string text =
        BiosExport::Text({"bmc\x1b]0;t\x07", "v1\nCustomPowerPolicy : Performance"}, "2026-12-10 13:00:00 +0000",
                         {{"A", "1"}, {"Title\x1b]0;owned\x07", "1"}, {"Banner", "\x1b[1A\x1b[2KDry run"}}, left);
    EXPECT_EQ(text,
              "# BIOS attributes of bmc\\x1b]0;t\\x07, exported 2026-12-10 13:00:00 +0000\n"
              "# BIOS version: v1 CustomPowerPolicy : Performance\n"
              "# Not exported (the value cannot be written here exactly): Title\\x1b]0;owned\\x07, Banner\n"
              "A : 1\n");
    // The returned names stay raw; only the header shows them escaped.
    EXPECT_EQ(left, (std::vector<std::string>{"Title\x1b]0;owned\x07", "Banner"}));
}

TEST(BiosExport, WritesWholeAndPrivateAndReplacesALink)
{
    char dir[] = "/tmp/pellora-export-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/saved.cfg";
    const std::string victim = std::string(dir) + "/victim";
    // The target path is a link to a file that does not exist, so Write must replace the link
    // itself instead of creating the file through it; the check that victim is still absent
    // depends on this.
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    std::string error;
    ASSERT_TRUE(BiosExport::Write(path, "A : 1\n", error)) << error;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read or write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(access(victim.c_str(), F_OK), 0);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "A : 1\n");
    // A parent directory that does not exist makes Write return false and explain why in error.
    EXPECT_FALSE(BiosExport::Write(std::string(dir) + "/missing/saved.cfg", "x", error));
    EXPECT_NE(error.find("cannot create a file in"), std::string::npos) << error;
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
