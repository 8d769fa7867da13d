/*
 * Folds pidstat's per-interval text into per-process and per-thread loads, and a CPU chart of the
 * busiest processes. A "#" line naming Command and %CPU becomes the header later rows are read by,
 * and each row starting with a clock adds to the Sums of its (id, command) key, thread rows kept
 * apart from process rows. Ranked turns those sums into means and sorts by mean CPU, and the first
 * chartTop processes then get one CPU value per sample label. The overload without a LimitCheck
 * parses with unbounded limits.
 */
#include "PidstatParse.h"

#include <algorithm>
#include <cmath>
#include <map>

using ReportText::ColumnOf;
using ReportText::IsClock;
using ReportText::MergeClock;
using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {

// Totals for one task over the run; cpuBySample maps a sample's index in the label list to its
// %CPU then.
struct Sums {
    TaskLoad task;
    double cpu = 0;
    double rss = 0;
    double rd = 0;
    double wr = 0;
    double cs = 0;
    std::map<size_t, double> cpuBySample;
};

double Column(const std::vector<std::string>& words, int at)
{
    // A column the header lacks (at -1), a short row or a word that does not parse gives NaN.
    double v = 0;
    return at >= 0 && static_cast<size_t>(at) < words.size() && ParseNumber(words[static_cast<size_t>(at)], v) ? v
                                                                                                                  : NAN;
}

double Finite(double v)
{
    return std::isfinite(v) ? v : 0;
}

// %CPU and the rates are means over every sample of the run (pidstat leaves
// out a task that did nothing in a sample); the RSS over those it was seen in.
std::vector<TaskLoad> Ranked(const std::map<std::pair<long long, std::string>, Sums>& all, size_t samples)
{
    std::vector<TaskLoad> out;
    for (const auto& entry : all) {
        const Sums& s = entry.second;
        TaskLoad t = s.task;
        // Example: a run of 10 samples, a task seen in 4 with 200 %CPU in all gives a mean of 20,
        // while its RSS is averaged over those 4 rows only.
        const double n = static_cast<double>(std::max<size_t>(1, std::max(samples, t.samples)));
        t.meanCpu = s.cpu / n;
        t.meanRssKiB = s.rss / static_cast<double>(std::max<size_t>(1, t.samples));
        t.readKBs = s.rd / n;
        t.writeKBs = s.wr / n;
        t.switchesPerSec = s.cs / n;
        out.push_back(t);
    }
    // Stable, so ties on mean and peak keep the map's (id, command) order.
    std::stable_sort(out.begin(), out.end(), [](const TaskLoad& a, const TaskLoad& b) {
        return a.meanCpu != b.meanCpu ? a.meanCpu > b.meanCpu : a.peakCpu > b.peakCpu;
    });
    return out;
}

}  // namespace

PidstatData ParsePidstat(const std::string& text, size_t chartTop)
{
    LimitCheck check(UnboundedReportLimits());
    return ParsePidstat(text, check, chartTop);
}

PidstatData ParsePidstat(const std::string& text, LimitCheck& check, size_t chartTop)
{
    std::vector<std::string> header;
    std::vector<std::string> labels;
    std::map<std::pair<long long, std::string>, Sums> processes;
    std::map<std::pair<long long, std::string>, Sums> threads;
    long long currentProcess = 0;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        // Each matching header replaces the one before; other comment lines are dropped.
        if (words[0] == "#") {
            words.erase(words.begin());
            if (ColumnOf(words, "Command") >= 0 && ColumnOf(words, "%CPU") >= 0) {
                header = words;
            }
            continue;
        }
        MergeClock(words);
        // Rows before any header, without a clock first or with fewer words than the header are
        // skipped.
        if (header.empty() || !IsClock(words[0]) || words.size() < header.size()) {
            continue;
        }
        // The command is the last column and may hold spaces.
        const size_t commandAt = header.size() - 1;
        std::string command = words[commandAt];
        for (size_t i = commandAt + 1; i < words.size(); ++i) {
            command += " " + words[i];
        }
        // Rows with the same clock as the previous row share one sample; exceeding the sample
        // limit returns empty data.
        if (labels.empty() || labels.back() != words[0]) {
            labels.push_back(words[0]);
            if (!check.Count(labels.size(), check.limits.samples, "pidstat samples")) {
                return PidstatData();
            }
        }
        const int tgidAt = ColumnOf(header, "TGID");
        const int tidAt = ColumnOf(header, "TID");
        // With a TGID column, "-" there marks a thread row, whose id comes from TID; a process row
        // takes TGID, or PID when there is no TGID.
        const bool thread = tgidAt >= 0 && words[static_cast<size_t>(tgidAt)] == "-";
        long long id = 0;
        double idValue = Column(words, thread ? tidAt : (tgidAt >= 0 ? tgidAt : ColumnOf(header, "PID")));
        if (!std::isfinite(idValue)) {
            continue;
        }
        id = static_cast<long long>(idValue);
        // The "|__" that marks a thread command is dropped so the key holds the bare command.
        if (thread && command.rfind("|__", 0) == 0) {
            command = command.substr(3);
        }
        Sums& s = (thread ? threads : processes)[{id, command}];
        if (!thread) {
            currentProcess = id;
        }
        s.task.command = command;
        s.task.tid = id;
        // A thread takes the pid of the last process row before it, so it depends on threads
        // following their process in the text.
        s.task.pid = thread ? currentProcess : id;
        const double cpu = Finite(Column(words, ColumnOf(header, "%CPU")));
        s.cpu += cpu;
        s.task.peakCpu = std::max(s.task.peakCpu, cpu);
        s.rss += Finite(Column(words, ColumnOf(header, "RSS")));
        s.rd += Finite(Column(words, ColumnOf(header, "kB_rd/s")));
        s.wr += Finite(Column(words, ColumnOf(header, "kB_wr/s")));
        s.cs += Finite(Column(words, ColumnOf(header, "cswch/s"))) + Finite(Column(words, ColumnOf(header, "nvcswch/s")));
        s.cpuBySample[labels.size() - 1] = cpu;
        ++s.task.samples;
    }
    PidstatData data;
    data.processes = Ranked(processes, labels.size());
    data.threads = Ranked(threads, labels.size());
    for (const auto& label : labels) {
        data.busiestCpu.AddSample(label);
    }
    for (size_t i = 0; i < data.processes.size() && i < chartTop; ++i) {
        const TaskLoad& t = data.processes[i];
        // A process's tid and pid are both its id, so this finds the key it was summed under.
        const Sums& s = processes.at({t.pid, t.command});
        const std::string name = t.command + " (" + std::to_string(t.pid) + ")";
        for (size_t sample = 0; sample < labels.size(); ++sample) {
            // A process absent from a sample used no CPU then (pidstat
            // leaves out idle tasks) or did not exist yet: 0 either way.
            const auto it = s.cpuBySample.find(sample);
            data.busiestCpu.SetAt(name, sample, it == s.cpuBySample.end() ? 0 : it->second);
        }
    }
    return data;
}
