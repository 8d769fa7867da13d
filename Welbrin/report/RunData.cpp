#include "RunData.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "RunFiles.h"
#include "RunScope.h"
#include "obfuscator.h"

using ReportText::Block;

namespace {

std::string Join(const std::string& dir, const std::string& name)
{
    return dir + "/" + name;
}

ToolText ReadTool(const std::string& dir, const std::string& file)
{
    ToolText text;
    text.file = file;
    std::string content;
    std::string reason;
    if (!ReportText::ReadRunFile(Join(dir, file), content, reason)) {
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
    text.read = true;
    text.output = block.output;
    if (block.output.find_first_not_of(" \n\t") == std::string::npos) {
        text.note = file + ": the command printed nothing";
    }
    return text;
}

// A parsed part with nothing in it: say so, and show what the tool printed
// instead (often its error message).
void NoteIfEmpty(ToolText& text, bool empty, const std::string& what)
{
    if (empty && text.read && text.note.empty()) {
        text.note = text.file + " holds no " + what + " that could be read";
    }
}

bool NonEmptyFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// perf's line saying the recording holds no samples, from the report of
// the recording; empty when it says nothing of the kind.
std::string NoSamplesLine(const std::string& dir, const std::string& reportFile)
{
    std::string content;
    std::string reason;
    Block block;
    if (reportFile.empty() || !ReportText::ReadRunFile(Join(dir, reportFile), content, reason) ||
        !ReportText::LastBlock(content, block)) {
        return "";
    }
    for (const std::string& line : ReportText::SplitLines(block.output)) {
        if (line.find("has no samples") != std::string::npos) {
            const size_t first = line.find_first_not_of(" \t");
            const size_t last = line.find_last_not_of(" \t\r");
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
    std::string reportFile;  // empty: the graph has no perf report
    unsigned scope;
};

FlameGraphFile ReadFlameGraph(const std::string& dir, const FlameGraphKind& kind)
{
    FlameGraphFile graph;
    graph.title = kind.title;
    graph.task = kind.task;
    graph.file = kind.file;
    graph.scope = kind.scope;
    graph.noSamples = NoSamplesLine(dir, kind.reportFile);
    const std::string& file = graph.file;
    const char* marker = kind.marker;
    std::string content;
    std::string reason;
    if (!ReportText::ReadRunFile(Join(dir, file), content, reason)) {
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

bool ReadDirectory(const std::string& dir, std::vector<DirFile>& files, std::string& reason)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        reason = "cannot read the directory " + dir;
        return false;
    }
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name[0] == '.') {
            continue;
        }
        struct stat st;
        DirFile file;
        file.name = name;
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            file.size = st.st_size;
        } else {
            file.size = -1;  // not a regular file
        }
        files.push_back(file);
    }
    closedir(d);
    std::sort(files.begin(), files.end(), [](const DirFile& a, const DirFile& b) { return a.name < b.name; });
    return true;
}

// Facts the result files tell for a run without its record.
void FactsFromFiles(RunData& run)
{
    RunRecord& r = run.record;
    r.host = run.banner.host;
    r.kernel = run.banner.kernel;
    r.arch = run.banner.arch;
    r.cpusConfigured = run.banner.cpus;
    for (const std::string& line : ReportText::SplitLines(run.freeText.output)) {
        const auto words = ReportText::SplitWords(line);
        double kib = 0;
        if (words.size() >= 2 && words[0] == "MemTotal:" && ReportText::ParseNumber(words[1], kib)) {
            r.memoryKiB = static_cast<long long>(kib);
        }
    }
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

bool LoadRun(const std::string& dirIn, RunData& run, std::string& reason)
{
    run = RunData();
    char resolved[PATH_MAX];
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
    if (!ReadDirectory(run.dir, run.files, reason)) {
        return false;
    }
    bool welbrin = false;
    for (const DirFile& file : run.files) {
        welbrin = welbrin || file.name == kRunRecordFile || IsBlockResultFile(file.name);
    }
    if (!welbrin) {
        reason = dirIn + " is not a Welbrin output directory (no welbrin_run.json and none of its result files)";
        return false;
    }

    run.cpuText = ReadTool(run.dir, OBFUSCATED("system_cpu_load.txt"));
    run.memoryText = ReadTool(run.dir, OBFUSCATED("memory_load.txt"));
    run.diskText = ReadTool(run.dir, OBFUSCATED("disk_iostat.txt"));
    run.netText = ReadTool(run.dir, OBFUSCATED("network_sar.txt"));
    run.pidstatText = ReadTool(run.dir, OBFUSCATED("pidstat.txt"));
    run.numaText = ReadTool(run.dir, OBFUSCATED("numastat.txt"));
    run.perfText = ReadTool(run.dir, OBFUSCATED("perf_stat.txt"));
    run.topText = ReadTool(run.dir, OBFUSCATED("system_top.txt"));
    run.lsblkText = ReadTool(run.dir, OBFUSCATED("disk_lsblk.txt"));
    run.dfText = ReadTool(run.dir, OBFUSCATED("disk_df.txt"));
    run.freeText = ReadTool(run.dir, OBFUSCATED("memory_meminfo.txt"));
    run.socketsText = ReadTool(run.dir, OBFUSCATED("network_sockets.txt"));
    run.pressureText = ReadTool(run.dir, OBFUSCATED("disk_swap_pressure.txt"));

    run.mpstat = ParseMpstat(run.cpuText.output);
    NoteIfEmpty(run.cpuText, run.mpstat.busy.Samples() == 0, "mpstat samples");
    run.vmstat = ParseVmstat(run.memoryText.output);
    NoteIfEmpty(run.memoryText, run.vmstat.runQueue.Names().empty(), "vmstat samples");
    run.iostat = ParseIostat(run.diskText.output);
    NoteIfEmpty(run.diskText, run.iostat.util.Samples() == 0, "iostat reports");
    run.sar = ParseSarNet(run.netText.output);
    NoteIfEmpty(run.netText, run.sar.rxKBs.Samples() == 0, "sar interface samples");
    run.pidstat = ParsePidstat(run.pidstatText.output);
    NoteIfEmpty(run.pidstatText, run.pidstat.processes.empty(), "pidstat samples");
    run.numa = ParseNumastat(run.numaText.output);
    NoteIfEmpty(run.numaText, !run.numa.hasBefore || !run.numa.hasAfter, "numastat snapshots before and after");
    run.perf = ParsePerfStat(run.perfText.output);
    NoteIfEmpty(run.perfText, run.perf.counters.empty(), "perf stat counters");
    for (const ToolText* text : {&run.cpuText, &run.diskText, &run.netText, &run.pidstatText}) {
        if (run.banner.kernel.empty()) {
            ParseSysstatBanner(text->output, run.banner);
        }
    }

    const bool java = std::any_of(run.files.begin(), run.files.end(),
                                  [](const DirFile& f) { return f.name == "flamegraph_Java.html"; });
    // The Java graph is drawn by the on-CPU task in place of perf's, for the
    // process of -p only; the perf graphs sample the CPU list, and with -p
    // keep that process's stacks.
    if (java) {
        run.flameGraphs.push_back(ReadFlameGraph(
            run.dir, {"Java flame graph", "On-CPU flame graph", "flamegraph_Java.html", "<", "", kScopeProcess}));
    } else {
        run.flameGraphs.push_back(ReadFlameGraph(
            run.dir, {"On-CPU flame graph", "On-CPU flame graph", OBFUSCATED("perfg_On-CPU.svg"), "<svg",
                      OBFUSCATED("perfg_On-CPU_report.txt"), kScopeProcess | kScopeCpus}));
    }
    run.flameGraphs.push_back(ReadFlameGraph(
        run.dir, {"Off-CPU flame graph", "Off-CPU flame graph", OBFUSCATED("perfg_Off-CPU.svg"), "<svg",
                  OBFUSCATED("perfg_Off-CPU_report.txt"), kScopeProcess | kScopeCpus}));

    std::string content;
    std::string why;
    if (!ReportText::ReadRunFile(Join(run.dir, kRunRecordFile), content, why)) {
        run.recordNote = std::string(kRunRecordFile) + " " + why +
                         " (a run of an older Welbrin): the facts below are what the result files tell";
        FactsFromFiles(run);
    } else if (!RunRecordFromJson(content, run.record, why)) {
        run.recordNote = std::string(kRunRecordFile) + " cannot be read (" + why +
                         "): the facts below are what the result files tell";
        FactsFromFiles(run);
    } else {
        run.hasRecord = true;
        if (run.record.tasks.empty()) {
            run.record.tasks = TaskOutcomesFromFiles(run);
            run.record.tasksFrom = "files";
        }
    }
    return true;
}

std::vector<ReportTask> TaskOutcomesFromFiles(const RunData& run)
{
    std::vector<ReportTask> tasks;
    auto add = [&](const std::string& name, bool ok, const std::string& reason) {
        tasks.push_back({name, ok ? "ok" : "failed", ok ? "" : reason, {}});
    };
    // The tool ran and said in its own words that it found nothing.
    auto noData = [&](const std::string& name, const std::string& words) {
        tasks.push_back({name, "no data", words, {}});
    };
    auto why = [](const ToolText& text, const std::string& fallback) {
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
    if (!counted && !run.perf.counters.empty()) {
        noData("perf stat", PerfNothingCounted(run.perf));
    } else {
        add("perf stat", counted, why(run.perfText, "perf stat counted nothing"));
    }
    for (const FlameGraphFile& graph : run.flameGraphs) {
        std::string reason = graph.note;
        bool ok = graph.usable;
        if (graph.file != "flamegraph_Java.html") {
            const std::string data = graph.file.substr(0, graph.file.size() - 4) + ".data";
            if (!NonEmptyFile(Join(run.dir, data))) {
                ok = false;
                reason = data + " is missing or empty: perf recorded nothing";
            } else if (!graph.noSamples.empty()) {
                // An intact recording of nothing (an idle process): the
                // answer, not a failure. A damaged file makes perf say
                // something else.
                noData(graph.title, graph.noSamples);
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
    for (const ReportTask& task : run.record.tasks) {
        for (const std::string& name : names) {
            if (lower(task.name) == lower(name)) {
                return &task;
            }
        }
    }
    return nullptr;
}
