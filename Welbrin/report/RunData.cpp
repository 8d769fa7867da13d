/*
 * Loads one run directory into a RunData for the page. LoadRun resolves and lists the directory,
 * checks that it holds a run record or a block result file, then reads each tool file, the flame
 * graphs and the run record through one RunReader. The reader holds the per-file and per-run byte
 * limits and the parse limits; the first limit passed is kept as its line, every later read is
 * refused, and LoadRun then clears the run and fails. Parsing follows the reads, and
 * TaskOutcomesFromFiles judges each task from the parsed parts, so it needs them and the flame
 * graphs set first.
 */
#include "RunData.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <utility>

#include "ResultFiles.h"
#include "RunFiles.h"
#include "RunScope.h"
#include "obfuscator.h"

using ReportText::Block;

namespace {

// The files of one run directory, read within the limits: past one, the
// first line saying which file and which limit, and nothing more is read.
class RunReader {
public:
    // Only a reference to the limits is kept, so they must outlive the reader, as LoadRun's
    // argument does.
    RunReader(const std::string& dir, const ReportLimits& limits) : m_dir(dir), m_limits(limits) {}

    const ReportLimits& Limits() const { return m_limits; }
    bool Over() const { return !m_over.empty(); }
    const std::string& OverLine() const { return m_over; }

    // The whole of `file` (of at most `fileBytes`, the limit of every file
    // when not given), or false with the reason (a note on the page, or a
    // limit passed).
    bool Read(const std::string& file, std::string& content, std::string& reason, long long fileBytes = -1)
    {
        // Cleared first, so a read refused here leaves no earlier file's text in the caller's
        // buffer.
        content.clear();
        if (Over()) {
            reason = "not read";
            return false;
        }
        // A caller's own limit can only tighten the per-file limit, never widen it; -1 means that
        // limit alone.
        fileBytes = fileBytes < 0 ? m_limits.fileBytes : std::min(fileBytes, m_limits.fileBytes);
        const long long room = std::max(0LL, m_limits.runBytes - m_read);
        // E.g. runBytes 1000 with 900 read gives room 100; a fileBytes of 500 is over that, so the
        // read is bounded by the room, and a file too large for it is blamed on the run's total,
        // not on its own size.
        const bool fileBound = fileBytes <= room;
        const ReportText::ReadOutcome outcome =
            ReportText::ReadRunFileUpTo(m_dir + "/" + file, fileBound ? fileBytes : room, content, reason);
        if (outcome == ReportText::ReadOutcome::TooLarge) {
            Passed(file, fileBound ? "is larger than " + std::to_string(fileBytes) + " bytes"
                                   : "takes the run's files together past " + std::to_string(m_limits.runBytes) +
                                         " bytes");
        }
        // Only what content holds is counted; a TooLarge file reads nothing and costs nothing.
        m_read += static_cast<long long>(content.size());
        return outcome == ReportText::ReadOutcome::Read;
    }

    // A limit passed while parsing `file`, as `check` says.
    bool Check(const std::string& file, const LimitCheck& check)
    {
        // A check past its limit is recorded as this reader's breach, which later stops every
        // read.
        if (!check.Within()) {
            Passed(file, "holds " + check.passed);
        }
        return check.Within();
    }

    // `file` past a limit, as `what` says ("is larger than ...").
    void Passed(const std::string& file, const std::string& what)
    {
        // Only the first breach is kept, so the failure line names the file that stopped the
        // reading.
        if (m_over.empty()) {
            m_over = m_dir + "/" + file + " " + what + ", more than any Welbrin run writes: no page made";
        }
    }

private:
    std::string m_dir;
    const ReportLimits& m_limits;
    long long m_read = 0;
    std::string m_over;
};

// Keeps the output of the file's last block, or a note on why there is none; each early return
// leaves text.read false.
ToolText ReadTool(RunReader& reader, const std::string& file)
{
    ToolText text;
    text.file = file;
    std::string content;
    std::string reason;
    if (!reader.Read(file, content, reason)) {
        text.note = file + " " + reason;
        return text;
    }
    if (content.empty()) {
        text.note = file + " is empty";
        return text;
    }
    Block block;
    if (!ReportText::LastBlock(content, block)) {
        text.note = file + " is not a result file of Welbrin (no command block)";
        return text;
    }
    LimitCheck lines(reader.Limits());
    // Lines are counted as newlines plus one, so "a\nb" counts 2 and an empty output 1.
    lines.Count(static_cast<size_t>(std::count(block.output.begin(), block.output.end(), '\n')) + 1,
                reader.Limits().lines, "lines of output");
    // The breach is recorded on the reader, so LoadRun's next overLimit check ends the load.
    if (!reader.Check(file, lines)) {
        text.note = file + " not read";
        return text;
    }
    // read is set even for blank output, so NoteIfEmpty later keeps the "printed nothing" note.
    text.read = true;
    text.output = std::move(block.output);
    if (text.output.find_first_not_of(" \n\t") == std::string::npos) {
        text.note = file + ": the command printed nothing";
    }
    return text;
}

// A parsed part with nothing in it: say so, and show what the tool printed
// instead (often its error message).
void NoteIfEmpty(ToolText& text, bool empty, const std::string& what)
{
    // Only a read file with no note yet gets this one, so a missing file or blank output keeps its
    // own reason.
    if (empty && text.read && text.note.empty()) {
        text.note = text.file + " holds no " + what + " that could be read";
    }
}

bool NonEmptyFile(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a link in place of the file counts as missing.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// perf's line saying the recording holds no samples, from the report of
// the recording; empty when it says nothing of the kind.
std::string NoSamplesLine(RunReader& reader, const std::string& reportFile)
{
    std::string content;
    std::string reason;
    Block block;
    // An empty reportFile (the Java graph) or any failed read gives no line; the read counts
    // toward the run's total bytes.
    if (reportFile.empty() || !reader.Read(reportFile, content, reason) ||
        !ReportText::LastBlock(content, block)) {
        return "";
    }
    for (const std::string& line : ReportText::SplitLines(block.output)) {
        if (line.find("has no samples") != std::string::npos) {
            const size_t first = line.find_first_not_of(" \t");
            const size_t last = line.find_last_not_of(" \t\r");
            // The matched line holds text, so first and last are both found; leading spaces and
            // tabs and trailing spaces, tabs and \r are trimmed.
            return line.substr(first, last - first + 1);
        }
    }
    return "";
}

struct FlameGraphKind {
    const char* title;
    const char* task;
    std::string file;
    const char* marker;
    // marker is the text the file must contain to be taken as a graph.
    std::string reportFile;  // empty: the graph has no perf report
    unsigned scope;
};

FlameGraphFile ReadFlameGraph(RunReader& reader, const FlameGraphKind& kind)
{
    FlameGraphFile graph;
    graph.title = kind.title;
    graph.task = kind.task;
    graph.file = kind.file;
    graph.scope = kind.scope;
    // The report is read before the graph, so its bytes are taken from the run's room first.
    graph.noSamples = NoSamplesLine(reader, kind.reportFile);
    const std::string& file = graph.file;
    const char* marker = kind.marker;
    std::string content;
    std::string reason;
    if (!reader.Read(file, content, reason)) {
        graph.note = file + " " + reason;
    } else if (content.find(marker) == std::string::npos) {
        graph.note = file + " is not a flame graph";
    } else if (content.find("No valid input") != std::string::npos) {
        // flamegraph.pl draws this when perf recorded no stacks.
        graph.note = file + " holds no samples: the recording produced no stacks";
    } else {
        graph.usable = true;
    }
    return graph;
}

// At most `most` entries: a run directory holds some thirty files.
bool ReadDirectory(const std::string& dir, size_t most, std::vector<DirFile>& files, std::string& reason,
                   bool& tooMany)
{
    // Reset first so a failure on opening reports no excess.
    tooMany = false;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        reason = "cannot read the directory " + dir;
        return false;
    }
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // name[0] == '.' already covers . and .., so every dot-named entry is left out of the
        // listing.
        if (name == "." || name == ".." || name[0] == '.') {
            continue;
        }
        struct stat st;
        DirFile file;
        file.name = name;
        // Stated relative to the open directory without following links: a link or anything but a
        // regular file gets size -1.
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            file.size = st.st_size;
        } else {
            file.size = -1;  // not a regular file
        }
        // Checked before adding, so `most` entries load and the next one fails: with most 40, a
        // 41st entry ends the listing.
        if (files.size() == most) {
            closedir(d);
            tooMany = true;
            reason = dir + " holds more than " + std::to_string(most) +
                     " files, more than any Welbrin run writes: no page made";
            return false;
        }
        files.push_back(file);
    }
    closedir(d);
    // readdir gives no fixed order; sorting by name makes the listing the same on every load.
    std::sort(files.begin(), files.end(), [](const DirFile& a, const DirFile& b) { return a.name < b.name; });
    return true;
}

// Each parses a tool's output into its part of the run within the limits
// of `check`; true when it found nothing.
bool MpstatInto(const std::string& output, RunData& run, LimitCheck& check)
{
    run.mpstat = ParseMpstat(output, check);
    return run.mpstat.busy.Samples() == 0;
}

bool VmstatInto(const std::string& output, RunData& run, LimitCheck& check)
{
    run.vmstat = ParseVmstat(output, check);
    // vmstat counts as empty when runQueue has no named series, not by its sample count.
    return run.vmstat.runQueue.Names().empty();
}

bool IostatInto(const std::string& output, RunData& run, LimitCheck& check)
{
    run.iostat = ParseIostat(output, check);
    return run.iostat.util.Samples() == 0;
}

bool SarNetInto(const std::string& output, RunData& run, LimitCheck& check)
{
    run.sar = ParseSarNet(output, check);
    return run.sar.rxKBs.Samples() == 0;
}

bool PidstatInto(const std::string& output, RunData& run, LimitCheck& check)
{
    run.pidstat = ParsePidstat(output, check);
    return run.pidstat.processes.empty();
}

// The tools whose samples are parsed within the limits, in the order they
// are parsed: a file past a limit ends the reading there.
struct SampledTool {
    // A pointer to the RunData member holding this tool's text, so one loop serves every tool.
    ToolText RunData::*text;
    bool (*into)(const std::string& output, RunData& run, LimitCheck& check);
    const char* none;  // what the page says the file holds none of
};

// The order here is the parse order; the first tool past a limit ends the load before later ones
// are parsed.
const SampledTool kSampledTools[] = {
    // tool's text            parsed by     none of
    {&RunData::cpuText,       MpstatInto,   "mpstat samples"},
    {&RunData::memoryText,    VmstatInto,   "vmstat samples"},
    {&RunData::diskText,      IostatInto,   "iostat reports"},
    {&RunData::netText,       SarNetInto,   "sar interface samples"},
    {&RunData::pidstatText,   PidstatInto,  "pidstat samples"},
};

// Facts the result files tell for a run without its record.
void FactsFromFiles(RunData& run)
{
    RunRecord& r = run.record;
    r.host = run.banner.host;
    r.kernel = run.banner.kernel;
    r.arch = run.banner.arch;
    r.cpusConfigured = run.banner.cpus;
    // Scans the meminfo output for MemTotal:; a later matching line overwrites an earlier one, and
    // the value is truncated to whole KiB.
    for (const std::string& line : ReportText::SplitLines(run.freeText.output)) {
        const auto words = ReportText::SplitWords(line);
        double kib = 0;
        if (words.size() >= 2 && words[0] == "MemTotal:" && ReportText::ParseNumber(words[1], kib)) {
            r.memoryKiB = static_cast<long long>(kib);
        }
    }
    // The run's length is taken as the number of mpstat samples: 60 samples give 60 seconds.
    r.seconds = static_cast<int>(run.mpstat.busy.Samples());
    r.tasks = TaskOutcomesFromFiles(run);
    r.tasksFrom = "files";
}

// perf's words for a count that found nothing: every status it printed
// instead of a count.
std::string PerfNothingCounted(const PerfStatData& perf)
{
    std::vector<std::string> statuses;
    for (const PerfCounter& c : perf.counters) {
        // Each distinct status is kept once, in first-seen order: statuses A, A, B give "every
        // counter A or B".
        if (std::find(statuses.begin(), statuses.end(), c.status) == statuses.end()) {
            statuses.push_back(c.status);
        }
    }
    std::string words;
    for (const auto& status : statuses) {
        words += (words.empty() ? "" : " or ") + status;
    }
    return "every counter " + words;
}

}  // namespace

bool LoadRun(const std::string& dirIn, RunData& run, const ReportLimits& limits, LoadFailure& failure)
{
    // Both are reset first, so a failed load leaves an empty run and no stale reason.
    run = RunData();
    failure = LoadFailure();
    std::string& reason = failure.reason;
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts, giving the absolute dir that RunData holds.
    if (realpath(dirIn.c_str(), resolved) == nullptr) {
        reason = "cannot read the directory " + dirIn;
        return false;
    }
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = dirIn + " is not a directory";
        return false;
    }
    run.dir = resolved;
    // ReadDirectory sets failure.overLimit when the listing passes limits.entities.
    if (!ReadDirectory(run.dir, limits.entities, run.files, reason, failure.overLimit)) {
        // Cleared so a failed listing leaves no partial file list behind.
        run = RunData();
        return false;
    }
    bool welbrin = false;
    for (const DirFile& file : run.files) {
        // Any one file named as the run record or as a block result file makes the directory a
        // run.
        welbrin = welbrin || file.name == kRunRecordFile || IsBlockResultFile(file.name);
    }
    if (!welbrin) {
        reason = dirIn + " is not a Welbrin output directory (no " + std::string(kRunRecordFile) +
                 " and none of its result files)";
        return false;
    }

    RunReader reader(run.dir, limits);
    // On a breach, copies the reader's line as the reason, marks it a limit failure and clears the
    // run; false while no limit is passed.
    auto overLimit = [&]() {
        if (!reader.Over()) {
            return false;
        }
        reason = reader.OverLine();
        failure.overLimit = true;
        run = RunData();
        return true;
    };
    // Each file is read, parsed and checked before the next: a file past a
    // limit ends the reading there.
    struct Tool {
        ToolText RunData::*text;
        std::string file;
    };
    // Read in this order, each against the run's remaining bytes, so earlier files take the room
    // first.
    const Tool tools[] = {
        {&RunData::cpuText, ResultFileName(ResultFile::SystemCpuLoad)},
        {&RunData::memoryText, ResultFileName(ResultFile::MemoryLoad)},
        {&RunData::diskText, ResultFileName(ResultFile::DiskIostat)},
        {&RunData::netText, ResultFileName(ResultFile::NetworkSar)},
        {&RunData::pidstatText, ResultFileName(ResultFile::Pidstat)},
        {&RunData::numaText, ResultFileName(ResultFile::Numastat)},
        {&RunData::perfText, ResultFileName(ResultFile::PerfStat)},
        {&RunData::topText, ResultFileName(ResultFile::SystemTop)},
        {&RunData::lsblkText, ResultFileName(ResultFile::DiskLsblk)},
        {&RunData::dfText, ResultFileName(ResultFile::DiskDf)},
        {&RunData::freeText, ResultFileName(ResultFile::MemoryMeminfo)},
        {&RunData::socketsText, ResultFileName(ResultFile::NetworkSockets)},
        {&RunData::pressureText, ResultFileName(ResultFile::DiskSwapPressure)},
    };
    for (const Tool& tool : tools) {
        // ReadTool fails no load itself: a missing or unreadable file becomes a note, and only a
        // limit passed stops here.
        run.*tool.text = ReadTool(reader, tool.file);
        if (overLimit()) {
            return false;
        }
    }

    for (const SampledTool& tool : kSampledTools) {
        ToolText& text = run.*tool.text;
        LimitCheck check(limits);
        // Parsing runs after every file is read; each tool's check is fresh, and the reader
        // records any breach of it.
        const bool empty = tool.into(text.output, run, check);
        reader.Check(text.file, check);
        if (overLimit()) {
            return false;
        }
        // The note comes after the limit check, so a run past a limit is never given one.
        NoteIfEmpty(text, empty, tool.none);
    }
    // numastat and perf are parsed without a LimitCheck.
    run.numa = ParseNumastat(run.numaText.output);
    NoteIfEmpty(run.numaText, !run.numa.hasBefore || !run.numa.hasAfter, "numastat snapshots before and after");
    run.perf = ParsePerfStat(run.perfText.output);
    NoteIfEmpty(run.perfText, run.perf.counters.empty(), "perf stat counters");
    for (const ToolText* text : {&run.cpuText, &run.diskText, &run.netText, &run.pidstatText}) {
        // The banner comes from the first of these outputs that yields a kernel; later ones are
        // skipped once it has one.
        if (run.banner.kernel.empty()) {
            ParseSysstatBanner(text->output, run.banner);
        }
    }

    // Chosen by the directory listing: the Java graph's presence replaces the on-CPU perf graph.
    const bool java = std::any_of(run.files.begin(), run.files.end(),
                                  [](const DirFile& f) { return f.name == ResultFileName(ResultFile::JavaFlameGraph); });
    // The Java graph is drawn by the on-CPU task in place of perf's, for the
    // process of -p only; the perf graphs sample the CPU list, and with -p
    // keep that process's stacks.
    if (java) {
        // The Java graph has no perf report, so no no-samples line, its marker is just "<", and
        // its scope is the process only.
        run.flameGraphs.push_back(ReadFlameGraph(
            reader, {"Java flame graph", "On-CPU flame graph", ResultFileName(ResultFile::JavaFlameGraph), "<", "", kScopeProcess}));
    } else {
        run.flameGraphs.push_back(ReadFlameGraph(
            reader, {"On-CPU flame graph", "On-CPU flame graph", ResultFileName(ResultFile::OnCpuFlameGraph), "<svg",
                     ResultFileName(ResultFile::OnCpuReport), kScopeProcess | kScopeCpus}));
    }
    run.flameGraphs.push_back(ReadFlameGraph(
        reader, {"Off-CPU flame graph", "Off-CPU flame graph", ResultFileName(ResultFile::OffCpuFlameGraph), "<svg",
                 ResultFileName(ResultFile::OffCpuReport), kScopeProcess | kScopeCpus}));
    // The graph reads share the run's byte room, so any of them may have passed a limit.
    if (overLimit()) {
        return false;
    }

    std::string content;
    std::string why;
    // The record has its own limit, and Read takes the smaller of it and the per-file limit.
    const bool recordRead = reader.Read(kRunRecordFile, content, why, limits.recordBytes);
    if (overLimit()) {
        return false;
    }
    // A record that could not be read counts as NotRecord; ReadRunRecord gives PastLimit with why
    // naming the limit.
    const RecordRead record = recordRead ? ReadRunRecord(content, run.record, why) : RecordRead::NotRecord;
    if (record == RecordRead::PastLimit) {
        // A record past a limit is recorded as the run's breach, so overLimit fails the load as
        // for any other file.
        reader.Passed(kRunRecordFile, why);
        overLimit();
        return false;
    }
    if (!recordRead) {
        // why here is the reason the read failed.
        run.recordNote = std::string(kRunRecordFile) + " " + why +
                         " (a run of an older Welbrin): the facts below are what the result files tell";
        FactsFromFiles(run);
    } else if (record == RecordRead::NotRecord) {
        run.recordNote = std::string(kRunRecordFile) + " cannot be read (" + why +
                         "): the facts below are what the result files tell";
        FactsFromFiles(run);
    } else {
        run.hasRecord = true;
        if (run.record.tasks.empty()) {
            // A record without task outcomes takes them from the files, now that every part they
            // depend on is parsed.
            run.record.tasks = TaskOutcomesFromFiles(run);
            run.record.tasksFrom = "files";
        }
    }
    return true;
}

bool LoadRun(const std::string& dir, RunData& run, std::string& reason)
{
    LoadFailure failure;
    // The released limits; only the reason is kept, so a caller cannot tell a limit failure from
    // any other.
    const bool loaded = LoadRun(dir, run, DefaultReportLimits(), failure);
    reason = failure.reason;
    return loaded;
}

void DropToolOutputs(RunData& run)
{
    for (ToolText* text : {&run.cpuText, &run.memoryText, &run.diskText, &run.netText, &run.pidstatText,
                           &run.numaText, &run.perfText, &run.topText, &run.lsblkText, &run.dfText, &run.freeText,
                           &run.socketsText, &run.pressureText}) {
        // Swapping with an empty string gives the buffer up, where clear would keep its capacity;
        // the notes and file names stay.
        std::string().swap(text->output);
    }
}

std::vector<ReportTask> TaskOutcomesFromFiles(const RunData& run)
{
    std::vector<ReportTask> tasks;
    auto add = [&](const std::string& name, bool ok, const std::string& reason) {
        // A task that worked carries no reason; a failed one carries the fallback or the tool's
        // note.
        tasks.push_back({name, ok ? "ok" : "failed", ok ? "" : reason, {}});
    };
    // The tool ran and said in its own words that it found nothing.
    auto noData = [&](const std::string& name, const std::string& words) {
        tasks.push_back({name, "no data", words, {}});
    };
    auto why = [](const ToolText& text, const std::string& fallback) {
        // The tool's own note is preferred, being more precise than the fallback.
        return text.note.empty() ? fallback : text.note;
    };
    add("System load", run.mpstat.busy.Samples() > 0, why(run.cpuText, "no mpstat samples"));
    add("Pidstat load", !run.pidstat.processes.empty(), why(run.pidstatText, "no pidstat samples"));
    add("Memory load", !run.vmstat.runQueue.Names().empty(), why(run.memoryText, "no vmstat samples"));
    add("NUMA load", run.numa.hasBefore && run.numa.hasAfter, why(run.numaText, "no numastat snapshots"));
    add("Disk load", run.iostat.util.Samples() > 0, why(run.diskText, "no iostat reports"));
    add("Network load", run.sar.rxKBs.Samples() > 0, why(run.netText, "no sar samples"));
    const bool counted = std::any_of(run.perf.counters.begin(), run.perf.counters.end(),
                                     [](const PerfCounter& c) { return c.counted; });
    // Counters that all failed to count make "no data" with perf's statuses; no counters at all
    // makes a failed task with the note.
    if (!counted && !run.perf.counters.empty()) {
        noData("perf stat", PerfNothingCounted(run.perf));
    } else {
        add("perf stat", counted, why(run.perfText, "perf stat counted nothing"));
    }
    for (const FlameGraphFile& graph : run.flameGraphs) {
        std::string reason = graph.note;
        bool ok = graph.usable;
        if (graph.file != ResultFileName(ResultFile::JavaFlameGraph)) {
            // The recording is named after the graph with its last four characters replaced:
            // graph.svg gives graph.data.
            const std::string data = graph.file.substr(0, graph.file.size() - 4) + ".data";
            if (!NonEmptyFile(run.dir + "/" + data)) {
                ok = false;
                reason = data + " is missing or empty: perf recorded nothing";
            } else if (!graph.noSamples.empty()) {
                // An intact recording of nothing (an idle process): the
                // answer, not a failure. A damaged file makes perf say
                // something else.
                noData(graph.title, graph.noSamples);
                // The no-data outcome replaces the ok or failed one, so add is skipped.
                continue;
            }
        }
        add(graph.title, ok, reason);
    }
    return tasks;
}

const ReportTask* FindTask(const RunData& run, const std::vector<std::string>& names)
{
    auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    // The first task in the record's order that matches any name wins; the pointer is into
    // run.record.tasks and valid while the run is unchanged.
    for (const ReportTask& task : run.record.tasks) {
        for (const std::string& name : names) {
            if (lower(task.name) == lower(name)) {
                return &task;
            }
        }
    }
    return nullptr;
}
