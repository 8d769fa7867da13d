// The BIOS state as metrics: what the Brevane class reads through the
// stand-in tool, and the lines each reading gives.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BiosMetrics.h"
#include "Brevane.h"

namespace fs = std::filesystem;

namespace {

// True only when line is a whole line of text. The leading "\n" lets the first line match, and the
// trailing one stops a prefix match, so "quendar_bios_attributes 2" does not match
// "quendar_bios_attributes 20". As a result, the last line must end in a newline.
bool Has(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Looks for the family's TYPE header with a space after the name, so asking for
// quendar_bios_staged_setting is not satisfied by the header of quendar_bios_staged_settings.
bool Names(const std::string& text, const std::string& family)
{
    return text.find("# TYPE " + family + " ") != std::string::npos;
}

// A reading with two attributes, a version holding double quotes to test escaping, a fractional
// timestamp and no BMC; each test copies it and changes only what it checks.
BiosReading Reading()
{
    BiosReading reading;
    reading.attributes = {{"CustomPowerPolicy", "Efficiency"}, {"BootOrder", "Pxe:1;Hdd:0"}};
    reading.firmwareVersion = "Q60 2.07 (build \"b\")";
    reading.readingEpochSeconds = 1718000000.5;
    return reading;
}

TEST(BiosMetrics, EveryAttributeInForceWithItsValue)
{
    const std::string text = BiosMetrics(Reading()).Text();
    EXPECT_TRUE(Has(text, "quendar_bios_attribute{name=\"CustomPowerPolicy\",value=\"Efficiency\"} 1")) << text;
    EXPECT_TRUE(Has(text, "quendar_bios_attribute{name=\"BootOrder\",value=\"Pxe:1;Hdd:0\"} 1")) << text;
    EXPECT_TRUE(Has(text, "quendar_bios_attributes 2")) << text;
    EXPECT_TRUE(Has(text, "quendar_bios_firmware_info{version=\"Q60 2.07 (build \\\"b\\\")\"} 1")) << text;
    EXPECT_TRUE(Has(text, "quendar_bios_reading_timestamp_seconds 1718000000.5")) << text;
    // An empty bmc field reads as in-band, and the bmc label is still written, empty.
    EXPECT_TRUE(Has(text, "quendar_bios_reading_info{through=\"in-band\",bmc=\"\"} 1")) << text;
    BiosReading noVersion = Reading();
    noVersion.firmwareVersion.clear();
    noVersion.bmc = "10.0.0.7:8443";
    const std::string bare = BiosMetrics(noVersion).Text();
    // An empty version drops the firmware family entirely, TYPE header included, rather than
    // writing an empty label.
    EXPECT_FALSE(Names(bare, "quendar_bios_firmware_info")) << bare;
    // A non-empty bmc switches through to "bmc" and carries the address exactly as given.
    EXPECT_TRUE(Has(bare, "quendar_bios_reading_info{through=\"bmc\",bmc=\"10.0.0.7:8443\"} 1")) << bare;
}

// The BMC names what it stages; the kernel only says that something waits;
// a tool that says nothing of it leaves both out rather than claim zero.
TEST(BiosMetrics, WhatWaitsForTheRestartAsFarAsItIsKnown)
{
    // Each case gives the staged reading as answered, named, waiting and the staged settings
    // (name, current, staged), then the lines that must appear and the families that must not.
    // Only the staged value reaches the series.
    const struct {
        const char* what;
        Brevane::StagedReading staged;
        std::vector<std::string> lines;
        std::vector<std::string> absent;  // families
    } cases[] = {
        {"through a BMC, two staged",
         {true, true, true, {{"ProcTurboMode", "Enabled", "Disabled"}, {"AdminPhone", "", "(404) 555-1212"}}},
         {"quendar_bios_pending_reboot 1", "quendar_bios_staged_settings 2",
          "quendar_bios_staged_setting{name=\"ProcTurboMode\",value=\"Disabled\"} 1",
          "quendar_bios_staged_setting{name=\"AdminPhone\",value=\"(404) 555-1212\"} 1"},
         {}},
        {"through a BMC, nothing staged", {true, true, false, {}},
         {"quendar_bios_pending_reboot 0", "quendar_bios_staged_settings 0"}, {"quendar_bios_staged_setting"}},
        {"in-band, the kernel's flag set", {true, false, true, {}}, {"quendar_bios_pending_reboot 1"},
         {"quendar_bios_staged_settings", "quendar_bios_staged_setting"}},
        {"in-band, nothing pending", {true, false, false, {}}, {"quendar_bios_pending_reboot 0"},
         {"quendar_bios_staged_settings", "quendar_bios_staged_setting"}},
        {"a tool that does not say", {false, true, false, {}}, {},
         {"quendar_bios_pending_reboot", "quendar_bios_staged_settings", "quendar_bios_staged_setting"}},
    };
    // Every case starts from the same base reading, so only the staged part differs between them.
    for (const auto& c : cases) {
        BiosReading reading = Reading();
        reading.staged = c.staged;
        const std::string text = BiosMetrics(reading).Text();
        for (const auto& line : c.lines) {
            EXPECT_TRUE(Has(text, line)) << c.what << ": " << line << "\n" << text;
        }
        for (const auto& family : c.absent) {
            EXPECT_FALSE(Names(text, family)) << c.what << ": " << family << "\n" << text;
        }
    }
}

// A BMC's names and values reach the file printable, escaped and bounded;
// one listed twice is one series.
TEST(BiosMetrics, HostileNamesAndValuesStayInTheirQuotes)
{
    BiosReading reading = Reading();
    // The same hostile pair twice, then a 4000-character value to reach the label length bound.
    reading.attributes = {{"Asset\"Tag", "a\nb\x1b[2J"}, {"Asset\"Tag", "a\nb\x1b[2J"},
                          {"Long", std::string(4000, 'x')}};
    const PrometheusText metrics = BiosMetrics(reading);
    const std::string text = metrics.Text();
    // The quote is backslash-escaped. Newline and the 0x1b byte become four-character \x escapes,
    // whose backslash the label escaping then doubles, while the printable bytes pass through.
    EXPECT_TRUE(Has(text, "quendar_bios_attribute{name=\"Asset\\\"Tag\",value=\"a\\\\x0ab\\\\x1b[2J\"} 1")) << text;
    // The second copy of the identical series is not written and is counted as dropped.
    EXPECT_EQ(metrics.Dropped(), 1u);
    // A long value is cut to kMaxLabelValue characters in all: kMaxLabelValue - 3 of the original
    // followed by "...".
    EXPECT_NE(text.find("value=\"" + std::string(PrometheusText::kMaxLabelValue - 3, 'x') + "...\"} 1\n"),
              std::string::npos);
    // The attribute count stays 3 because it counts the attributes read, the dropped duplicate
    // included, not the series written.
    EXPECT_TRUE(Has(text, "quendar_bios_attributes 3")) << text;
}

// The stand-in tool answers as the real one does; the Brevane object asks
// it with the connection options and reads its answers.
class BiosReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/brevane-metrics.XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "record");
        fs::copy_file(fs::path(BREVANE_STANDIN_DIR) / "pellora", m_dir / "bin" / "pellora");
        // The listing mixes three attribute lines with a blank line, a line with no separator, one
        // with an empty name and one padded with spaces. Only the three named ones, trimmed, are
        // expected back, the first keeping the colon inside its value.
        std::ofstream(m_dir / "listing.txt") << "AssetTag : rack 4: slot 12\nBootOrder : Pxe:1;Hdd:0\n\n"
                                                 "a line that is no attribute\n : no name\n NumaEnable :  Enabled \n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Answer(const std::string& subCommand, const std::string& text)
    {
        std::ofstream(m_dir / "record" / ("answer-" + subCommand)) << text;
    }
    std::string Tool() const { return (m_dir / "bin" / "pellora").string(); }
    std::string Json() const { return (m_dir / "settings.json").string(); }

    fs::path m_dir;
};

TEST_F(BiosReadingTest, ReadsAttributesStagedSettingsAndVersion)
{
    // A BMC-style check answer: which is true, so the settings are named, here NumaEnable going
    // from Enabled to Disabled.
    Answer("checkbios",
           "Staged : {\"which\":true,\"waiting\":true,\"settings\":[{\"name\":\"NumaEnable\",\"current\":\"Enabled\","
           "\"staged\":\"Disabled\"}]}\n");
    // BIOS Version appears twice; the first value, 2.07, is the one expected.
    Answer("getbios", "[System]\nModel : Q60\nBIOS Version : 2.07\nBIOS Version : later\n");
    // The words after the program name are connection options; the record shows them ahead of each
    // sub-command, every argument in angle brackets.
    Brevane brevane(Tool(), {"pellora", "-H", "10.0.0.7", "-U", "admin"});
    const std::vector<std::pair<std::string, std::string>> inForce = {
        {"AssetTag", "rack 4: slot 12"}, {"BootOrder", "Pxe:1;Hdd:0"}, {"NumaEnable", "Enabled"}};
    EXPECT_EQ(brevane.Attributes(), inForce);
    Brevane::StagedReading staged;
    std::string why;
    ASSERT_TRUE(brevane.ReadStaged(Json(), staged, why)) << why;
    EXPECT_TRUE(staged.answered);
    EXPECT_TRUE(staged.named);
    ASSERT_EQ(staged.settings.size(), 1u);
    EXPECT_EQ(staged.settings[0].name, "NumaEnable");
    EXPECT_EQ(staged.settings[0].staged, "Disabled");
    std::string version;
    ASSERT_TRUE(brevane.ReadFirmwareVersion(version, why)) << why;
    EXPECT_EQ(version, "2.07");
    // The check was asked of an empty settings file, through the BMC.
    std::ifstream calls(m_dir / "record" / "calls");
    const std::string all((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("<-H><10.0.0.7><-U><admin><checkbios><-f><" + Json() + ">"), std::string::npos) << all;
    EXPECT_NE(all.find("<-H><10.0.0.7><-U><admin><getbios>"), std::string::npos) << all;
    std::ifstream json(Json());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>()), "{}");
}

TEST_F(BiosReadingTest, InBandTheKernelsFlagAlone)
{
    // With which false, the answer cannot name settings: named stays false while waiting carries
    // the flag.
    Answer("checkbios", "Staged : {\"which\":false,\"waiting\":true,\"settings\":[]}\n");
    Brevane brevane(Tool(), {"pellora"});
    Brevane::StagedReading staged;
    std::string why;
    ASSERT_TRUE(brevane.ReadStaged(Json(), staged, why)) << why;
    EXPECT_TRUE(staged.answered);
    EXPECT_FALSE(staged.named);
    EXPECT_TRUE(staged.waiting);
    // The stand-in's report names no version.
    std::string version = "stale";
    ASSERT_TRUE(brevane.ReadFirmwareVersion(version, why)) << why;
    EXPECT_EQ(version, "");
}

TEST_F(BiosReadingTest, WhatTheToolCouldNotTellIsAFailureWithItsWords)
{
    // The text after "Failure: " becomes the reason, one per sub-command.
    std::ofstream(m_dir / "record" / "fail-checkbios") << "Failure: the BMC answered HTTP 500 for /redfish/v1/\n";
    std::ofstream(m_dir / "record" / "fail-getbios") << "Failure: no BIOS interface\n";
    Brevane brevane(Tool(), {"pellora"});
    Brevane::StagedReading staged;
    std::string why;
    EXPECT_FALSE(brevane.ReadStaged(Json(), staged, why));
    EXPECT_EQ(why, "the BMC answered HTTP 500 for /redfish/v1/");
    std::string version;
    EXPECT_FALSE(brevane.ReadFirmwareVersion(version, why));
    EXPECT_EQ(why, "no BIOS interface");
    // A tool that checks without a word on what waits.
    fs::remove(m_dir / "record" / "fail-checkbios");
    // With no answer-checkbios written, the output holds no Staged line. ReadStaged still succeeds
    // but marks the reading unanswered, which the metrics take as unknown and leave out.
    ASSERT_TRUE(brevane.ReadStaged(Json(), staged, why)) << why;
    EXPECT_FALSE(staged.answered);
}

}  // namespace
