// Which action a command line chooses and how a run of it ends, against the
// stand-in tool.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BrevaneActions.h"
#include "ExitStatus.h"

namespace fs = std::filesystem;

namespace {

// Each case sets one or two options on a default BrevaneOptions and names the option of the entry
// ChooseAction must pick, and whether that entry applies settings. -c, --export, --pending,
// --textfile-dir and -D apply nothing, while -A/-V, -t, -F and the entry chosen with no action
// option do.
TEST(BrevaneActions, TheFirstActionInPrecedenceIsChosen)
{
    struct Case {
        const char* given;
        BrevaneOptions options;
        const char* action;
        bool applies;
    } cases[] = {
        {"nothing", {}, "", true},
        {"-c", [] { BrevaneOptions o; o.collectPath = "reports"; return o; }(), "-c", false},
        {"--export", [] { BrevaneOptions o; o.exportFlag = true; return o; }(), "--export", false},
        {"--pending", [] { BrevaneOptions o; o.pending = true; return o; }(), "--pending", false},
        {"--textfile-dir", [] { BrevaneOptions o; o.textfileDir = "/m"; return o; }(), "--textfile-dir", false},
        {"-A -V", [] { BrevaneOptions o; o.attr = "A"; o.value = "1"; return o; }(), "-A/-V", true},
        // The value comes before the scenario.
        {"-A -V -t", [] { BrevaneOptions o; o.attr = "A"; o.value = "1"; o.type = "database"; return o; }(),
         "-A/-V", true},
        // -A without -V is one of the words -D hands to the tool.
        {"-D -A", [] { BrevaneOptions o; o.direct = true; o.attr = "A"; return o; }(), "-D", false},
        {"-A alone", [] { BrevaneOptions o; o.attr = "A"; return o; }(), "", true},
        {"-t", [] { BrevaneOptions o; o.type = "database"; return o; }(), "-t", true},
        {"-F", [] { BrevaneOptions o; o.cfgFlag = true; o.cfgPath = "my.cfg"; return o; }(), "-F", true},
    };
    for (const auto& c : cases) {
        // option is a C string, so it is compared by content; the empty string is what both the
        // bare case and -A alone expect.
        const BrevaneAction& action = ChooseAction(c.options);
        EXPECT_STREQ(action.option, c.action) << c.given;
        EXPECT_EQ(action.applies, c.applies) << c.given;
    }
}

// The command line as the option reader takes it chooses the action the
// refusals and the help name it by.
TEST(BrevaneActions, ACommandLineChoosesTheActionItNames)
{
    // The same choice reached through ReadOptions from real argument words: short and long forms,
    // values after = or attached as in -Fmy.cfg, and extra flags such as --dry-run or --reboot
    // that pick no action of their own.
    struct Case {
        std::vector<std::string> words;
        const char* action;
    } cases[] = {
        {{"-c", "reports"}, "-c"},
        {{"--collect=reports"}, "-c"},
        {{"--export=saved.cfg"}, "--export"},
        {{"--pending"}, "--pending"},
        {{"--textfile-dir=/var/lib/prometheus/node-exporter"}, "--textfile-dir"},
        {{"-A", "NumaEnable", "-V", "Enabled"}, "-A/-V"},
        {{"--attr=NumaEnable", "--value=Enabled", "--dry-run"}, "-A/-V"},
        {{"-D", "getbiosdetails", "-A", "NumaEnable"}, "-D"},
        {{"-t", "database", "--reboot=local"}, "-t"},
        {{"--file=my.cfg"}, "-F"},
        {{"-Fmy.cfg", "--dry-run"}, "-F"},
    };
    for (const auto& c : cases) {
        // argv[0] is the program name, as main receives it.
        std::vector<std::string> words = {"brevane"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            // The pointers point into the strings held by words, which must not change while argv
            // is in use; argv ends with a null pointer like a real one.
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        const BrevaneOptions options = ReadOptions(static_cast<int>(words.size()), argv.data(), nullptr);
        // Each line must read without error before the action it chooses counts.
        ASSERT_EQ(options.error, "") << words[1];
        const BrevaneAction& action = ChooseAction(options);
        EXPECT_STREQ(action.option, c.action) << words[1];
        // The actions text must mention every option named here, so the help and the refusals can
        // name the action.
        EXPECT_NE(ActionsText().find(c.action), std::string::npos) << c.action;
    }
}

// The action table names each action's option by its long name: a name the
// option reader does not know would leave the action unreachable and let a
// second action on the command line go unrefused.
TEST(BrevaneActions, EveryActionIsAskedForByAnOptionTheReaderKnows)
{
    // Entries with no askedBy are skipped, and each other one is fed as a bare long option.
    // Options that want a value may still report an error, so only the unknown and ambiguous
    // errors count against the name.
    for (const BrevaneAction& action : ActionTable()) {
        if (action.askedBy == nullptr) {
            continue;
        }
        std::vector<std::string> words = {"brevane", std::string("--") + action.askedBy};
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        const BrevaneOptions options = ReadOptions(static_cast<int>(words.size()), argv.data(), nullptr);
        EXPECT_EQ(options.error.find("unknown option"), std::string::npos) << words[1] << ": " << options.error;
        EXPECT_EQ(options.error.find("ambiguous option"), std::string::npos) << words[1] << ": " << options.error;
        EXPECT_NE(ActionsText().find(action.option), std::string::npos) << action.option;
    }
    // The table ends with the entry that no option asks for.
    EXPECT_EQ(ActionTable().back().askedBy, nullptr);
}

// A private copy of the stand-in tool with its own listing and record.
class BrevaneActionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/brevane-actions.XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "record");
        fs::copy_file(fs::path(BREVANE_STANDIN_DIR) / "pellora", m_dir / "bin" / "pellora");
        // CustomPowerPolicy is Efficiency and NumaEnable is Enabled, so a request for NumaEnable
        // Enabled changes nothing.
        std::ofstream(m_dir / "listing.txt") << "CustomPowerPolicy : Efficiency\nNumaEnable : Enabled\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the action the options choose; its outcome, with what it printed
    // in m_out.
    ActionOutcome Run(BrevaneOptions options)
    {
        // Only the program name is given, so the recorded calls carry no connection options, which
        // SubCommands relies on.
        Brevane brevane((m_dir / "bin" / "pellora").string(), {"pellora"});
        // The scenario names -t accepts, the command line as given, and the path of the settings
        // file.
        const ActionContext context{m_scenarios, m_commandLine, (m_dir / "settings.json").string()};
        // Actions report by printing, so stdout is captured for the whole run and kept in m_out.
        testing::internal::CaptureStdout();
        const ActionOutcome outcome = RunAction(ChooseAction(options), brevane, options, context);
        m_out = testing::internal::GetCapturedStdout();
        return outcome;
    }

    // The sub-commands the tool received, one per call.
    std::vector<std::string> SubCommands() const
    {
        std::vector<std::string> commands;
        std::ifstream in(m_dir / "record" / "calls");
        for (std::string line; std::getline(in, line);) {
            // <program path><sub-command>... (no connection options here)
            const size_t start = line.find('>') + 1;
            const size_t end = line.find('>', start);
            commands.push_back(line.substr(start + 1, end - start - 1));
        }
        return commands;
    }

    fs::path m_dir;
    // database is a known scenario here and nosuch is not.
    std::vector<std::string> m_scenarios = {"database", "speccpu"};
    std::vector<std::string> m_commandLine = {"brevane"};
    std::string m_out;
};

// A request refused before any work keeps status 1 and sends the tool
// nothing beyond the listing read at the start.
TEST_F(BrevaneActionRun, RefusalsBeforeWorkSendNothing)
{
    // A plain file where -c wants a directory.
    std::ofstream(m_dir / "not-a-dir") << "x";
    struct Case {
        BrevaneOptions options;
        const char* said;
    } cases[] = {
        {[] { BrevaneOptions o; o.type = "nosuch"; return o; }(), "nosuch is not support, you can create "},
        {[this] { BrevaneOptions o; o.collectPath = (m_dir / "not-a-dir").string(); return o; }(),
         "(-c wants a directory path)"},
    };
    for (const auto& c : cases) {
        // Each case starts with no call record, so only its own calls are counted.
        fs::remove(m_dir / "record" / "calls");
        const ActionOutcome outcome = Run(c.options);
        EXPECT_EQ(outcome.status, ExitStatus::kRefused) << m_out;
        EXPECT_TRUE(outcome.refusedBeforeWork) << m_out;
        EXPECT_NE(m_out.find(c.said), std::string::npos) << m_out;
        // The listing is read before the refusal, so getattr is the one call every case makes.
        EXPECT_EQ(SubCommands(), std::vector<std::string>{"getattr"}) << m_out;
    }
}

TEST_F(BrevaneActionRun, ASettingsActionWithoutTheListingStopsBeforeItsWork)
{
    // The listing read fails, so the run ends with kNoListing and the tool's reason after the
    // fixed prefix, and no sub-command follows getattr.
    std::ofstream(m_dir / "record" / "fail-getattr") << "Failure: no BIOS interface\n";
    BrevaneOptions options;
    options.attr = "CustomPowerPolicy";
    options.value = "Performance";
    const ActionOutcome outcome = Run(options);
    EXPECT_EQ(outcome.status, ExitStatus::kNoListing) << m_out;
    EXPECT_FALSE(outcome.refusedBeforeWork);
    EXPECT_NE(m_out.find("ERROR : cannot read the BIOS attributes: no BIOS interface"), std::string::npos) << m_out;
    EXPECT_EQ(SubCommands(), std::vector<std::string>{"getattr"}) << m_out;
}

// An applying action ends by checking and applying what it queued; a dry
// run stops before the apply, and an action that applies nothing never
// reaches it.
TEST_F(BrevaneActionRun, OnlyApplyingActionsReachTheApply)
{
    // Each case lists its sub-commands in order: the listing read, then the check of what is
    // staged, then the apply. A dry run ends after the check with kWouldChange, and a value
    // already in force needs neither. --pending asks only getpending, and the metrics file needs
    // checkbios and getbios.
    struct Case {
        const char* given;
        BrevaneOptions options;
        int status;
        std::vector<std::string> calls;
    } cases[] = {
        {"-A -V", [] { BrevaneOptions o; o.attr = "CustomPowerPolicy"; o.value = "Performance"; return o; }(),
         ExitStatus::kDone, {"getattr", "checkbios", "setbios"}},
        {"-A -V --dry-run",
         [] { BrevaneOptions o; o.attr = "CustomPowerPolicy"; o.value = "Performance"; o.dryRun = true; return o; }(),
         ExitStatus::kWouldChange, {"getattr", "checkbios"}},
        {"-A -V already set", [] { BrevaneOptions o; o.attr = "NumaEnable"; o.value = "Enabled"; return o; }(),
         ExitStatus::kDone, {"getattr"}},
        {"--pending", [] { BrevaneOptions o; o.pending = true; return o; }(), ExitStatus::kDone,
         {"getattr", "getpending"}},
        {"--textfile-dir", [this] { BrevaneOptions o; o.textfileDir = (m_dir / "textfile").string(); return o; }(),
         ExitStatus::kDone, {"getattr", "checkbios", "getbios"}},
    };
    // The directory mode is set explicitly so the outcome does not depend on the umask.
    fs::create_directory(m_dir / "textfile");
    fs::permissions(m_dir / "textfile", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    for (const auto& c : cases) {
        fs::remove(m_dir / "record" / "calls");
        EXPECT_EQ(Run(c.options).status, c.status) << c.given << "\n" << m_out;
        EXPECT_EQ(SubCommands(), c.calls) << c.given << "\n" << m_out;
    }
}

// The metrics file holds what the tool read; when it cannot be written,
// or the tool could not tell, the previous file stands and the status says
// which.
TEST_F(BrevaneActionRun, TheMetricsFileOrTheReasonItIsNot)
{
    const fs::path dir = m_dir / "textfile";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // The first run succeeds with one setting pending in-band and version 2.07; the file must then
    // show the attribute, pending_reboot 1 and the version.
    std::ofstream(m_dir / "record" / "answer-checkbios")
        << "Staged : {\"which\":false,\"waiting\":true,\"settings\":[]}\n";
    std::ofstream(m_dir / "record" / "answer-getbios") << "[System]\nBIOS Version : 2.07\n";
    BrevaneOptions options;
    options.textfileDir = dir.string();
    ASSERT_EQ(Run(options).status, ExitStatus::kDone) << m_out;
    const std::string file = (dir / "quendar_brevane.prom").string();
    EXPECT_NE(m_out.find("INFO  : save to file: " + file), std::string::npos) << m_out;
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"quendar_bios_attribute{name=\"CustomPowerPolicy\",value=\"Efficiency\"} 1\n",
                             "quendar_bios_pending_reboot 1\n", "quendar_bios_firmware_info{version=\"2.07\"} 1\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    }
    // In-band the staged count is unknown, so its family is left out rather than written as zero.
    EXPECT_EQ(written.find("quendar_bios_staged_settings"), std::string::npos) << written;

    // Each case must leave the first run's file unchanged. A failing check or report ends with
    // kNoListing and the tool's reason, and a textfile path that is a plain file ends with
    // kNoReport.
    const struct {
        const char* what;
        const char* fails;  // the sub-command that fails, or none
        bool dirGone;
        int status;
        const char* said;
    } cases[] = {
        {"no staged answer", "checkbios", false, ExitStatus::kNoListing,
         "ERROR : cannot tell what waits for the next restart: the BMC is gone"},
        {"no report", "getbios", false, ExitStatus::kNoListing,
         "ERROR : cannot read the BIOS version: the BMC is gone"},
        {"directory replaced by a file", nullptr, true, ExitStatus::kNoReport,
         "ERROR : cannot write "},
    };
    for (const auto& c : cases) {
        // Failure files from the previous case are removed, so only this case's sub-command fails.
        fs::remove(m_dir / "record" / "fail-checkbios");
        fs::remove(m_dir / "record" / "fail-getbios");
        if (c.fails != nullptr) {
            std::ofstream(m_dir / "record" / (std::string("fail-") + c.fails)) << "Failure: the BMC is gone\n";
        }
        fs::path used = dir;
        if (c.dirGone) {
            used = m_dir / "plain-file";
            std::ofstream(used) << "x";
        }
        options.textfileDir = used.string();
        EXPECT_EQ(Run(options).status, c.status) << c.what << "\n" << m_out;
        EXPECT_NE(m_out.find(c.said), std::string::npos) << c.what << "\n" << m_out;
        // The failed run leaves the file written by the first run byte for byte.
        std::ifstream again(file);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), written)
            << c.what;
    }
}

// Settings waiting for the next restart that the request does not ask
// for: named by a BMC, or in-band only said to wait. An apply (and the
// restart after it) is refused before anything is handed over, unless the
// run says to apply on top of them or to set them back first.
TEST_F(BrevaneActionRun, StagedSettingsNotAskedForStopAnApplyUnlessTold)
{
    // Check answers: which true names the staged settings, which false with waiting true is the
    // in-band flag alone, and waiting false means nothing waits. pending is a Check line saying
    // NumaEnable is already pending.
    const std::string named =
        "Staged : {\"which\":true,\"waiting\":true,\"settings\":[{\"name\":\"NumaEnable\",\"current\":"
        "\"Enabled\",\"staged\":\"Disabled\"}]}\n";
    const std::string inBand = "Staged : {\"which\":false,\"waiting\":true,\"settings\":[]}\n";
    const std::string nothing = "Staged : {\"which\":false,\"waiting\":false,\"settings\":[]}\n";
    const std::string pending = "Check : {\"name\":\"NumaEnable\",\"outcome\":\"pending\"}\n";
    // Builds a setting request and lets a modifier add flags. The modifiers are captureless
    // lambdas, which convert to the function-pointer parameter, so each can be passed in turn.
    auto request = [](const char* attr, const char* value, void (*more)(BrevaneOptions&)) {
        BrevaneOptions o;
        o.attr = attr;
        o.value = value;
        more(o);
        return o;
    };
    auto plain = [](BrevaneOptions&) {};
    auto with = [](BrevaneOptions& o) { o.withStaged = true; };
    auto discard = [](BrevaneOptions& o) { o.discardStaged = true; };
    auto reboot = [](BrevaneOptions& o) { o.reboot = true; };
    auto dry = [](BrevaneOptions& o) { o.dryRun = true; };
    auto dryDiscard = [](BrevaneOptions& o) { o.dryRun = true; o.discardStaged = true; };
    // The cases show that --reboot does not lift the refusal, that --with-staged applies with a
    // warning and that --discard-staged sets the staged settings back before setbios. A dry run
    // never calls discardstaged, and a request for the value already staged ends without setbios.
    struct Case {
        const char* given;
        std::string answer;  // the tool's check answer
        bool discardFails;
        BrevaneOptions options;
        int status;
        std::vector<std::string> calls;
        const char* said;
    } cases[] = {
        {"named", named, false, request("CustomPowerPolicy", "Performance", plain), ExitStatus::kStagedNotAsked,
         {"getattr", "checkbios"},
         "ERROR : refusing the request, nothing is applied: settings not asked for are staged at the BMC for the next "
         "restart: NumaEnable (--with-staged applies on top of them, --discard-staged sets them back first)\n"},
        {"named, --reboot", named, false, request("CustomPowerPolicy", "Performance", reboot),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios"}, "staged at the BMC for the next restart: NumaEnable"},
        {"named, --with-staged", named, false, request("CustomPowerPolicy", "Performance", with), ExitStatus::kDone,
         {"getattr", "checkbios", "setbios"},
         "WARN  : the next restart also brings what was staged before this run: NumaEnable = Disabled\n"},
        {"named, --discard-staged", named, false, request("CustomPowerPolicy", "Performance", discard),
         ExitStatus::kDone, {"getattr", "checkbios", "discardstaged", "setbios"},
         "INFO  : Setting the staged settings not asked for back to the values in force"},
        {"named, --dry-run", named, false, request("CustomPowerPolicy", "Performance", dry),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios"},
         "Dry run: 1 setting would change, 1 staged at the BMC not asked for (the apply would be refused"},
        {"named with its staged value", pending + named, false, request("NumaEnable", "Disabled", plain),
         ExitStatus::kDone, {"getattr", "checkbios"}, "NumaEnable is already pending for the next restart: Disabled"},
        {"in-band", inBand, false, request("CustomPowerPolicy", "Performance", plain), ExitStatus::kStagedNotAsked,
         {"getattr", "checkbios"},
         "ERROR : refusing the request, nothing is applied: BIOS settings are already pending for the next restart "
         "and the in-band interface does not say which (--with-staged applies on top of them)\n"},
        {"in-band, --with-staged", inBand, false, request("CustomPowerPolicy", "Performance", with),
         ExitStatus::kDone, {"getattr", "checkbios", "setbios"},
         "WARN  : the next restart also brings the BIOS settings pending before this run (the in-band interface does "
         "not say which)\n"},
        {"in-band, --discard-staged", inBand, true, request("CustomPowerPolicy", "Performance", discard),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios", "discardstaged"},
         "ERROR : the staged settings were not set back: none can be set back in-band; nothing is applied"},
        {"in-band, --dry-run", inBand, false, request("CustomPowerPolicy", "Performance", dry),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios"},
         "     BIOS settings are already pending for the next restart (the in-band interface does not say which)\n"},
        {"in-band, --dry-run: the count", inBand, false, request("CustomPowerPolicy", "Performance", dry),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios"},
         "Dry run: 1 setting would change, other BIOS settings pending (the apply would be refused: see "
         "--with-staged); nothing was applied\n"},
        {"in-band, --dry-run --discard-staged", inBand, false, request("CustomPowerPolicy", "Performance", dryDiscard),
         ExitStatus::kStagedNotAsked, {"getattr", "checkbios"},
         "Dry run: 1 setting would change, other BIOS settings pending cannot be set back in-band (it does not say "
         "which); nothing was applied\n"},
        {"nothing waits", nothing, false, request("CustomPowerPolicy", "Performance", plain), ExitStatus::kDone,
         {"getattr", "checkbios", "setbios"}, "INFO  : BIOS settings are applied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // The whole record directory is recreated so answer and failure files from the previous
        // case cannot leak in.
        fs::remove_all(m_dir / "record");
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "answer-checkbios") << c.answer;
        // Only the in-band --discard-staged case makes discardstaged fail; it then stops with
        // kStagedNotAsked and no setbios.
        if (c.discardFails) {
            std::ofstream(m_dir / "record" / "fail-discardstaged") << "Failure: none can be set back in-band\n";
        }
        EXPECT_EQ(Run(c.options).status, c.status) << m_out;
        EXPECT_EQ(SubCommands(), c.calls) << m_out;
        EXPECT_NE(m_out.find(c.said), std::string::npos) << m_out;
        // No case reports a restart request: the one --reboot case is refused before anything is
        // applied.
        EXPECT_EQ(m_out.find("restart was requested"), std::string::npos) << m_out;
    }
}

}  // namespace
