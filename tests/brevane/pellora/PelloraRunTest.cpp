/*
 * Drives PelloraRun::Execute with a CommandLine, a Backend and an output string, checking the text
 * each sub-command prints and the status it returns: 0 on success and 1 on failure.
 * ScriptedBackend fixes every answer the backend gives and records what Apply receives and how
 * often Restart runs, so a test sees both the printed text and what reached the backend. Settings
 * files are small JSON objects in temporary files. setbios applies them, while checkbios judges
 * them against the attributes Describe returns and applies nothing. Result lines read "label :
 * value", and the machine-readable answers are JSON objects after a label.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <unistd.h>

#include "PelloraRun.h"

namespace {

// A BIOS whose answers each case sets.
class ScriptedBackend : public Backend {
public:
    // false makes every query return false with "unreachable" as its reason; Apply ignores it and
    // returns applyResult.
    bool reachable = true;
    std::vector<Setting> listing;
    ApplyResult applyResult;
    // Holds the settings of the last Apply call and stays empty when Apply never runs, which is
    // how tests see that nothing was written.
    std::vector<Setting> applied;

    // Each method sets its outputs and the error text before returning reachable, so a caller gets
    // "unreachable" as the reason whenever reachable is false.
    bool Check(std::string& description, std::string& why) override
    {
        description = "scripted";
        why = "unreachable";
        return reachable;
    }
    bool List(std::vector<Setting>& out, std::string& error) override
    {
        out = listing;
        error = "unreachable";
        return reachable;
    }
    // Whatever the name, the answer is an Enumeration of A and B, with A current and no pending
    // value.
    bool Details(const std::string& name, Attribute& out, std::string& error) override
    {
        out.name = name;
        out.type = "Enumeration";
        out.allowed = {"A", "B"};
        out.current = "A";
        error = "unreachable";
        return reachable;
    }
    std::map<std::string, Attribute> described;
    // Only names found in described are returned. A name missing from it is simply absent from
    // out, which checkbios reports as not supported.
    bool Describe(const std::vector<std::string>& names, std::map<std::string, Attribute>& out,
                  std::string& error) override
    {
        out.clear();
        for (const auto& name : names) {
            if (described.count(name) != 0) {
                out[name] = described[name];
            }
        }
        error = "unreachable";
        return reachable;
    }
    ApplyResult Apply(const std::vector<Setting>& settings) override
    {
        applied = settings;
        return applyResult;
    }
    bool Report(const std::string&, std::string& text, std::string& error) override
    {
        text = "[R]\nx : y\n";
        error = "unreachable";
        return reachable;
    }
    // A default PendingState reports that nothing waits.
    PendingState pending;
    bool Pending(PendingState& out, std::string& error) override
    {
        out = pending;
        error = "unreachable";
        return reachable;
    }
    bool Identity(BiosIdentity& out, std::string& error) override
    {
        out = {"scripted-host", "V1.0"};
        error = "unreachable";
        return reachable;
    }
    // Counts Restart calls; a call counts even when reachable is false.
    int restarts = 0;
    bool Restart(std::string& done, std::string& error) override
    {
        ++restarts;
        done = "restart asked";
        error = "unreachable";
        return reachable;
    }
};

// mkstemp creates the file and fills in the XXXXXX. The file outlives close, so each test unlinks
// it.
std::string SettingsFilePath(const std::string& text)
{
    char path[] = "/tmp/pellora-run-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

CommandLine Command(const std::string& command)
{
    CommandLine cl;
    cl.command = command;
    return cl;
}

// A reader tells failure from either word, so tests check that one appears exactly when something
// failed.
bool HasFailureWord(const std::string& out)
{
    return out.find("Failed") != std::string::npos || out.find("Failure") != std::string::npos;
}

TEST(PelloraRun, ListingIsOneNameColonValueLinePerAttribute)
{
    ScriptedBackend bios;
    // Colons in a value stay, a line break becomes a space, and an empty value still gets its line
    // with nothing after the colon.
    bios.listing = {{"BootOrder", "Pxe:1;Hdd:0"}, {"Banner", "two\nlines"}, {"Empty", ""}};
    std::string out;
    EXPECT_EQ(PelloraRun::Execute(Command("getattr"), bios, out), 0);
    EXPECT_EQ(out, "BootOrder : Pxe:1;Hdd:0\nBanner : two lines\nEmpty : \n");
}

TEST(PelloraRun, ApplyOutcomeCarriesAFailureWordExactlyWhenSomethingFailed)
{
    struct Case {
        ApplyResult result;
        int status;
        bool failureWord;
        const char* text;
    };
    ApplyResult ok;
    ok.applied = {"CustomPowerPolicy", "NumaEnable"};
    ApplyResult one;
    one.failed = {{"NumaEnable", "'Maybe' is not one of: Enabled, Disabled"}};
    ApplyResult whole;
    whole.error = "the BMC refused the user name or password (HTTP 401)";
    // All three cases share one file. A full success prints the count with status 0. A
    // per-attribute refusal prints "name : Failed (reason)", and a whole-request error prints a
    // Failure line; both return 1.
    const Case cases[] = {
        {ok, 0, false, "Applied 2 BIOS settings"},
        {one, 1, true, "NumaEnable : Failed ('Maybe' is not one of: Enabled, Disabled)\n"},
        {whole, 1, true, "Failure: the BMC refused"},
    };
    const std::string file = SettingsFilePath("{\"CustomPowerPolicy\" : \"Performance\",\"NumaEnable\" : \"Maybe\"}");
    for (const auto& c : cases) {
        ScriptedBackend bios;
        bios.applyResult = c.result;
        CommandLine cl = Command("setbios");
        cl.file = file;
        std::string out;
        EXPECT_EQ(PelloraRun::Execute(cl, bios, out), c.status);
        EXPECT_EQ(HasFailureWord(out), c.failureWord) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        // The file's pairs reach Apply unchanged and in file order, including the value the result
        // then refuses.
        EXPECT_EQ(bios.applied, (std::vector<Setting>{{"CustomPowerPolicy", "Performance"}, {"NumaEnable", "Maybe"}}));
    }
    unlink(file.c_str());
}

// What programs read: the names written and the names refused with the
// reason, whatever the text around it says.
TEST(PelloraRun, ApplyAnswersPerAttributeInOneOutcomeLine)
{
    ApplyResult ok;
    ok.applied = {"CustomPowerPolicy", "NumaEnable"};
    ApplyResult refused;
    refused.failed = {{"NumaEnable", "'Maybe' is not \"one\""}, {"CustomPowerPolicy", "not written: NumaEnable was refused"}};
    ApplyResult whole;
    whole.error = "cannot connect to the BMC";
    // In every case the line carries all three keys: the applied names, refused objects with name
    // and reason (inner quotes escaped), and error, which is empty unless the whole request
    // failed.
    const std::pair<ApplyResult, std::string> cases[] = {
        {ok, R"(Outcome : {"applied":["CustomPowerPolicy","NumaEnable"],"refused":[],"error":""})"},
        {refused, R"(Outcome : {"applied":[],"refused":[{"name":"NumaEnable","reason":"'Maybe' is not \"one\""},)"
                  R"({"name":"CustomPowerPolicy","reason":"not written: NumaEnable was refused"}],"error":""})"},
        {whole, R"(Outcome : {"applied":[],"refused":[],"error":"cannot connect to the BMC"})"},
    };
    const std::string file = SettingsFilePath("{\"CustomPowerPolicy\" : \"Performance\",\"NumaEnable\" : \"Maybe\"}");
    for (const auto& c : cases) {
        ScriptedBackend bios;
        bios.applyResult = c.first;
        CommandLine cl = Command("setbios");
        cl.file = file;
        std::string out;
        PelloraRun::Execute(cl, bios, out);
        EXPECT_NE(out.find(c.second + "\n"), std::string::npos) << out;
    }
    unlink(file.c_str());
}

// checkbios judges each value and writes nothing.
TEST(PelloraRun, CheckJudgesEveryValueAgainstWhatTheBiosPublishes)
{
    ScriptedBackend bios;
    Attribute policy;
    policy.type = "Enumeration";
    policy.allowed = {"Efficiency", "Performance"};
    policy.current = "Efficiency";
    Attribute cores;
    cores.type = "Integer";
    cores.lower = "0";
    cores.upper = "64";
    cores.step = "2";
    cores.current = "0";
    cores.pending = "8";
    Attribute usb;
    usb.type = "String";
    usb.current = "On";
    usb.unpublished = "the BMC's attribute registry does not describe it";
    // Cores has 8 staged, and Usb carries an unpublished reason, so its value cannot be judged.
    bios.described = {{"Policy", policy}, {"Cores", cores}, {"Usb", usb}};
    // A value equal to the staged one is "pending" rather than "allowed". 7 misses the step from
    // 0, and 66 is over 64. Usb is "unchecked" with its own reason, and a name Describe does not
    // return is "not supported".
    struct Case {
        const char* name;
        const char* value;
        const char* outcome;
        const char* reason;
    } cases[] = {
        {"Policy", "Performance", "allowed", ""},
        {"Policy", "Banana", "not allowed", "'Banana' is not one of: Efficiency, Performance"},
        {"Cores", "8", "pending", ""},
        {"Cores", "7", "not allowed", "7 is not 0 plus a multiple of 2"},
        {"Cores", "66", "not allowed", "66 is outside 0 - 64"},
        {"Usb", "Off", "unchecked", "the BMC's attribute registry does not describe it"},
        {"Nope", "1", "not supported", "the BIOS has no such attribute"},
    };
    for (const auto& c : cases) {
        const std::string file = SettingsFilePath(std::string("{\"") + c.name + "\" : \"" + c.value + "\"}");
        CommandLine cl = Command("checkbios");
        cl.file = file;
        std::string out;
        EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 0) << out;
        const std::string expected = std::string("\"outcome\":\"") + c.outcome + "\",\"reason\":\"" + c.reason + "\"";
        // rfind from position 0 returns 0 only when the output begins with the Check line for this
        // name.
        EXPECT_EQ(out.rfind("Check : {\"name\":\"" + std::string(c.name) + "\"", 0), 0u) << out;
        EXPECT_NE(out.find(expected), std::string::npos) << c.name << " " << c.value << ": " << out;
        EXPECT_TRUE(bios.applied.empty());
        unlink(file.c_str());
    }
    // Once Describe fails nothing is judged: the answer is a single Failure line with status 1.
    bios.reachable = false;
    const std::string file = SettingsFilePath("{\"Policy\" : \"Performance\"}");
    CommandLine cl = Command("checkbios");
    cl.file = file;
    std::string out;
    EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 1);
    EXPECT_EQ(out, "Failure: unreachable\n");
    unlink(file.c_str());
}

// A value given in another case than the BIOS publishes is judged in the
// published spelling, which the answer gives; two published values that
// differ only in case leave it ambiguous. The answer ends with what is
// staged for the next restart, named when the BIOS names it.
TEST(PelloraRun, CheckJudgesInThePublishedSpellingAndSaysWhatIsStaged)
{
    ScriptedBackend bios;
    Attribute profile;
    profile.type = "Enumeration";
    profile.allowed = {"MaxPerf", "Balanced", "PowerSaver"};
    profile.current = "MaxPerf";
    profile.pending = "PowerSaver";
    Attribute mode;
    mode.type = "Enumeration";
    mode.allowed = {"Auto", "AUTO", "Off"};
    mode.current = "Off";
    bios.described = {{"Profile", profile}, {"Mode", mode}};
    bios.pending.waiting = true;
    // Each staged entry is name, current and staged; Phone's empty current and quoted staged value
    // test the JSON escaping.
    bios.pending.settings = {{"Sata", "Raid", "Ahci"}, {"Phone", "", "say \"hi\""}};
    // published is filled only when the given spelling differs from the published one; it stays
    // empty for an exact match and for the ambiguous auto.
    struct Case {
        const char* name;
        const char* value;
        const char* outcome;
        const char* published;
    } cases[] = {
        {"Profile", "balanced", "allowed", "Balanced"},
        {"Profile", "Balanced", "allowed", ""},
        {"Profile", "maxperf", "allowed", "MaxPerf"},
        {"Profile", "powersaver", "pending", "PowerSaver"},
        {"Mode", "auto", "ambiguous", ""},
        {"Mode", "AUTO", "allowed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        const std::string file = SettingsFilePath(std::string("{\"") + c.name + "\" : \"" + c.value + "\"}");
        CommandLine cl = Command("checkbios");
        cl.file = file;
        std::string out;
        EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 0) << out;
        EXPECT_NE(out.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("\"published\":\"") + c.published + "\"}"), std::string::npos) << out;
        // which is true here without knowsWhich being set, so a default PendingState knows which
        // settings wait; the Staged line follows the Check line and ends the output.
        EXPECT_NE(out.find("\nStaged : {\"which\":true,\"waiting\":true,\"settings\":[{\"name\":\"Sata\",\"current\":"
                           "\"Raid\",\"staged\":\"Ahci\"},{\"name\":\"Phone\",\"current\":\"\",\"staged\":"
                           "\"say \\\"hi\\\"\"}]}\n"),
                  std::string::npos)
            << out;
        unlink(file.c_str());
    }
    // Nothing staged, in-band: only whether something waits.
    bios.pending = PendingState();
    bios.pending.knowsWhich = false;
    const std::string file = SettingsFilePath("{}");
    CommandLine cl = Command("checkbios");
    cl.file = file;
    std::string out;
    EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 0) << out;
    EXPECT_EQ(out, "Staged : {\"which\":false,\"waiting\":false,\"settings\":[]}\n");
    unlink(file.c_str());
}

TEST(PelloraRun, ABadSettingsFileAppliesNothing)
{
    // The value's inner quotes are not escaped, so the file is not valid JSON and Execute returns
    // 1 before anything reaches Apply.
    const std::string file = SettingsFilePath("{\"A\" : \"say \"hi\"\"}");
    ScriptedBackend bios;
    CommandLine cl = Command("setbios");
    cl.file = file;
    std::string out;
    EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 1);
    EXPECT_TRUE(HasFailureWord(out)) << out;
    EXPECT_TRUE(bios.applied.empty());
    unlink(file.c_str());
}

TEST(PelloraRun, UnreachableBiosFailsEverySubCommand)
{
    // Each of these needs the backend, so each prints only the backend's reason. For exportbios
    // the output names no file error, even though the export path lies in a missing directory.
    for (const char* command : {"getattr", "getbiosdetails", "check", "getcpu", "getpending", "restart", "exportbios"}) {
        ScriptedBackend bios;
        bios.reachable = false;
        CommandLine cl = Command(command);
        cl.attribute = "X";
        cl.file = "/nonexistent/dir/export.cfg";
        std::string out;
        EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 1) << command;
        EXPECT_EQ(out, "Failure: unreachable\n") << command;
    }
}

TEST(PelloraRun, DetailsNameTypeValuesAndPending)
{
    ScriptedBackend bios;
    CommandLine cl = Command("getbiosdetails");
    cl.attribute = "Policy";
    std::string out;
    EXPECT_EQ(PelloraRun::Execute(cl, bios, out), 0);
    // An empty pending value prints as (none).
    EXPECT_EQ(out, "Attribute Name : Policy\nType : Enumeration\nAllowed Values : A, B\n"
                   "Current Value : A\nPending Value : (none)\n");
}

}  // namespace

// What waits for the restart, as each kind of backend can tell it.
TEST(PelloraRun, PendingSaysWhatWaitsOrThatNothingDoes)
{
    struct Case {
        PendingState state;
        std::string out;
    };
    PendingState staged;
    staged.waiting = true;
    staged.settings = {{"PowerProfile", "MaxPerf", "Balanced"}, {"NicBoot2", "", "PXE"}};
    PendingState unnamed;
    unnamed.waiting = true;
    unnamed.knowsWhich = false;
    // A default state prints one sentence. Named settings print one Pending line each, with an
    // empty current left blank. Waiting without knowsWhich prints a sentence that names none.
    const Case cases[] = {
        {PendingState(), "No BIOS settings are pending\n"},
        {staged, "Pending : PowerProfile : current MaxPerf, pending Balanced\n"
                 "Pending : NicBoot2 : current , pending PXE\n"},
        {unnamed, "BIOS settings are pending: they take effect at the next restart (this interface does not say "
                  "which)\n"},
    };
    for (const auto& c : cases) {
        ScriptedBackend bios;
        bios.pending = c.state;
        std::string out;
        // Status is 0 whether or not anything waits.
        EXPECT_EQ(PelloraRun::Execute(Command("getpending"), bios, out), 0);
        EXPECT_EQ(out, c.out);
    }
}
