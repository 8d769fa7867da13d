#include "BrevaneActions.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "BiosMetrics.h"
#include "BmcTrust.h"
#include "ExitStatus.h"
#include "Logger.h"
#include "PrometheusTextfile.h"
#include "ScenarioDir.h"

static Logger log;

namespace {

ActionOutcome Done(bool succeeded, int failure)
{
    return {succeeded ? ExitStatus::kDone : failure, false};
}

ActionOutcome Refused()
{
    return {ExitStatus::kRefused, true};
}

// The directory for the report files, created when missing, as an absolute
// path with links resolved. Done without a shell: the path is the user's text.
bool PrepareCollectDir(std::string& path)
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(path, error);
    if (!error) {
        std::filesystem::create_directories(dir, error);
    }
    if (!error && !std::filesystem::is_directory(dir, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) {
        dir = std::filesystem::canonical(dir, error);
    }
    if (error) {
        log.LogShow(ERROR, "cannot use %s as the report directory: %s (-c wants a directory path)", path.c_str(),
                    error.message().c_str());
        return false;
    }
    path = dir.string();
    return true;
}

ActionOutcome Collect(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    if (!PrepareCollectDir(options.collectPath)) {
        return Refused();
    }
    return Done(brevane.GetHardWareInfo(options.collectPath), ExitStatus::kNoReport);
}

ActionOutcome Export(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    return Done(brevane.ExportSettings(std::filesystem::absolute(options.exportPath).string()),
                ExitStatus::kNoReport);
}

ActionOutcome Pending(Brevane& brevane, BrevaneOptions&, const ActionContext&)
{
    return Done(brevane.ShowPending(), ExitStatus::kNoListing);
}

// The BIOS state as metrics for node_exporter. The directory was checked
// before anything ran; it is checked again as the file is written.
ActionOutcome TextfileMetrics(Brevane& brevane, BrevaneOptions& options, const ActionContext& context)
{
    BiosReading reading;
    reading.attributes = brevane.Attributes();
    std::string why;
    if (!brevane.ReadStaged(context.settingsFile, reading.staged, why)) {
        log.LogShow(ERROR, "cannot tell what waits for the next restart: %s", why.c_str());
        return {ExitStatus::kNoListing, false};
    }
    if (!brevane.ReadFirmwareVersion(reading.firmwareVersion, why)) {
        log.LogShow(ERROR, "cannot read the BIOS version: %s", why.c_str());
        return {ExitStatus::kNoListing, false};
    }
    reading.bmc = options.bmcIP;
    reading.readingEpochSeconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const PrometheusText metrics = BiosMetrics(reading);
    if (metrics.Dropped() != 0) {
        log.LogShow(WARN, "%zu series left out of the metrics (at most %zu are written, each once)", metrics.Dropped(),
                    PrometheusText::kMaxSeries);
    }
    if (!WriteTextfile(options.textfileDir, kBiosMetricsFile, metrics, why)) {
        log.LogShow(ERROR, "%s", why.c_str());
        return {ExitStatus::kNoReport, false};
    }
    log.LogShow(INFO, "save to file: %s", TextfilePath(options.textfileDir, kBiosMetricsFile).c_str());
    return {};
}

ActionOutcome BmcKey(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    return Done(brevane.ShowBmcKey(options.bmcIP, BmcPinsFile()), ExitStatus::kNoListing);
}

ActionOutcome SetOne(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    brevane.SetOneParam(options.attr, options.value);
    return {};
}

ActionOutcome Direct(Brevane& brevane, BrevaneOptions&, const ActionContext& context)
{
    return Done(brevane.Pellora(context.commandLine) == 0, ExitStatus::kToolFailed);
}

bool UnknownScenario(const BrevaneOptions& options, const ActionContext& context)
{
    if (std::find(context.scenarios.begin(), context.scenarios.end(), options.type) != context.scenarios.end()) {
        return false;
    }
    const std::string create = ScenarioDir() + "/%s.cfg";
    log.LogShow(ERROR, ("%s is not support, you can create " + create).c_str(), options.type.c_str(),
                options.type.c_str());
    return true;
}

ActionOutcome Scenario(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    return Done(brevane.SetTypeParam(ScenarioFile(options.type)) == 0, ExitStatus::kRefused);
}

ActionOutcome SettingsFile(Brevane& brevane, BrevaneOptions& options, const ActionContext&)
{
    return Done(brevane.SetTypeParam(options.cfgPath) == 0, ExitStatus::kRefused);
}

// The dry run's status: what the real run would end with before it hands
// anything over, or whether it would change anything.
int DryRunStatus(const Brevane& brevane, Brevane::StagedChoice choice)
{
    using Choice = Brevane::StagedChoice;
    const bool inTheWay = brevane.StagedInTheWay();
    // In-band the kernel does not say which settings wait, so none can be
    // set back.
    const bool cannotDiscard = choice == Choice::kDiscard && brevane.m_staged.empty() && brevane.m_stagedUnnamed;
    if (inTheWay && ((choice == Choice::kRefuse && brevane.m_hasParamToSet) || cannotDiscard)) {
        return ExitStatus::kStagedNotAsked;
    }
    if (!brevane.m_unsupported.empty()) {
        return ExitStatus::kCannotApplyAll;
    }
    return brevane.m_hasParamToSet || (inTheWay && choice == Choice::kDiscard) ? ExitStatus::kWouldChange
                                                                                : ExitStatus::kDone;
}

// Checks what is queued, then applies it or, with --dry-run, shows it.
int FinishApply(Brevane& brevane, const BrevaneOptions& options, const std::string& settingsFile, int status)
{
    using Choice = Brevane::StagedChoice;
    const Choice choice = options.withStaged      ? Choice::kWith
                          : options.discardStaged ? Choice::kDiscard
                                                  : Choice::kRefuse;
    // Before anything is applied (or a dry run shows it): values outside
    // the published ones refuse the request, pending ones need no sending.
    // What already waits for the next restart is learnt with them; a dry
    // run shows it, and --discard-staged sets it back, even when the
    // request itself changes nothing.
    const bool askAnyway = options.dryRun || options.discardStaged;
    if (status == ExitStatus::kDone && !brevane.CheckQueued(settingsFile, askAnyway)) {
        status = ExitStatus::kRefused;
    }
    if (options.dryRun && (status == ExitStatus::kDone || !brevane.m_preview.empty())) {
        // A dry run ends here, before anything is handed over to be applied.
        brevane.ShowPreview(choice);
        return status == ExitStatus::kDone ? DryRunStatus(brevane, choice) : status;
    }
    // Settings staged by someone else would go into force with the
    // request at the next restart: never without being told to.
    if (status == ExitStatus::kDone && brevane.StagedInTheWay()) {
        if (choice == Choice::kRefuse && brevane.m_hasParamToSet) {
            brevane.RefuseStaged();
            return ExitStatus::kStagedNotAsked;
        }
        if (choice == Choice::kDiscard && !brevane.DiscardStaged(settingsFile)) {
            return ExitStatus::kStagedNotAsked;
        }
    }
    const bool queued = status == ExitStatus::kDone && brevane.m_hasParamToSet;
    if (queued && !brevane.PelloraSetJsonFile(settingsFile) && !brevane.ApplyError().empty() &&
        brevane.Applied() == 0) {
        // The tool could not take the settings at all.
        status = ExitStatus::kNotApplied;
    }
    if (status == ExitStatus::kDone && brevane.Applied() < brevane.Needed()) {
        brevane.ShowShortfall();
        status = brevane.Applied() == 0 ? ExitStatus::kNoneApplied : ExitStatus::kPartlyApplied;
    }
    if (choice == Choice::kWith && queued && brevane.Applied() != 0) {
        brevane.ShowStagedAlsoApplied();
    }
    // A restart only after settings were applied: never after a failed or
    // partial apply, nor for one that changed nothing.
    if (options.reboot) {
        if (status == ExitStatus::kPartlyApplied) {
            log.LogShow(INFO, "Not every setting was applied: no restart requested");
        } else if (status != ExitStatus::kDone) {
            log.LogShow(INFO, "The settings were not applied: no restart requested");
        } else if (!queued) {
            log.LogShow(INFO, "Nothing was changed: no restart requested");
        } else if (!brevane.RequestRestart()) {
            status = ExitStatus::kNoRestart;
        }
    }
    return status;
}

}  // namespace

const std::vector<BrevaneAction>& ActionTable()
{
    using Options = BrevaneOptions;
    // In the order of precedence. Each row: its name, the option asking for
    // it, whether the options choose it, its own refusal, whether it reads
    // the BIOS, needs the listing, applies settings, passes its words to the
    // tool; its work.
    static const std::vector<BrevaneAction> actions = {
        {"-c", "collect", [](const Options& o) { return !o.collectPath.empty(); }, nullptr, true, false, false,
         false, Collect},
        {"--export", "export", [](const Options& o) { return o.exportFlag; }, nullptr, true, false, false, false,
         Export},
        {"--pending", "pending", [](const Options& o) { return o.pending; }, nullptr, true, false, false, false,
         Pending},
        {"--textfile-dir", "textfile-dir", [](const Options& o) { return !o.textfileDir.empty(); }, nullptr, true,
         true, false, false, TextfileMetrics},
        {"--bmc-key", "bmc-key", [](const Options& o) { return o.bmcKey; }, nullptr, false, false, false, false,
         BmcKey},
        // -A alone is no action: with -D it is one of the words for the tool.
        {"-A/-V", "value", [](const Options& o) { return !o.value.empty(); }, nullptr, true, true, true, false,
         SetOne},
        {"-D", "directly", [](const Options& o) { return o.direct; }, nullptr, true, false, false, true, Direct},
        {"-t", "type", [](const Options& o) { return !o.type.empty(); }, UnknownScenario, true, true, true, false,
         Scenario},
        {"-F", "file", [](const Options& o) { return !o.cfgPath.empty(); }, nullptr, true, true, true, false,
         SettingsFile},
        // No action: an apply of nothing, which still answers --dry-run.
        {"", nullptr, [](const Options&) { return true; }, nullptr, true, false, true, false, nullptr},
    };
    return actions;
}

const BrevaneAction* ActionAskedBy(const std::string& optionName)
{
    for (const auto& action : ActionTable()) {
        if (action.askedBy != nullptr && optionName == action.askedBy) {
            return &action;
        }
    }
    return nullptr;
}

const BrevaneAction& ChooseAction(const BrevaneOptions& options)
{
    for (const auto& action : ActionTable()) {
        if (action.chosen(options)) {
            return action;
        }
    }
    return ActionTable().back();
}

ActionOutcome RunAction(const BrevaneAction& action, Brevane& brevane, BrevaneOptions& options,
                        const ActionContext& context)
{
    if (action.refuses != nullptr && action.refuses(options, context)) {
        return Refused();
    }
    // The settings actions judge values against the listing; without it
    // every attribute would look unsupported.
    if (action.needsListing && !brevane.ListingError().empty()) {
        log.LogShow(ERROR, "cannot read the BIOS attributes: %s", brevane.ListingError().c_str());
        return {ExitStatus::kNoListing, false};
    }
    ActionOutcome outcome;
    if (action.run != nullptr) {
        outcome = action.run(brevane, options, context);
    }
    if (!action.applies || outcome.refusedBeforeWork) {
        return outcome;
    }
    outcome.status = FinishApply(brevane, options, context.settingsFile, outcome.status);
    return outcome;
}
