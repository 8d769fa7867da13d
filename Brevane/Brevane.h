#ifndef BREVANE_BREVANE_H
#define BREVANE_BREVANE_H

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "String.h"

// Every BIOS action of the tool, carried out by running the unpacked Pellora
// launcher and reading its text output. The attribute listing is read once,
// at construction; settings whose value must change are queued and applied
// in one call at the end of the run.
//
// The connection options are kept as separate words (the tool's program
// name first, then -H/-U and their values in remote mode), so a BMC user
// holding spaces or quotes reaches the tool unchanged. The BMC password is
// never one of them: every call of the tool gets it on an inherited
// descriptor (see PasswordPipe.h).
class Brevane {
public:
    // With bmcDeadline (seconds, 0: none) every call of the tool gets the
    // time left of it, so the whole run ends by then however the BMC
    // answers. trustWords (the tool's --bmc-ca or --bmc-pin and its value)
    // go with every call, the -D path's included. Without readListing the
    // BIOS is not read at all (--bmc-key asks the BMC nothing else).
    Brevane(std::string toolPath, std::vector<std::string> toolOption, std::string password = "",
            int bmcDeadline = 0, std::vector<std::string> trustWords = {}, bool readListing = true);
    ~Brevane();

    // Saves one report file per report sub-command into dir; false at the
    // first report the tool could not make or that could not be saved
    // (one ERROR line says which and why).
    bool GetHardWareInfo(std::string dir);
    // Queues attr = value when the BIOS holds another value; true when
    // something was queued. An attribute the listing lacks is noted in
    // m_unsupported.
    bool SetOneParam(std::string attr, std::string value);
    // SetOneParam for every setting of a scenario file; 0, or 1 when the
    // file is refused because another user could have written it.
    int SetTypeParam(std::string cfgPath);
    // Has the tool judge the queued values against what the BIOS publishes
    // (through a settings file at jsonPath; nothing is applied): a value
    // already pending for the next restart leaves the queue, a value the
    // BIOS publishes no allowed values for is named as unchecked, a value
    // that matches a published one only without regard to case takes the
    // published spelling (and is already set when that is the value in
    // force). False when a value is outside the published ones, or matches
    // two of them but for case: the whole request is refused. It also
    // learns what is staged for the next restart (m_staged); with
    // evenIfEmpty it asks with nothing queued too.
    bool CheckQueued(std::string jsonPath, bool evenIfEmpty = false);
    // Writes the queued settings as JSON to jsonPath and has the tool apply
    // them; true when the tool applied every one. Which were applied, and
    // why the others were not, is kept in m_applied and m_refused.
    bool PelloraSetJsonFile(std::string jsonPath);
    // The settings the request needed to change: those queued and those
    // the BIOS lacks (already set or already pending ones need nothing).
    size_t Needed() const { return m_unsupported.size() + m_paramVec.size(); }
    // How many of the queued settings the tool says it applied.
    size_t Applied() const;
    // Prints the line that closes an apply in which not every needed
    // setting was applied: how many were, and why the others were not.
    void ShowShortfall();
    // Why the tool could not take the settings at all (it could not be
    // run, the BMC could not be reached); empty when it answered for each.
    std::string ApplyError() const { return m_applyError; }
    // Passes a user's words to the tool: Brevane's own argument vector with
    // the -D option taken out (its first word becomes the tool's name);
    // returns the tool's exit status.
    int Pellora(std::vector<std::string> args);
    // Why the attribute listing could not be read (the tool's own words);
    // empty when it was read.
    std::string ListingError() const { return m_listingError; }
    // Why the run had to stop asking the BMC: it passed one of the tool's
    // bounds (an answer too large, one too slow, the run's deadline).
    // Empty while none was passed; once one was, the tool is not run again.
    std::string BmcLimit() const { return m_bmcLimit; }

    // The value a scenario line requests: for x#y, y (the part between the
    // first and the second "#").
    static std::string ScenarioValue(std::string value);

    // Writes every current attribute to path as a scenario file that -F
    // reads back; true when the tool wrote it.
    bool ExportSettings(std::string path);
    // Shows what waits for the next restart; true when the tool could tell.
    bool ShowPending();
    // Asks the tool for a graceful restart of the machine.
    bool RequestRestart();
    // Shows the pin of the public key the BMC presents, asked for without
    // any credentials, and the line that records it in the pins file;
    // true when the tool could tell.
    bool ShowBmcKey(std::string host, std::string pinsFile);

    // What waits for the next restart, as the check found it: settings
    // staged at the BMC (named), or in-band only that something waits.
    struct Staged {
        std::string name;
        std::string current;
        std::string staged;
    };
    std::vector<Staged> m_staged;
    bool m_stagedUnnamed = false;
    // The staged settings the request does not ask for: it neither names
    // them with their staged value nor writes another value over them.
    std::vector<Staged> StagedNotAsked() const;
    // Something the request does not ask for would go into force with it.
    bool StagedInTheWay() const { return m_stagedUnnamed || !StagedNotAsked().empty(); }
    // The one line refusing an apply (or a restart) that would bring them.
    void RefuseStaged();
    // Sets the staged settings the request does not ask for back to the
    // values in force (the request's settings go to the tool in jsonPath,
    // so what it asks for stays); true when nothing else is staged after.
    bool DiscardStaged(std::string jsonPath);
    // The line that names what the next restart also brings.
    void ShowStagedAlsoApplied();
    // What a run does with what is staged and not asked for.
    enum class StagedChoice { kRefuse, kWith, kDiscard };

    // What the BIOS holds now, for a metrics file. The attributes in force,
    // (name, value) in the listing's order, as read at construction; the
    // value is all of the line after the name's colon.
    std::vector<std::pair<std::string, std::string>> Attributes();
    // What waits for the next restart, as the tool's check of an empty
    // settings file (written at jsonPath) says it: through a BMC each staged
    // setting, in-band only whether something waits. False, with the tool's
    // words in `why`, when the tool could not tell; `answered` false when it
    // ran but says nothing of it (a tool that does not).
    struct StagedReading {
        bool answered = false;
        bool named = true;
        bool waiting = false;
        std::vector<Staged> settings;
    };
    bool ReadStaged(std::string jsonPath, StagedReading& staged, std::string& why);
    // The BIOS (firmware) version the getbios report names; empty when it
    // names none. False, with the tool's words in `why`, when the report
    // could not be made.
    bool ReadFirmwareVersion(std::string& version, std::string& why);

    // What one requested attribute would become, for a dry run.
    struct Preview {
        std::string name;
        std::string current;
        std::string requested;
        // "changed", "already set", "already pending", "not supported" or
        // "not allowed"
        std::string outcome;
        bool checked = true;  // false: nothing published to judge the value by
    };
    // Every attribute judged so far, in request order.
    std::vector<Preview> m_preview;
    // Prints the dry run's table (with the settings staged and not asked
    // for) and its closing line.
    void ShowPreview(StagedChoice choice = StagedChoice::kRefuse);

    bool m_hasParamToSet;
    std::vector<std::pair<std::string, std::string>> m_paramVec;
    std::string m_toolPath;
    std::vector<std::string> m_toolOption;
    int m_processorCount;
    std::unique_ptr<String> m_str;
    std::string m_biosInfo;
    std::unique_ptr<LinuxOperate> m_lop;
    std::unique_ptr<FileOperate> m_fop;
    std::vector<std::string> m_unsupported;
    std::vector<std::string> m_applied;
    std::vector<std::pair<std::string, std::string>> m_refused;  // name, reason

private:
    // (name, current value) of a listing line; the reserved name keeps
    // every colon of its value.
    std::pair<std::string, std::string> ParseListingLine(std::string line);
    // The listing line of attribute attr (exact name), or empty.
    std::string FindAttributeLine(std::string attr);
    RunResult RunTool(std::vector<std::string> words);
    // Runs one sub-command with the connection options and shows its output;
    // true when the tool succeeded.
    bool RunShown(std::vector<std::string> subCommand, const char* failure);
    void Queue(std::string name, std::string value);
    void NotSupported(std::string attr, std::string value);
    void SetOutcome(std::string name, std::string outcome);
    // The requested value of a dry-run row that would change.
    void SetRequested(std::string name, std::string value);
    // The check line of a queued value whose difference from the value in
    // force is only of case: shown once the tool said how the BIOS spells
    // it (then it may be the value in force).
    void ShowDeferredCheck(std::string name, bool equal);

    std::string m_password;
    int m_bmcDeadline = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_bmcLimit;
    int m_bmcLimitStatus = 0;
    std::string m_listingError;
    std::string m_applyError;
    std::vector<std::string> m_trustWords;
    // name, value in force: queued values that differ from it only by case
    std::vector<std::pair<std::string, std::string>> m_caseOnly;
};

#endif
