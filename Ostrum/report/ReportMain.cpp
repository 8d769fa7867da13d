// ostrum-report: a run's page again, or groups of runs of Ostrum side by side.
//   ostrum-report RUN [-o FILE]
//   ostrum-report --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]
// Each RUN is a results directory holding perf_info.json. A run's page is
// written back into its directory (perf_info.html) unless -o names another
// place; the comparison (or with --json the JSON document) goes to FILE,
// else to standard output.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "CompareCommandLine.h"
#include "ComparisonJson.h"
#include "ComparisonPage.h"
#include "PrintableText.h"
#include "ReplaceFile.h"
#include "RunComparison.h"
#include "RunDocument.h"
#include "RunPage.h"
#include "Version.h"

namespace {

// Exit statuses (README and ostrum-report(1)).
constexpr int kStatusUsage = 1;
constexpr int kStatusBadRun = 2;
constexpr int kStatusCannotWrite = 3;

const char kUsage[] =
    "usage: ostrum-report RUN [-o FILE]\n"
    "       ostrum-report --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]\n"
    "  RUN           a results directory holding perf_info.json: its page is written again\n"
    "                (RUN/perf_info.html, or FILE), from its data files alone\n"
    "  --compare     compares groups of runs with the first group; a run alone is a group\n"
    "  --group RUN [RUN...]\n"
    "                runs taken alike (replicates), one group; once per group, the base first\n"
    "  --min-change PERCENT\n"
    "                a change of at least PERCENT of the base mean reads as large (default 5)\n"
    "  --json        writes the comparison as JSON instead of a page\n"
    "  -o FILE       writes to FILE (replaced, never written through a link); standard output by default\n"
    "  -v            prints the version\n"
    "  -h            prints this help\n";

// The page's name in a run directory, as Ostrum writes it.
const char kRunPageName[] = "perf_info.html";

int Refuse(int status, const std::string& reason)
{
    std::cerr << "ostrum-report: " << reason << std::endl;
    return status;
}

int Usage(const std::string& reason)
{
    return Refuse(kStatusUsage, reason + "; usage: ostrum-report RUN [-o FILE] | --compare [RUN...] "
                                         "[--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]");
}

// Writes `content` to `output` ("-" for standard output): replaced whole,
// never written through a link.
int WriteOutput(const std::string& output, const std::string& content)
{
    if (output == "-") {
        std::cout << content << std::flush;
        return std::cout ? 0 : Refuse(kStatusCannotWrite, "cannot write to standard output");
    }
    const std::string shown = PrintableText(output);
    struct stat status {};
    if (::lstat(output.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        return Refuse(kStatusCannotWrite, shown + " is a symbolic link: not written through; name a new file");
    }
    ReplaceFailure failure;
    // As root, only into a directory of root's own: another user's directory
    // could be changed under the program while it writes.
    if (!ReplaceFile(PathDirectory(output), PathName(output), content, ::geteuid() == 0, failure)) {
        return Refuse(kStatusCannotWrite,
                      "cannot write " + shown + ": " + ReplaceFailureText(failure));
    }
    std::cout << shown << std::endl;
    return 0;
}

// --compare [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]
int Compare(const std::vector<std::string>& args)
{
    CompareCommandLine line;
    std::string error;
    if (!ParseCompareCommandLine(args, line, error)) {
        return Usage(error);
    }
    if (line.groups.size() < 2) {
        return Usage("--compare takes two runs or more, or two groups (--group RUN [RUN...] each)");
    }
    // Each run is held as the figures it compares, never its periods.
    std::vector<ComparedRun> runs(RunCount(line));
    std::vector<std::vector<size_t>> groups;
    size_t next = 0;
    for (const std::vector<std::string>& group : line.groups) {
        groups.emplace_back();
        for (const std::string& dir : group) {
            if (!LoadComparedRun(dir, runs[next], error)) {
                return Refuse(kStatusBadRun, error);
            }
            groups.back().push_back(next++);
        }
    }
    std::vector<const RunDocument*> documents;
    for (const ComparedRun& run : runs) {
        documents.push_back(&run.run);
    }
    if (const std::optional<std::string> refusal = NotReplicates(documents, groups)) {
        return Refuse(kStatusUsage, *refusal);
    }
    const RunComparison comparison = CompareRuns(std::move(runs), std::move(groups), line.minChangePercent);
    const std::string content = line.json ? ComparisonJsonText(comparison) : ComparisonPageText(comparison);
    return WriteOutput(line.output.empty() ? "-" : line.output, content);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "-v") {
        std::printf("Version: %s  Build Time: %s\n", kOstrumVersion, kOstrumBuildTime);
        return 0;
    }
    if (args.empty()) {
        return Usage("expected a run directory or --compare");
    }
    if (args[0] == "--compare") {
        return Compare(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::vector<std::string> dirs;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size() || args[i + 1].empty() || !output.empty()) {
                return Usage("-o takes one FILE");
            }
            output = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return Usage("unknown option " + PrintableText(args[i]));
        } else {
            dirs.push_back(args[i]);
        }
    }
    if (dirs.size() != 1) {
        return Usage("a run's page is written for one run directory; --compare compares several");
    }

    {
        // The page is drawn from a summary fed each period as it is read,
        // so a long run is not held in memory whole.
        RunPageSummary summary;
        RunDocument run;
        std::string error;
        if (!LoadRunDocument(dirs[0], run, error, &summary)) {
            return Refuse(kStatusBadRun, error);
        }
        const std::string page = summary.PageText(run.document);
        std::string place = dirs[0];
        while (place.size() > 1 && place.back() == '/') {
            place.pop_back();
        }
        return WriteOutput(output.empty() ? (place == "/" ? "" : place) + "/" + kRunPageName : output, page);
    }
}
