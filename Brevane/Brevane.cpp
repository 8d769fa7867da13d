/*
 * Drives an external BIOS tool as a child process. It reads the BIOS listing, compares a requested
 * set of settings with it, has the tool check the request, and applies, previews or discards
 * staged settings. The constructor can read the getattr listing into m_biosInfo. SetTypeParam and
 * SetOneParam turn a cfg file into queued settings and preview rows. CheckQueued asks checkbios to
 * judge and prune the queue and records what is already staged. PelloraSetJsonFile writes the
 * queue as JSON and runs setbios, and ShowShortfall reports what was not applied. Every tool call
 * goes through RunTool, which adds the deadline, trust words and password descriptor, and answers
 * all later calls from the stored failure once a BMC bound is hit.
 */
#include "Brevane.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "AnswerLines.h"
#include "BmcBoundStatus.h"
#include "BmcPin.h"
#include "ColonValue.h"
#include "ConfigFileTrust.h"
#include "HwReportJson.h"
#include "Logger.h"
#include "PasswordPipe.h"
#include "PrintableText.h"
#include "ReportFile.h"
#include "SettingsJson.h"
#include "Text.h"
#include "ToolAnswers.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

// The reports GetHardWareInfo saves, one file each, in this order; a failure in any one stops the
// rest.
const char* const kReportSubCommands[] = {
    "getbios", "getcpu", "getmemory", "getsyseth", "getpdisk", "getraid", "getpsu",
};

// The name that stands for the per-socket group of attributes in SetOneParam.
std::string GroupName()
{
    return OBFUSCATED("PowerLevelOfSocket");
}

// What the tool said went wrong: its "Failure: ..." line, else its last
// line, else its status.
std::string FailureOf(const RunResult& result)
{
    const std::string marker = kFailureLine;
    std::string last;
    size_t start = 0;
    // The test is <= so a final line without a newline is still examined. For output a, newline, b
    // the lines are a then b, and start then passes the size and ends the loop.
    while (start <= result.output.size()) {
        size_t end = result.output.find('\n', start);
        if (end == std::string::npos) {
            end = result.output.size();
        }
        std::string line = result.output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The first line holding the failure marker wins, and only the text after the marker is
        // returned.
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
            return PrintableText(line.substr(at + marker.size()));
        }
        // Lines of only spaces do not count as the last line. For output done, then a line of two
        // spaces, the result is done.
        if (line.find_first_not_of(' ') != std::string::npos) {
            last = line;
        }
        start = end + 1;
    }
    // The status text is used only when the output has no non-blank line at all.
    return last.empty() ? "the tool ended with status " + std::to_string(result.status) : PrintableText(last);
}

// Shown printable: a name or value from the BMC or from a file.
const char* Shown(const std::string& text, std::string& keep)
{
    keep = PrintableText(text);
    return keep.c_str();
}

}  // namespace

Brevane::Brevane(std::string toolPath, std::vector<std::string> toolOption, std::string password, int bmcDeadline,
                 std::vector<std::string> trustWords, bool readListing)
    : m_hasParamToSet(false),
      m_toolPath(toolPath),
      m_toolOption(toolOption),
      m_processorCount(0),
      m_str(new String()),
      m_lop(new LinuxOperate("")),
      m_fop(new FileOperate()),
      m_password(password),
      m_bmcDeadline(bmcDeadline),
      m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(bmcDeadline)),
      m_trustWords(trustWords)
{
    m_processorCount = m_lop->GetProcessorCount();
    // Without the listing m_biosInfo stays empty, and SetOneParam would then find every attribute
    // unsupported.
    if (!readListing) {
        return;
    }
    std::vector<std::string> words = m_toolOption;
    words.push_back(OBFUSCATED("getattr"));
    const auto listing = RunTool(words);
    // A listing the tool could not read is no listing: its failure text
    // must not be taken for attributes, nor an empty one for a BIOS that
    // lacks them.
    if (listing.status == 0) {
        m_biosInfo = listing.output;
    } else {
        m_listingError = FailureOf(listing);
    }
}

Brevane::~Brevane() = default;

RunResult Brevane::RunTool(std::vector<std::string> words)
{
    // A BMC that passed a bound once is not asked again in this run.
    if (!m_bmcLimit.empty()) {
        return {kFailureLine + m_bmcLimit, m_bmcLimitStatus};
    }
    if (m_bmcDeadline > 0) {
        // The remaining time is rounded up to whole seconds for the tool: 1500 ms left passes 2, 1
        // ms passes 1, and 0 or less ends the run here.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_bmcLimitStatus = kDeadlineStatus;
            m_bmcLimit = "the run's deadline of " + std::to_string(m_bmcDeadline) + " s passed";
            return {kFailureLine + m_bmcLimit, m_bmcLimitStatus};
        }
        words.push_back("--deadline");
        words.push_back(std::to_string((left.count() + 999) / 1000));
    }
    // Trust words follow the subcommand's own words on every call, the listing included.
    words.insert(words.end(), m_trustWords.begin(), m_trustWords.end());
    // The tool always starts with an empty environment: nothing of the
    // caller's shell (proxies, library paths) changes what it does.
    RunResult result;
    if (m_password.empty()) {
        result = m_lop->Execute(m_toolPath, words, "");
    } else {
        std::string error;
        // The password reaches the tool through a descriptor, not on its command line. Only the
        // descriptor's number is passed, and the descriptor is closed here once the tool returns.
        const int fd = PasswordPipe(m_password, error);
        if (fd < 0) {
            // The pipe's error is returned behind the failure marker with status 1, so FailureOf
            // finds it like any tool failure.
            return {kFailureLine + error, 1};
        }
        words.push_back("--password-fd");
        words.push_back(std::to_string(fd));
        result = m_lop->Execute(m_toolPath, words, "");
        ::close(fd);
    }
    // Only through a BMC do these statuses mean a bound was passed.
    if ((!m_password.empty() || m_bmcDeadline > 0) && IsBmcBoundStatus(result.status)) {
        m_bmcLimitStatus = result.status;
        m_bmcLimit = FailureOf(result);
    }
    return result;
}

bool Brevane::GetHardWareInfo(std::string dir)
{
    std::vector<std::pair<std::string, std::string>> reports;
    for (const char* subCommand : kReportSubCommands) {
        log.LogShow(INFO, "%s...", subCommand);
        // Each report goes to dir/subcommand_info.txt, e.g. dir/getcpu_info.txt.
        const std::string reportFile = dir + "/" + subCommand + "_info.txt";
        // The connection options go along, so with -H/-U/-P the reports
        // describe the server behind the BMC the user named.
        std::vector<std::string> words = m_toolOption;
        words.push_back(subCommand);
        const auto result = RunTool(words);
        if (result.status != 0) {
            log.LogShow(ERROR, "%s failed, %s not saved: %s", subCommand, reportFile.c_str(),
                        FailureOf(result).c_str());
            return false;
        }
        // A non-empty report gets a trailing newline; an empty one is saved as an empty file.
        if (!SaveReportFile(reportFile, result.output.empty() ? "" : result.output + "\n")) {
            return false;
        }
        log.LogShow(INFO, "save to file: %s", reportFile.c_str());
        reports.emplace_back(subCommand, result.output);
    }
    // The same facts as data, for programs that compare servers.
    const std::string dataFile = dir + "/hw_report.json";
    // The JSON is written only after every report succeeded, from the outputs collected in order.
    if (!SaveReportFile(dataFile, HwReportJson(reports))) {
        return false;
    }
    log.LogShow(INFO, "save to file: %s", dataFile.c_str());
    return true;
}

std::pair<std::string, std::string> Brevane::ParseListingLine(std::string line)
{
    std::vector<std::string> pieces;
    // The line is split on every colon and the value is normally only the second piece, so A : b :
    // c gives b.
    m_str->StringSplit(line, ':', pieces);
    const std::string name = pieces.empty() ? "" : m_str->RemoveSpaceBothEnd(pieces[0]);
    std::string value;
    // For the attribute named by ColonValueName the value is everything after the first colon,
    // colons included.
    if (name == ColonValueName()) {
        const size_t colon = line.find(':');
        value = colon == std::string::npos ? "" : line.substr(colon + 1);
    } else if (pieces.size() > 1) {
        value = pieces[1];
    }
    return {name, m_str->RemoveSpaceBothEnd(value)};
}

std::string Brevane::FindAttributeLine(std::string attr)
{
    // The name must match whole: a request for an attribute that is part of
    // a longer name, or that appears in another attribute's value, must not
    // be judged by that other line.
    for (const auto& line : m_str->GetMultiLineKeywordAll(m_biosInfo, {attr}, {""})) {
        if (ParseListingLine(line).first == attr) {
            return line;
        }
    }
    return "";
}

void Brevane::Queue(std::string name, std::string value)
{
    // Settings queue in request order, and a name requested twice is queued twice.
    m_paramVec.emplace_back(name, value);
    m_hasParamToSet = true;
}

void Brevane::NotSupported(std::string attr, std::string value)
{
    std::string a;
    log.LogShow(WARN, "%s is not support on current BIOS version", Shown(attr, a));
    m_unsupported.push_back(attr);
    // The row records the request with no current value, so ShowPreview prints a dash for it.
    m_preview.push_back({attr, "", value, "not supported"});
}

void Brevane::SetOutcome(std::string name, std::string outcome)
{
    // Only rows still marked changed are relabelled, so a later outcome never overrides not
    // supported or already set.
    for (auto& p : m_preview) {
        if (p.name == name && p.outcome == "changed") {
            p.outcome = outcome;
        }
    }
}

void Brevane::SetRequested(std::string name, std::string value)
{
    for (auto& p : m_preview) {
        if (p.name == name && p.outcome == "changed") {
            p.requested = value;
        }
    }
}

void Brevane::ShowDeferredCheck(std::string name, bool equal)
{
    // Only the first entry for the name is shown and erased, and the return right after the erase
    // keeps the iterator use valid.
    for (auto c = m_caseOnly.begin(); c != m_caseOnly.end(); ++c) {
        if (c->first == name) {
            std::string a, b;
            log.LogShow(equal ? INFO : WARN, "Check %s's value: %s", Shown(c->first, a), Shown(c->second, b));
            m_caseOnly.erase(c);
            return;
        }
    }
}

bool Brevane::SetOneParam(std::string attr, std::string value)
{
    bool queued = false;
    std::string a, b;  // printable copies for the log lines
    if (attr == GroupName()) {
        // The group name stands for one attribute per socket; each takes
        // the requested level.
        bool found = false;
        // The group is matched by substring: every listing line whose name contains it counts as
        // one socket and is judged on its own.
        for (const auto& line : m_str->GetMultiLineKeywordAll(m_biosInfo, {attr}, {""})) {
            const auto current = ParseListingLine(line);
            if (current.first.find(attr) == std::string::npos) {
                continue;
            }
            found = true;
            // The current value is judged by containing the requested text, so a request of 2
            // against a current LEVEL-2 is already set. The queued value is always LEVEL- plus the
            // request.
            if (current.second.find(value) == std::string::npos) {
                log.LogShow(WARN, "Check %s's value: %s", Shown(current.first, a), Shown(current.second, b));
                Queue(current.first, "LEVEL-" + value);
                m_preview.push_back({current.first, current.second, "LEVEL-" + value, "changed"});
                queued = true;
            } else {
                log.LogShow(INFO, "Check %s's value: %s", Shown(current.first, a), Shown(current.second, b));
                m_preview.push_back({current.first, current.second, "LEVEL-" + value, "already set"});
            }
        }
        // A BIOS without any per-socket attribute lacks the whole group:
        // the request's line is not silently dropped.
        if (!found) {
            NotSupported(attr, "LEVEL-" + value);
        }
        return queued;
    }
    // An empty current value counts as not supported, whether the attribute is absent or listed
    // with nothing after the colon.
    const std::string current = ParseListingLine(FindAttributeLine(attr)).second;
    if (current.empty()) {
        NotSupported(attr, value);
    } else if (current != value && strcasecmp(current.c_str(), value.c_str()) == 0) {
        // Only the case differs: whether that is a change depends on how the
        // BIOS spells its values, which the check tells; the check line
        // waits for it.
        m_preview.push_back({attr, current, value, "changed"});
        m_caseOnly.emplace_back(attr, current);
        Queue(attr, value);
        queued = true;
    } else if (current == value) {
        log.LogShow(INFO, "Check %s's value: %s", Shown(attr, a), Shown(current, b));
        m_preview.push_back({attr, current, value, "already set"});
    } else {
        log.LogShow(WARN, "Check %s's value: %s", Shown(attr, a), Shown(current, b));
        m_preview.push_back({attr, current, value, "changed"});
        Queue(attr, value);
        queued = true;
    }
    return queued;
}

std::string Brevane::ScenarioValue(std::string value)
{
    // Only the text between the first and second # is used, trimmed: Auto # Enabled # x gives
    // Enabled. With one # the value is everything after it; with none it is used as it is.
    const size_t first = value.find('#');
    if (first == std::string::npos) {
        return value;
    }
    const size_t second = value.find('#', first + 1);
    const std::string picked =
        second == std::string::npos ? value.substr(first + 1) : value.substr(first + 1, second - first - 1);
    return String().RemoveSpaceBothEnd(picked);
}

int Brevane::SetTypeParam(std::string cfgPath)
{
    const std::string name = m_str->GetSplitSubStrWithMultiSplit(cfgPath, -2, {'/', '.'});
    log.LogShow(INFO, "Doing %s BIOS performance settings...", name.c_str());
    log.LogShow(INFO, "Open cfg file: %s", cfgPath.c_str());
    // Root applies what the file says: it is read through the descriptor
    // that was checked, so it cannot be swapped between check and read.
    std::string why;
    ConfigFileTrust trusted(cfgPath);
    if (!trusted.Usable(why)) {
        log.LogShow(ERROR, "refusing cfg file %s: %s", cfgPath.c_str(), why.c_str());
        return 1;
    }
    const auto read = m_fop->ReadFilePairStr(trusted.ReadPath(), "#", ColonValueName());
    if (!read) {
        return 1;
    }
    const auto& settings = *read;
    // Every setting is listed before any is judged, so the log shows the whole file even when
    // judging warns.
    for (const auto& setting : settings) {
        std::string a, b;
        log.LogShow(NONE, "    %-20s  :  %-20s", Shown(setting.first, a), Shown(setting.second, b));
    }
    for (const auto& setting : settings) {
        // Settings are judged in file order. 0 is returned even when some are unsupported, since
        // the preview and the shortfall report those.
        SetOneParam(setting.first, ScenarioValue(setting.second));
    }
    return 0;
}

bool Brevane::CheckQueued(std::string jsonPath, bool evenIfEmpty)
{
    // evenIfEmpty asks the tool anyway, so the staged state is read even when the request changes
    // nothing.
    if (!m_hasParamToSet && !evenIfEmpty) {
        return true;
    }
    std::string failure;
    std::map<std::string, ValueCheck> checks;
    // After a write or tool failure every queued setting is still walked below, and each is then
    // marked unchecked with that failure as the reason.
    if (!m_fop->Write(jsonPath, SettingsJson(m_paramVec), WriteMode::Replace)) {
        failure = "the settings file could not be written";
    } else {
        std::vector<std::string> words = m_toolOption;
        words.push_back("checkbios");
        words.push_back("-f");
        words.push_back(jsonPath);
        const auto result = RunTool(words);
        if (result.status != 0) {
            failure = FailureOf(result);
        }
        // Answers are read even when the status is non-zero. A later answer for the same name
        // replaces an earlier one.
        for (const auto& check : CheckAnswers(result.output)) {
            checks[check.name] = check;
        }
        const StagedAnswer staged = StagedAnswerOf(result.output);
        m_staged.clear();
        for (const auto& setting : staged.settings) {
            m_staged.push_back({setting.name, setting.current, setting.staged});
        }
        // Something is waiting but the answer does not say which.
        m_stagedUnnamed = staged.waiting && !staged.which;
    }
    bool refused = false;
    std::vector<std::pair<std::string, std::string>> keep;
    for (auto setting : m_paramVec) {
        const auto check = checks.find(setting.first);
        const std::string outcome = check == checks.end() ? "" : check->second.outcome;
        const std::string published = check == checks.end() ? "" : check->second.published;
        // The BIOS's own spelling replaces the request only when the tool allowed the value or
        // already has it pending.
        if (!published.empty() && published != setting.second && (outcome == "allowed" || outcome == "pending")) {
            // Sent, and compared, as the BIOS spells it.
            std::string a, b, c;
            log.LogShow(INFO, "%s: '%s' taken as '%s'", Shown(setting.first, a), Shown(setting.second, b),
                        Shown(published, c));
            setting.second = published;
            SetRequested(setting.first, published);
            const auto caseOnly = std::find_if(m_caseOnly.begin(), m_caseOnly.end(),
                                               [&setting](const std::pair<std::string, std::string>& entry) {
                                                   return entry.first == setting.first;
                                               });
            // A case-only difference whose BIOS spelling equals the value in force is no change at
            // all, so it leaves the queue.
            if (caseOnly != m_caseOnly.end() && caseOnly->second == published) {
                ShowDeferredCheck(setting.first, true);
                SetOutcome(setting.first, "already set");
                continue;
            }
        }
        // Any case-only check line still waiting is shown now as a warning, since the value does
        // change.
        ShowDeferredCheck(setting.first, false);
        if (outcome == "pending") {
            // Sending it again would change nothing at the next restart.
            std::string a, b;
            log.LogShow(INFO, "%s is already pending for the next restart: %s", Shown(setting.first, a),
                        Shown(setting.second, b));
            SetOutcome(setting.first, "already pending");
            continue;
        }
        // Every setting reaching here stays queued, refused and unchecked ones included; a refusal
        // is carried by the return value.
        keep.push_back(setting);
        if (outcome == "allowed") {
            continue;
        }
        if (outcome == "not allowed") {
            std::string a, b, c;
            log.LogShow(ERROR, "refusing the request, nothing is applied: %s cannot take %s (allowed: %s)",
                        Shown(setting.first, a), Shown(setting.second, b), Shown(check->second.allowed, c));
            SetOutcome(setting.first, "not allowed");
            refused = true;
            continue;
        }
        if (outcome == "ambiguous") {
            // Which of the two the BIOS would take is anybody's guess.
            std::string a, b, c;
            log.LogShow(ERROR, "refusing the request, nothing is applied: %s cannot take %s: %s",
                        Shown(setting.first, a), Shown(setting.second, b), Shown(check->second.reason, c));
            SetOutcome(setting.first, "not allowed");
            refused = true;
            continue;
        }
        // With no answer for the setting, the reason is the tool's failure if there was one, else
        // a note that it was not judged.
        std::string why = check == checks.end() ? (failure.empty() ? "the tool did not judge it" : failure)
                                                : check->second.reason;
        std::string a, b, c;
        log.LogShow(WARN, "the value %s of %s could not be checked: %s", Shown(setting.second, a),
                    Shown(setting.first, b), Shown(why, c));
        // Every preview row of this name becomes unchecked, and a row once unchecked stays so.
        for (auto& p : m_preview) {
            p.checked = p.checked && p.name != setting.first;
        }
    }
    // The queue keeps the BIOS spellings, and settings already set or pending are dropped from it.
    m_paramVec = keep;
    m_hasParamToSet = !m_paramVec.empty();
    // False when any setting was not allowed or ambiguous; the caller then applies nothing.
    return !refused;
}

bool Brevane::PelloraSetJsonFile(std::string jsonPath)
{
    log.LogShow(INFO, "%s", OBFUSCATED("Applying the BIOS settings below:").c_str());
    // With an empty queue the heading is logged and the call succeeds without running the tool.
    if (!m_hasParamToSet) {
        return true;
    }
    for (const auto& setting : m_paramVec) {
        std::string a, b;
        log.LogShow(NONE, "    %-20s  :  %-20s", Shown(setting.first, a), Shown(setting.second, b));
    }
    if (!m_fop->Write(jsonPath, SettingsJson(m_paramVec), WriteMode::Replace)) {
        m_applyError = "the settings file could not be written";
        return false;
    }
    std::vector<std::string> words = m_toolOption;
    words.push_back(OBFUSCATED("setbios"));
    words.push_back("-f");
    words.push_back(jsonPath);
    const auto result = RunTool(words);
    const ApplyJudgement judgement = JudgeApply(result.output, result.status);
    const bool failed = !judgement.succeeded;
    m_applied.clear();
    m_refused.clear();
    // answered means the tool listed per attribute what it wrote and what it refused, and those
    // lists replace the all-or-nothing reading.
    if (judgement.answered) {
        // The tool says per attribute what it wrote.
        m_applied = judgement.answer.applied;
        m_refused = judgement.answer.refused;
        m_applyError = judgement.answer.error;
    } else if (!failed) {
        // A tool that gives no answer per attribute applies all or nothing.
        for (const auto& setting : m_paramVec) {
            m_applied.push_back(setting.first);
        }
    } else {
        m_applyError = FailureOf(result);
    }
    // A failure with no other explanation still gets the tool's failure text, so ShowShortfall has
    // a reason to show.
    if (failed && m_applied.empty() && m_refused.empty() && m_applyError.empty()) {
        m_applyError = FailureOf(result);
    }
    // Success needs a good judgement and as many applied names as queued settings. For example, 3
    // queued with 2 applied returns false even without a failure.
    if (!failed && m_applied.size() == m_paramVec.size()) {
        log.LogShow(INFO, "%s", OBFUSCATED("BIOS settings are applied.").c_str());
        log.LogShow(INFO, "%s", OBFUSCATED("Restart the server to make the settings work.").c_str());
        return true;
    }
    // The raw output is printed only when nothing was applied; a partial apply is left to
    // ShowShortfall.
    if (!m_applyError.empty() && m_applied.empty()) {
        log.LogShow(ERROR, "%s", OBFUSCATED("Applying BIOS settings failed, details:").c_str());
        log.LogShow(NONE, "%s", PrintableLines(result.output).c_str());
    }
    return false;
}

size_t Brevane::Applied() const
{
    size_t applied = 0;
    // Counts queued settings whose name the tool reported as applied; names applied but never
    // queued do not count.
    for (const auto& setting : m_paramVec) {
        applied += std::find(m_applied.begin(), m_applied.end(), setting.first) != m_applied.end() ? 1 : 0;
    }
    return applied;
}

void Brevane::ShowShortfall()
{
    std::string unsupported;
    for (const auto& name : m_unsupported) {
        unsupported += (unsupported.empty() ? "" : ", ") + name;
    }
    std::string why = unsupported.empty() ? "" : "not supported on current BIOS version: " + unsupported;
    for (const auto& setting : m_paramVec) {
        if (std::find(m_applied.begin(), m_applied.end(), setting.first) != m_applied.end()) {
            continue;
        }
        // The last refusal listed for the name wins over the general error.
        std::string reason = m_applyError.empty() ? "the tool did not apply it" : m_applyError;
        for (const auto& r : m_refused) {
            if (r.first == setting.first) {
                reason = "refused: " + r.second;
            }
        }
        why += (why.empty() ? "" : "; ") + setting.first + " " + reason;
    }
    // The whole reason text is made printable in one pass, since names and reasons come from the
    // tool.
    why = PrintableText(why);
    const size_t applied = Applied();
    if (applied == 0) {
        log.LogShow(ERROR, "0 of %zu settings applied: %s", Needed(), why.c_str());
    } else {
        log.LogShow(WARN, "%zu of %zu settings applied; not applied: %s", applied, Needed(), why.c_str());
    }
}

int Brevane::Pellora(std::vector<std::string> args)
{
    // Brevane's own -D (short form, with or without its argument attached,
    // or the long form) is ours, not the tool's.
    for (auto word = args.begin() + (args.empty() ? 0 : 1); word != args.end(); ++word) {
        if (*word == "-D" || *word == "--directly") {
            args.erase(word);
            break;
        }
        if (word->compare(0, 2, "-D") == 0) {
            *word = word->substr(2);
            break;
        }
    }
    // Everything else goes to the tool as given, through RunTool, so the deadline, trust and
    // password still apply.
    const auto result = RunTool(args);
    // The tool's output quotes the BMC: names and values reach the
    // terminal and the log printable, never as codes that would act.
    log.LogShow(NONE, "%s", PrintableLines(result.output).c_str());
    // The tool's status becomes the caller's result unchanged.
    return result.status;
}

void Brevane::ShowPreview(StagedChoice choice)
{
    size_t changes = 0;
    size_t cannot = 0;
    size_t refused = 0;
    log.LogShow(INFO, "Dry run: nothing is applied; what the request would do:");
    log.LogShow(NONE, "    %-24s  %-20s  %-20s  %s", "Attribute", "Current", "Requested", "Result");
    for (const auto& p : m_preview) {
        // A row whose value could not be checked keeps its outcome, with a note added.
        const std::string result = p.outcome + (p.checked ? "" : " (value not checked)");
        std::string a, b, c;
        log.LogShow(NONE, "    %-24s  %-20s  %-20s  %s", Shown(p.name, a),
                    p.current.empty() ? "-" : Shown(p.current, b), Shown(p.requested, c), result.c_str());
        // Only these three outcomes are counted; already set and already pending rows are shown
        // but count for nothing.
        changes += p.outcome == "changed" ? 1 : 0;
        cannot += p.outcome == "not supported" ? 1 : 0;
        refused += p.outcome == "not allowed" ? 1 : 0;
    }
    // What waits for the next restart without being asked for would go
    // into force with the request: it is part of the answer.
    const std::vector<Staged> staged = StagedNotAsked();
    if (!staged.empty()) {
        log.LogShow(NONE, "    %s:", "staged at the BMC, not asked for");
        log.LogShow(NONE, "    %-24s  %-20s  %s", "Attribute", "In force", "Staged");
        for (const auto& st : staged) {
            std::string a, b, c;
            log.LogShow(NONE, "    %-24s  %-20s  %s", Shown(st.name, a),
                        st.current.empty() ? "-" : Shown(st.current, b), Shown(st.staged, c));
        }
    } else if (m_stagedUnnamed) {
        log.LogShow(NONE, "    %s", "BIOS settings are already pending for the next restart (the in-band interface "
                                   "does not say which)");
    }
    // The clause that counts them, and what the apply would do about them.
    std::string clause;
    const bool inTheWay = StagedInTheWay();
    if (inTheWay) {
        const bool named = !staged.empty();
        // The apply would go ahead only with at least one change and no refusal; otherwise the
        // staged settings simply keep waiting.
        const bool applies = changes != 0 && refused == 0;
        // For example, two named staged settings with no choice and an apply that would go ahead
        // give the text 2 staged at the BMC not asked for, followed by the refusal note naming
        // both options.
        clause = ", " +
                 (named ? std::to_string(staged.size()) + " staged at the BMC not asked for"
                        : std::string("other BIOS settings pending")) +
                 (choice == StagedChoice::kWith ? " would take effect with them at the next restart"
                  : choice == StagedChoice::kDiscard
                      ? (named ? " would be set back first" : " cannot be set back in-band (it does not say which)")
                  : !applies ? " wait for the next restart"
                  : named    ? " (the apply would be refused: see --with-staged and --discard-staged)"
                             : " (the apply would be refused: see --with-staged)");
    }
    const char* plural = changes == 1 ? "" : "s";
    // A refusal outranks unsupported settings, which in turn outrank the no-change cases.
    if (refused != 0) {
        log.LogShow(INFO, "Dry run: the request would be refused%s; nothing was applied", clause.c_str());
    } else if (cannot != 0) {
        log.LogShow(INFO, "Dry run: %zu setting%s would change, %zu cannot be applied%s; nothing was applied", changes,
                    plural, cannot, clause.c_str());
    } else if (changes == 0 && !inTheWay) {
        log.LogShow(INFO, "Dry run: nothing would change");
    } else if (changes == 0) {
        log.LogShow(INFO, "Dry run: nothing the request asks for would change%s; nothing was applied", clause.c_str());
    } else {
        log.LogShow(INFO, "Dry run: %zu setting%s would change%s; nothing was applied", changes, plural,
                    clause.c_str());
    }
}

std::vector<Brevane::Staged> Brevane::StagedNotAsked() const
{
    std::vector<Staged> notAsked;
    // m_staged holds the answer of the last CheckQueued, so the result reflects that call.
    for (const auto& st : m_staged) {
        // Asked for: named with its staged value, or replaced by the value
        // the request writes.
        const bool named = std::any_of(m_preview.begin(), m_preview.end(), [&st](const Preview& p) {
            return p.name == st.name && p.requested == st.staged;
        });
        const bool replaced = std::any_of(m_paramVec.begin(), m_paramVec.end(),
                                          [&st](const std::pair<std::string, std::string>& setting) {
                                              return setting.first == st.name;
                                          });
        const bool asked = named || replaced;
        if (!asked) {
            notAsked.push_back(st);
        }
    }
    return notAsked;
}

void Brevane::RefuseStaged()
{
    std::string names;
    for (const auto& st : StagedNotAsked()) {
        names += (names.empty() ? "" : ", ") + st.name;
    }
    // An empty list here means the pending settings are unnamed, and the in-band message offers no
    // discard.
    if (!names.empty()) {
        log.LogShow(ERROR,
                    "refusing the request, nothing is applied: settings not asked for are staged at the BMC for the "
                    "next restart: %s (--with-staged applies on top of them, --discard-staged sets them back first)",
                    PrintableText(names).c_str());
    } else {
        log.LogShow(ERROR, "refusing the request, nothing is applied: BIOS settings are already pending for the next "
                           "restart and the in-band interface does not say which (--with-staged applies on top of "
                           "them)");
    }
}

bool Brevane::DiscardStaged(std::string jsonPath)
{
    // The request's own settings go along: what it asks for stays staged.
    std::vector<std::pair<std::string, std::string>> request;
    // The request goes along with the discard, rows already set or pending included, so they are
    // not set back; only unsupported rows are left out.
    for (const auto& p : m_preview) {
        if (p.outcome != "not supported") {
            request.emplace_back(p.name, p.requested);
        }
    }
    if (!m_fop->Write(jsonPath, SettingsJson(request), WriteMode::Replace)) {
        log.LogShow(ERROR, "the staged settings were not set back: the settings file could not be written; nothing is "
                           "applied");
        return false;
    }
    log.LogShow(INFO, "Setting the staged settings not asked for back to the values in force");
    std::vector<std::string> words = m_toolOption;
    words.push_back("discardstaged");
    words.push_back("-f");
    words.push_back(jsonPath);
    const auto result = RunTool(words);
    if (result.status != 0) {
        // Only the output before the failure line is echoed; the failure itself goes into the
        // error line.
        log.LogShow(NONE, "%s", PrintableLines(result.output.substr(0, result.output.find(kFailureLine))).c_str());
        log.LogShow(ERROR, "the staged settings were not set back: %s; nothing is applied", FailureOf(result).c_str());
        return false;
    }
    log.LogShow(NONE, "%s", PrintableLines(result.output).c_str());
    // Once set back, nothing counts as staged, so StagedNotAsked and the in-band note come out
    // empty afterwards.
    m_staged.clear();
    m_stagedUnnamed = false;
    return true;
}

void Brevane::ShowStagedAlsoApplied()
{
    std::string named;
    for (const auto& st : StagedNotAsked()) {
        named += (named.empty() ? "" : ", ") + st.name + " = " + st.staged;
    }
    if (!named.empty()) {
        log.LogShow(WARN, "the next restart also brings what was staged before this run: %s",
                    PrintableText(named).c_str());
    } else if (m_stagedUnnamed) {
        log.LogShow(WARN, "the next restart also brings the BIOS settings pending before this run (the in-band "
                          "interface does not say which)");
    }
}

bool Brevane::ShowBmcKey(std::string host, std::string pinsFile)
{
    std::vector<std::string> words = m_toolOption;
    words.push_back("getbmckey");
    const auto result = RunTool(words);
    const std::string marker = "BMC key : ";
    // The key is the rest of the line after the first marker. A marker on the last line without a
    // newline takes the rest of the output.
    const size_t at = result.output.find(marker);
    if (result.status != 0 || at == std::string::npos) {
        log.LogShow(ERROR, "cannot tell the key the BMC presents: %s", FailureOf(result).c_str());
        return false;
    }
    const std::string pin = result.output.substr(at + marker.size(), result.output.find('\n', at) - at - marker.size());
    // The text must have the pin's form before it is printed unfiltered below.
    if (!IsBmcPin(pin)) {
        std::string a;
        log.LogShow(ERROR, "cannot tell the key the BMC presents: the tool named no pin but '%s'", Shown(pin, a));
        return false;
    }
    // The host as given to -H: the pins file matches it exactly.
    std::string a;
    log.LogShow(INFO, "The BMC at %s presents the public key %s; no credentials were sent", Shown(host, a),
                pin.c_str());
    log.LogShow(INFO, "Once it is known to be this BMC's key, trust it with --bmc-pin=%s or this line in %s:",
                pin.c_str(), pinsFile.c_str());
    // a still holds the printable host from Shown above, so the printed line is exactly a
    // pins-file line: host, then pin.
    log.LogShow(NONE, "%s %s", a.c_str(), pin.c_str());
    return true;
}

bool Brevane::RunShown(std::vector<std::string> subCommand, const char* failure)
{
    std::vector<std::string> words = m_toolOption;
    words.insert(words.end(), subCommand.begin(), subCommand.end());
    const auto result = RunTool(words);
    // On failure only the failure text is logged, not the output.
    if (result.status != 0) {
        log.LogShow(ERROR, "%s: %s", failure, FailureOf(result).c_str());
        return false;
    }
    log.LogShow(NONE, "%s", PrintableLines(result.output).c_str());
    return true;
}

bool Brevane::ExportSettings(std::string path)
{
    log.LogShow(INFO, "Exporting the current BIOS attributes to %s", path.c_str());
    return RunShown({"exportbios", "-f", path}, "the BIOS attributes were not exported");
}

std::vector<std::pair<std::string, std::string>> Brevane::Attributes()
{
    std::vector<std::pair<std::string, std::string>> attributes;
    // The whole value, whatever colons it holds (an asset tag "rack 4: slot
    // 12"): what is in force is reported as it is, not as a request is
    // compared with it.
    for (const auto& line : Text::Split(m_biosInfo, '\n')) {
        // Lines without a colon or with an empty name are skipped. The value is everything after
        // the first colon, trimmed.
        const size_t colon = line.find(':');
        const std::string name = Text::Trim(line.substr(0, colon), " \t\r");
        if (colon != std::string::npos && !name.empty()) {
            attributes.emplace_back(name, Text::Trim(line.substr(colon + 1), " \t\r"));
        }
    }
    return attributes;
}

bool Brevane::ReadStaged(std::string jsonPath, StagedReading& staged, std::string& why)
{
    // Each call starts from an empty StagedReading, so any failure leaves answered false and
    // BiosMetrics writes no staged series.
    staged = StagedReading();
    if (!m_fop->Write(jsonPath, SettingsJson({}), WriteMode::Replace)) {
        why = "the settings file could not be written";
        return false;
    }
    std::vector<std::string> words = m_toolOption;
    words.insert(words.end(), {"checkbios", "-f", jsonPath});
    const auto result = RunTool(words);
    if (result.status != 0) {
        why = FailureOf(result);
        return false;
    }
    const StagedAnswer answer = StagedAnswerOf(result.output);
    staged.answered = answer.answered;
    // named copies the answer's which flag: true when the staged settings are listed by name.
    staged.named = answer.which;
    staged.waiting = answer.waiting;
    for (const auto& setting : answer.settings) {
        staged.settings.push_back({setting.name, setting.current, setting.staged});
    }
    return true;
}

bool Brevane::ReadFirmwareVersion(std::string& version, std::string& why)
{
    version.clear();
    std::vector<std::string> words = m_toolOption;
    words.push_back("getbios");
    const auto result = RunTool(words);
    if (result.status != 0) {
        why = FailureOf(result);
        return false;
    }
    // "BIOS Version : <version>" in the report's system section, locally
    // and through the BMC alike; the first one counts.
    for (const std::string& line : Text::Split(result.output, '\n')) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Text::Trim(line.substr(0, colon), " \t\r") == "BIOS Version") {
            version = Text::Trim(line.substr(colon + 1), " \t\r");
            return true;
        }
    }
    // No BIOS Version line is not a failure: version stays empty, and BiosMetrics then writes no
    // firmware series.
    return true;
}

bool Brevane::ShowPending()
{
    return RunShown({"getpending"}, "cannot tell what waits for the next restart");
}

bool Brevane::RequestRestart()
{
    log.LogShow(INFO, "Asking for a graceful restart so the settings take effect");
    return RunShown({"restart"}, "no restart was requested");
}
