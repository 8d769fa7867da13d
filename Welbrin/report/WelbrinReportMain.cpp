// welbrin-report: the page of a Welbrin run made again from its output
// directory (for runs copied from elsewhere), or groups of runs side by side.
//   welbrin-report DIR
//   welbrin-report --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CompareCommandLine.h"
#include "CompareJson.h"
#include "PrintableText.h"
#include "ReportLimits.h"
#include "ReportPage.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunFiles.h"
#include "RunsCompared.h"

namespace {

const char kUsage[] =
    "usage: welbrin-report DIR                            writes DIR/report.html\n"
    "       welbrin-report --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]\n"
    "                                                     compares groups of runs with the first group\n"
    "                                                     (a run alone is a group; --group gives runs\n"
    "                                                     taken alike, once per group): a page, or\n"
    "                                                     with --json a JSON document; to FILE or\n"
    "                                                     standard output. --min-change: a change of\n"
    "                                                     at least PERCENT of the base mean reads as\n"
    "                                                     large (default 5)\n";

// Every run is held in memory at once, each within the limits of one run.
constexpr size_t kMostRuns = 16;

// Exit statuses.
constexpr int kRefused = 1;    // a directory, a page or a command line refused
constexpr int kOverLimit = 2;  // a file of a run past a limit: no real run's

int Refuse(const std::string& reason, int status = kRefused)
{
    // Paths come from the command line and the directory: shown printable.
    std::fprintf(stderr, "welbrin-report: %s\n", PrintableText(reason).c_str());
    return status;
}

#ifdef WELBRIN_REPORT_TEST_LIMITS
// The test build's limits, small enough that its tests pass them with files
// of a few kilobytes. The released program has no way to change its limits.
const ReportLimits kTestLimits = {
    64 * 1024,  // bytes of one file
    96 * 1024,  // bytes of a run's files together
    2000,       // lines of one tool's output
    100,        // intervals of one table
    40,         // entities of one table
    1000,       // values of one table
    4096,       // bytes of the run record
};
const ReportLimits& Limits()
{
    return kTestLimits;
}
#else
const ReportLimits& Limits()
{
    return DefaultReportLimits();
}
#endif

bool Load(const std::string& dir, RunData& run, int& status, std::string& reason)
{
    LoadFailure failure;
    if (LoadRun(dir, run, Limits(), failure)) {
        return true;
    }
    reason = failure.reason;
    status = failure.overLimit ? kOverLimit : kRefused;
    return false;
}

// The directory a new file would be written into, resolved.
bool ParentDir(const std::string& file, std::string& dir)
{
    const size_t slash = file.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    char resolved[PATH_MAX];
    if (realpath(parent.c_str(), resolved) == nullptr) {
        return false;
    }
    dir = resolved;
    return true;
}

// --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]
int Compare(const std::vector<std::string>& args)
{
    CompareCommandLine line;
    std::string error;
    if (!ParseCompareCommandLine(args, line, error)) {
        return Refuse(error);
    }
    const size_t count = RunCount(line);
    if (line.groups.size() < 2 || count > kMostRuns) {
        return Refuse("--compare takes 2 to " + std::to_string(kMostRuns) +
                      " run directories, as runs alone or in two groups or more (--group RUN [RUN...] each), not " +
                      std::to_string(count) + " in " + std::to_string(line.groups.size()) + " group" +
                      (line.groups.size() == 1 ? "" : "s"));
    }
    const std::string& output = line.output;
    std::vector<RunData> runs(count);
    std::vector<std::vector<size_t>> groups;
    size_t next = 0;
    for (const std::vector<std::string>& group : line.groups) {
        groups.emplace_back();
        for (const std::string& dir : group) {
            std::string reason;
            int status = 0;
            if (!Load(dir, runs[next], status, reason)) {
                return Refuse(reason, status);
            }
            // Up to 16 runs are held at once: each as the tables it compares.
            DropToolOutputs(runs[next]);
            groups.back().push_back(next++);
        }
    }
    std::vector<const RunData*> pointers;
    for (const RunData& run : runs) {
        pointers.push_back(&run);
    }
    if (const std::optional<std::string> refusal = NotReplicates(pointers, groups)) {
        return Refuse(*refusal);
    }
    std::string pageDir;
    const std::string target = output.empty() ? "." : output;
    if (!ParentDir(target, pageDir)) {
        return Refuse("cannot write " + output + ": its directory does not exist");
    }
    if (output.empty()) {
        // On standard output, the page's flame graphs are referenced from
        // the current directory.
        char here[PATH_MAX];
        if (realpath(".", here) != nullptr) {
            pageDir = here;
        }
    }
    const RunsCompared compared = CompareWelbrinRuns(pointers, std::move(groups), line.minChangePercent);
    const std::string text = line.json ? CompareJsonText(compared) : BuildComparePage(compared, pageDir);
    if (output.empty()) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            return Refuse("cannot write the comparison to standard output");
        }
        return 0;
    }
    const size_t slash = output.rfind('/');
    const std::string page = pageDir + "/" + (slash == std::string::npos ? output : output.substr(slash + 1));
    std::string reason;
    if (!WriteFileReplacing(page, text, reason)) {
        return Refuse(reason);
    }
    std::printf("%s\n", PrintableText(page).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') {
        std::string reason;
        RunData run;
        int status = 0;
        if (!Load(args[0], run, status, reason)) {
            return Refuse(reason, status);
        }
        if (!WriteRunReport(run, reason)) {
            return Refuse(reason);
        }
        std::printf("%s/%s\n", PrintableText(run.dir).c_str(), kReportFile);
        return 0;
    }
    if (!args.empty() && args[0] == "--compare") {
        return Compare(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::fputs(kUsage, stderr);
    return Refuse("expected DIR, or --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] "
                  "[-o FILE]");
}
