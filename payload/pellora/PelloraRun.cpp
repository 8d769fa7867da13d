/*
 * Turns one parsed command line into calls on a Backend and into printed text. Execute matches the
 * sub-command name and hands off to a helper, which appends lines to `out` and returns the exit
 * status. Failures mostly go through Fail, which adds the failure line and yields 1; an unknown
 * name yields 2. The settings-file commands load the file before asking the BMC anything, and
 * answers for programs are single lines of compact JSON behind fixed prefixes. Text from the BMC
 * passes through OneLine or PrintableText so that each printed record stays on one line.
 */
#include "PelloraRun.h"

#include <ctime>
#include <map>

#include "AnswerLines.h"
#include "BiosExport.h"
#include "JsonQuote.h"
#include "PrintableText.h"
#include "SettingCheck.h"
#include "SettingsFile.h"

namespace {

// Returns 1 so that every caller can end with `return Fail(...)` and pass the exit status straight
// through.
int Fail(std::string& out, const std::string& why)
{
    // The reason may quote the BMC (its messages, its links): it is for
    // people, so it is shown printable wherever it goes.
    out += kFailureLine + PrintableText(why) + "\n";
    return 1;
}

// Prints the four-field listing of one attribute. An empty allowed-values text is shown as "not
// published", and an empty pending value as "(none)".
int Details(const CommandLine& cl, Backend& backend, std::string& out)
{
    Attribute a;
    std::string error;
    if (!backend.Details(cl.attribute, a, error)) {
        return Fail(out, error);
    }
    out += "Attribute Name : " + PelloraRun::OneLine(a.name) + "\n";
    out += "Type : " + a.type + "\n";
    const std::string allowed = AllowedText(a);
    out += "Allowed Values : " + (allowed.empty() ? std::string("not published") : PelloraRun::OneLine(allowed)) + "\n";
    out += "Current Value : " + PelloraRun::OneLine(a.current) + "\n";
    out += "Pending Value : " + (a.pending.empty() ? std::string("(none)") : PelloraRun::OneLine(a.pending)) + "\n";
    return 0;
}

// The apply's answer per attribute, for programs: the names written, the
// names refused with the reason, and a reason that concerns the whole call.
std::string OutcomeLine(const ApplyResult& result)
{
    // Each name is JSON-quoted and comma-separated. An ApplyResult with nothing in it gives empty
    // "applied" and "refused" arrays and a quoted empty "error".
    std::string applied;
    for (const auto& name : result.applied) {
        applied += (applied.empty() ? "" : ",") + JsonQuoted(name);
    }
    std::string refused;
    for (const auto& f : result.failed) {
        refused += (refused.empty() ? "" : ",") + std::string("{") + JsonQuoted("name") + ":" + JsonQuoted(f.first) +
                   "," + JsonQuoted("reason") + ":" + JsonQuoted(PelloraRun::OneLine(f.second)) + "}";
    }
    return kOutcomeAnswer + ("{" + JsonQuoted("applied") + ":[" + applied + "]," + JsonQuoted("refused") + ":[" +
                             refused + "]," + JsonQuoted("error") + ":" +
                             JsonQuoted(PelloraRun::OneLine(result.error)) + "}\n");
}

// The settings file is loaded before the backend is called, so a file that cannot be read fails
// without any BMC traffic.
int Apply(const CommandLine& cl, Backend& backend, std::string& out)
{
    std::vector<Setting> settings;
    std::string error;
    if (!SettingsFile::Load(cl.file, settings, error)) {
        return Fail(out, error);
    }
    // An empty file still prints an outcome line, so a parser reading the output finds one
    // whenever the file loaded.
    if (settings.empty()) {
        out += "Nothing to apply: the settings file names no attribute\n";
        out += OutcomeLine(ApplyResult());
        return 0;
    }
    ApplyResult result = backend.Apply(settings);
    out += OutcomeLine(result);
    if (result.Ok()) {
        const size_t n = result.applied.size();
        // The plural follows the count: 1 gives "1 BIOS setting", 3 gives "3 BIOS settings".
        out += "Applied " + std::to_string(n) + " BIOS setting" + (n == 1 ? "" : "s") +
               "; they take effect at the next reboot\n";
        return 0;
    }
    // Each refused name is printed with its reason before the closing failure line, and the status
    // is 1.
    for (const auto& f : result.failed) {
        out += PelloraRun::OneLine(f.first) + " : Failed (" + PelloraRun::OneLine(f.second) + ")\n";
    }
    // When the backend gave no reason for the whole call, a generic one is printed instead.
    return Fail(out, result.error.empty() ? "no BIOS setting was changed" : result.error);
}

// Judges every setting of the file against what the BIOS publishes, and
// writes nothing: one "Check : <json>" line per setting.
int CheckSettings(const CommandLine& cl, Backend& backend, std::string& out)
{
    std::vector<Setting> settings;
    std::string error;
    if (!SettingsFile::Load(cl.file, settings, error)) {
        return Fail(out, error);
    }
    // The names are gathered so that the backend can describe them all in a single call.
    std::vector<std::string> names;
    for (const auto& s : settings) {
        names.push_back(s.first);
    }
    std::map<std::string, Attribute> described;
    // For an empty file Describe is skipped, but the pending state below is still reported.
    if (!settings.empty() && !backend.Describe(names, described, error)) {
        return Fail(out, error);
    }
    for (const auto& s : settings) {
        const auto found = described.find(s.first);
        // A name the backend did not describe gets a null pointer, which leaves the verdict for
        // that name to CheckSetting.
        const SettingCheck check = CheckSetting(s.first, s.second, found == described.end() ? nullptr : &found->second);
        out += kCheckAnswer + SettingCheckJson(check) + "\n";
    }
    // What already waits for the next restart would go into force with
    // these settings: the caller decides whether it may.
    PendingState state;
    if (!backend.Pending(state, error)) {
        return Fail(out, error);
    }
    out += kStagedAnswer + StagedJson(state) + "\n";
    return 0;
}

// Sets what is staged back to the values in force, but what the file asks
// for: one "Set back : ..." line per setting.
int DiscardStaged(const CommandLine& cl, Backend& backend, std::string& out)
{
    std::vector<Setting> keep;
    std::string error;
    if (!SettingsFile::Load(cl.file, keep, error)) {
        return Fail(out, error);
    }
    std::vector<PendingState::Change> setBack;
    // The lines for setBack are printed before `done` is tested, so whatever the backend left in
    // the list on failure still appears ahead of the failure line.
    const bool done = backend.DiscardStaged(keep, setBack, error);
    for (const auto& c : setBack) {
        out += "Set back : " + PelloraRun::OneLine(c.name) + " : staged " + PelloraRun::OneLine(c.pending) +
               ", in force " + PelloraRun::OneLine(c.current) + "\n";
    }
    if (!done) {
        return Fail(out, error);
    }
    out += "Staged settings set back: " + std::to_string(setBack.size()) + "\n";
    return 0;
}

}  // namespace

// Entries are joined with commas, and an empty list gives "settings":[]. Both flags are written as
// JSON true or false.
std::string StagedJson(const PendingState& state)
{
    std::string settings;
    for (const auto& c : state.settings) {
        settings += (settings.empty() ? "{" : ",{") + JsonQuoted("name") + ":" + JsonQuoted(c.name) + "," +
                    JsonQuoted("current") + ":" + JsonQuoted(c.current) + "," + JsonQuoted("staged") + ":" +
                    JsonQuoted(c.pending) + "}";
    }
    return "{" + JsonQuoted("which") + ":" + (state.knowsWhich ? "true" : "false") + "," + JsonQuoted("waiting") +
           ":" + (state.waiting ? "true" : "false") + "," + JsonQuoted("settings") + ":[" + settings + "]}";
}

namespace {

// Builds the local time with its UTC offset for the export header. If the conversion or the
// formatting fails, fixed wording is used instead.
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char text[64] = {};
    if (localtime_r(&now, &local) == nullptr || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
        return "at an unknown time";
    }
    return text;
}

int Export(const CommandLine& cl, Backend& backend, std::string& out)
{
    std::vector<Setting> attrs;
    BiosIdentity who;
    std::string error;
    // The short-circuit means Identity is asked only after List succeeded, and both share `error`.
    if (!backend.List(attrs, error) || !backend.Identity(who, error)) {
        return Fail(out, error);
    }
    std::vector<std::string> left;
    const std::string text = BiosExport::Text(who, Now(), attrs, left);
    if (!BiosExport::Write(cl.file, text, error)) {
        return Fail(out, error);
    }
    // The count is what was listed minus what was left out. For example, 120 listed with 3 left
    // gives "Exported 117".
    out += "Exported " + std::to_string(attrs.size() - left.size()) + " BIOS attributes to " + cl.file + "\n";
    for (const auto& name : left) {
        // Looks up the listed value of a left-out name by linear search. The first match wins, and
        // an empty value is used if the name is not found.
        const std::string value = [&]() {
            for (const auto& a : attrs) {
                if (a.first == name) {
                    return a.second;
                }
            }
            return std::string();
        }();
        out += "Not exported : " + PrintableText(name) + " (" + BiosExport::WhyNotCarried(name, value) + ")\n";
    }
    return 0;
}

// There are three outcomes: nothing waits, something waits but the backend cannot say what, or one
// line per known pending setting.
int ShowPending(Backend& backend, std::string& out)
{
    PendingState state;
    std::string error;
    if (!backend.Pending(state, error)) {
        return Fail(out, error);
    }
    if (!state.waiting) {
        out += "No BIOS settings are pending\n";
        return 0;
    }
    if (!state.knowsWhich) {
        out += "BIOS settings are pending: they take effect at the next restart (this interface does not say which)\n";
        return 0;
    }
    for (const auto& c : state.settings) {
        out += "Pending : " + PelloraRun::OneLine(c.name) + " : current " + PelloraRun::OneLine(c.current) +
               ", pending " + PelloraRun::OneLine(c.pending) + "\n";
    }
    return 0;
}

}  // namespace

// Replaces each CR and each LF with one space, so the length is unchanged. For example, "a\r\nb"
// becomes "a  b", with two spaces.
std::string PelloraRun::OneLine(const std::string& text)
{
    std::string line = text;
    for (auto& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

// Compares the sub-command against each fixed name in turn. Report names are checked last through
// IsReport, and any other name falls through to exit status 2.
int PelloraRun::Execute(const CommandLine& cl, Backend& backend, std::string& out)
{
    std::string error;
    if (cl.command == "getattr") {
        std::vector<Setting> attrs;
        if (!backend.List(attrs, error)) {
            return Fail(out, error);
        }
        for (const auto& a : attrs) {
            out += OneLine(a.first) + " : " + OneLine(a.second) + "\n";
        }
        return 0;
    }
    if (cl.command == "getbiosdetails") {
        return Details(cl, backend, out);
    }
    if (cl.command == "setbios") {
        return Apply(cl, backend, out);
    }
    if (cl.command == "checkbios") {
        return CheckSettings(cl, backend, out);
    }
    if (cl.command == "exportbios") {
        return Export(cl, backend, out);
    }
    if (cl.command == "getpending") {
        return ShowPending(backend, out);
    }
    if (cl.command == "discardstaged") {
        return DiscardStaged(cl, backend, out);
    }
    if (cl.command == "getbmckey") {
        std::string pin;
        if (!backend.PresentedKey(pin, error)) {
            return Fail(out, error);
        }
        out += "BMC key : " + pin + "\n";
        return 0;
    }
    if (cl.command == "restart") {
        std::string done;
        if (!backend.Restart(done, error)) {
            return Fail(out, error);
        }
        out += "Restart : " + done + "\n";
        return 0;
    }
    if (cl.command == "check") {
        std::string description;
        if (!backend.Check(description, error)) {
            return Fail(out, error);
        }
        out += "BIOS interface : " + description + "\n";
        return 0;
    }
    if (CommandLine::IsReport(cl.command)) {
        std::string text;
        if (!backend.Report(cl.command, text, error)) {
            return Fail(out, error);
        }
        out += text;
        return 0;
    }
    // This line is written directly rather than through Fail, so the status is 2 (a bad command
    // line) instead of 1.
    out += kFailureLine + ("unknown sub-command '" + PrintableText(cl.command) + "'\n");
    return 2;
}
