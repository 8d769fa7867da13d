/*
 * Checks reading and writing BIOS attributes through a sysfs firmware-attributes tree, set up per
 * test by a MachineCopy for a named machine whose Path gives the test's file for a system path.
 * Validate judges one value against the type, allowed values and bounds an Attribute carries, and
 * returns the spelling to write. FirmwareAttributes lists, finds and reads attribute directories.
 * LocalBackend applies a set of settings all together or not at all, and reports when the tree is
 * missing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "FirmwareAttributes.h"
#include "LocalBackend.h"
#include "MachineCopy.h"

namespace {

// Each attribute is a directory under here holding files such as current_value; pending_reboot is
// a plain file beside them.
const std::string kAttrs = "/sys/class/firmware-attributes/quendar-bios/attributes/";

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// canonical is compared only when reason is empty.
struct ValidateCase {
    Attribute attr;
    std::string value;
    std::string canonical;  // what is written when accepted
    std::string reason;     // part of the refusal; empty when accepted
};

Attribute Enum()
{
    Attribute a;
    a.type = "Enumeration";
    a.allowed = {"Efficiency", "Performance", "Custom"};
    return a;
}

// Bounds and step are strings as the firmware publishes them; empty strings mean no limit, so
// "123456" passes when all three are empty.
Attribute Integer(const std::string& lo, const std::string& hi, const std::string& step)
{
    Attribute a;
    a.type = "Integer";
    a.lower = lo;
    a.upper = hi;
    a.step = step;
    return a;
}

Attribute Text(const std::string& lo, const std::string& hi)
{
    Attribute a;
    a.type = "String";
    a.lower = lo;
    a.upper = hi;
    return a;
}

class FirmwareValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(FirmwareValidate, AcceptsWhatTheFirmwarePublishes)
{
    const ValidateCase& c = GetParam();
    std::string canonical;
    // An empty return means the value is accepted and canonical is set; otherwise the return is
    // the refusal text.
    std::string why = FirmwareAttributes::Validate(c.attr, c.value, canonical);
    if (c.reason.empty()) {
        EXPECT_EQ(why, "");
        EXPECT_EQ(canonical, c.canonical);
    } else {
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Enumeration values match without regard to case and come back in the published spelling, so
// "performance" gives "Performance". With Auto and AUTO both published, an exact spelling picks
// its own value and "off" still maps to Off, but "auto" is refused. For 0 to 64 with step 2, 3
// fails the step and 4x is not a whole number. A string of 1 to 8 characters refuses nine
// characters and the empty string.
INSTANTIATE_TEST_SUITE_P(Values, FirmwareValidate, ::testing::Values(
    ValidateCase{Enum(), "Performance", "Performance", ""},
    ValidateCase{Enum(), "performance", "Performance", ""},
    ValidateCase{Enum(), "Turbo", "", "not one of: Efficiency, Performance, Custom"},
    // Two published values that differ only in case: either could be meant.
    ValidateCase{[] { Attribute a = Enum(); a.allowed = {"Auto", "AUTO", "Off"}; return a; }(), "auto", "",
                 "'auto' matches Auto and AUTO only without regard to case; give one of them exactly"},
    ValidateCase{[] { Attribute a = Enum(); a.allowed = {"Auto", "AUTO", "Off"}; return a; }(), "AUTO", "AUTO", ""},
    ValidateCase{[] { Attribute a = Enum(); a.allowed = {"Auto", "AUTO", "Off"}; return a; }(), "off", "Off", ""},
    ValidateCase{Enum(), "", "", "not one of"},
    ValidateCase{Integer("0", "64", "2"), "64", "64", ""},
    ValidateCase{Integer("0", "64", "2"), "0", "0", ""},
    ValidateCase{Integer("0", "64", "2"), "65", "", "outside 0 - 64"},
    ValidateCase{Integer("0", "64", "2"), "-1", "", "outside 0 - 64"},
    ValidateCase{Integer("0", "64", "2"), "3", "", "multiple of 2"},
    ValidateCase{Integer("0", "64", "2"), "4x", "", "not a whole number"},
    ValidateCase{Integer("", "", ""), "123456", "123456", ""},
    ValidateCase{Text("1", "8"), "12345678", "12345678", ""},
    ValidateCase{Text("1", "8"), "123456789", "", "1 to 8 characters"},
    ValidateCase{Text("1", "8"), "", "", "1 to 8 characters"},
    ValidateCase{Text("0", "32"), "two\nlines", "", "line break"}));

TEST(FirmwareAttributes, ListsAttributeDirectoriesOnly)
{
    MachineCopy machine("quendar-q60");
    FirmwareAttributes attrs;
    std::vector<std::string> names;
    // Only directories become entries, so pending_reboot is left out; the expected names are in
    // name order.
    for (const auto& e : attrs.Enumerate()) {
        names.push_back(e.name);
        EXPECT_EQ(e.device, "quendar-bios");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ActiveCores", "AssetTag", "BootOrder", "CustomPowerPolicy",
                                               "HwPrefetcher", "NumaEnable", "PowerLevelOfSocket0",
                                               "PowerLevelOfSocket1", "PowerSaving"}));
}

TEST(FirmwareAttributes, ReadsTypeBoundsAndPending)
{
    MachineCopy machine("quendar-q60");
    FirmwareAttributes attrs;
    FirmwareAttributes::Entry entry;
    Attribute a;
    ASSERT_TRUE(attrs.Find("CustomPowerPolicy", entry));
    ASSERT_TRUE(attrs.Read(entry, a));
    EXPECT_EQ(a.type, "Enumeration");
    EXPECT_EQ(a.allowed, (std::vector<std::string>{"Efficiency", "Performance", "Custom"}));
    EXPECT_EQ(a.current, "Efficiency");
    EXPECT_EQ(a.pending, "");
    ASSERT_TRUE(attrs.Find("ActiveCores", entry));
    ASSERT_TRUE(attrs.Read(entry, a));
    EXPECT_EQ(a.type, "Integer");
    EXPECT_EQ(a.lower + "/" + a.upper + "/" + a.step, "0/64/2");

    // With pending_reboot holding 1, Read fills pending for ActiveCores, here "0", while Find
    // still refuses pending_reboot because it is not an attribute directory.
    std::ofstream(machine.Path(kAttrs + "pending_reboot")) << "1\n";
    ASSERT_TRUE(attrs.Read(entry, a));
    EXPECT_EQ(a.pending, "0");
    EXPECT_FALSE(attrs.Find("pending_reboot", entry));
}

TEST(LocalBackend, AppliesEverySettingOrNone)
{
    MachineCopy machine("quendar-q60");
    LocalBackend local;
    // ActiveCores 7 is off the step of 2, and NoSuchThing does not exist. Refusals come first in
    // input order, then the valid CustomPowerPolicy with a reason naming ActiveCores, the first
    // refusal. Nothing is written.
    ApplyResult refused = local.Apply({{"CustomPowerPolicy", "Performance"}, {"ActiveCores", "7"},
                                       {"NoSuchThing", "1"}});
    // Every setting is answered for: the two refused, and the one left
    // unwritten because of them.
    ASSERT_EQ(refused.failed.size(), 3u);
    EXPECT_EQ(refused.failed[0].first, "ActiveCores");
    EXPECT_EQ(refused.failed[1].first, "NoSuchThing");
    EXPECT_EQ(refused.failed[2], (std::pair<std::string, std::string>{"CustomPowerPolicy",
                                                                      "not written: ActiveCores was refused"}));
    EXPECT_TRUE(refused.applied.empty());
    // The file keeps its original text, trailing newline included.
    EXPECT_EQ(FileText(machine.Path(kAttrs + "CustomPowerPolicy/current_value")), "Efficiency\n");

    // The lowercase value is written in the published spelling; quotes and the backslash reach the
    // file as given, with no trailing newline added.
    ApplyResult done = local.Apply({{"CustomPowerPolicy", "performance"}, {"AssetTag", "row \"7\" \\ 2"}});
    EXPECT_TRUE(done.Ok());
    EXPECT_EQ(done.applied, (std::vector<std::string>{"CustomPowerPolicy", "AssetTag"}));
    EXPECT_EQ(FileText(machine.Path(kAttrs + "CustomPowerPolicy/current_value")), "Performance");
    EXPECT_EQ(FileText(machine.Path(kAttrs + "AssetTag/current_value")), "row \"7\" \\ 2");
}

TEST(LocalBackend, PutsBackWhatWasWrittenWhenTheFirmwareRefusesALaterValue)
{
    MachineCopy machine("quendar-q60");
    // An attribute whose value file cannot be written (a link is never
    // followed when writing) while it can still be read.
    const std::string numa = machine.Path(kAttrs + "NumaEnable/current_value");
    ASSERT_EQ(rename(numa.c_str(), (numa + ".real").c_str()), 0);
    ASSERT_EQ(symlink((numa + ".real").c_str(), numa.c_str()), 0);
    LocalBackend local;
    // Both values pass validation, so the refusal comes only when NumaEnable is written, after
    // CustomPowerPolicy already was.
    ApplyResult result = local.Apply({{"CustomPowerPolicy", "Custom"}, {"NumaEnable", "Disabled"}});
    EXPECT_FALSE(result.Ok());
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].first, "NumaEnable");
    // The earlier write is undone and reported as put back, naming NumaEnable, and applied stays
    // empty.
    EXPECT_EQ(result.failed[1], (std::pair<std::string, std::string>{"CustomPowerPolicy",
                                                                     "put back: NumaEnable was refused"}));
    EXPECT_TRUE(result.applied.empty());
    EXPECT_EQ(FileText(machine.Path(kAttrs + "CustomPowerPolicy/current_value")), "Efficiency");
    EXPECT_EQ(FileText(numa + ".real"), "Enabled\n");
}

TEST(LocalBackend, SaysSoWhenTheMachineHasNoInterface)
{
    MachineCopy machine("no-interface");
    LocalBackend local;
    std::string description;
    std::string why;
    // Check, List and Apply fail, but Report still succeeds and states that attributes are not
    // available.
    EXPECT_FALSE(local.Check(description, why));
    EXPECT_NE(why.find("no in-band BIOS interface"), std::string::npos) << why;
    std::vector<Setting> listing;
    EXPECT_FALSE(local.List(listing, why));
    EXPECT_FALSE(local.Apply({{"CustomPowerPolicy", "Performance"}}).Ok());
    std::string text;
    EXPECT_TRUE(local.Report("getbios", text, why));
    EXPECT_NE(text.find("Attributes : not available"), std::string::npos) << text;
}

}  // namespace
