// ostrum-report: a run's page again, or runs of Ostrum side by side.
//   ostrum-report RUN [-o FILE]
//   ostrum-report --compare RUN RUN [RUN...] [--json] [-o FILE]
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
    "       ostrum-report --compare RUN RUN [RUN...] [--json] [-o FILE]\n"
    "  RUN        a results directory holding perf_info.json: its page is written again\n"
    "             (RUN/perf_info.html, or FILE), from its data files alone\n"
    "  --compare  compares the runs with the first\n"
    "  --json     writes the comparison as JSON instead of a page\n"
    "  -o FILE    writes to FILE (replaced, never written through a link); standard output by default\n"
    "  -v         prints the version\n"
    "  -h         prints this help\n";

// The page's name in a run directory, as Ostrum writes it.
const char kRunPageName[] = "perf_info.html";

int Refuse(int status, const std::string& reason)
{
    std::cerr << "ostrum-report: " << reason << std::endl;
    return status;
}

int Usage(const std::string& reason)
{
    return Refuse(kStatusUsage,
                  reason + "; usage: ostrum-report RUN [-o FILE] | --compare RUN RUN [RUN...] [--json] [-o FILE]");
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
    const bool compare = args[0] == "--compare";
    std::vector<std::string> dirs;
    bool json = false;
    std::string output;
    for (size_t i = compare ? 1 : 0; i < args.size(); ++i) {
        if (args[i] == "--json" && compare) {
            json = true;
        } else if (args[i] == "-o") {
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
    if (compare && dirs.size() < 2) {
        return Usage("--compare takes two runs or more");
    }
    if (!compare && dirs.size() != 1) {
        return Usage("a run's page is written for one run directory; --compare compares several");
    }

    if (!compare) {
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
    // Each run is held as the figures it compares, never its periods.
    std::vector<ComparedRun> runs(dirs.size());
    for (size_t i = 0; i < dirs.size(); ++i) {
        std::string error;
        if (!LoadComparedRun(dirs[i], runs[i], error)) {
            return Refuse(kStatusBadRun, error);
        }
    }
    const RunComparison comparison = CompareRuns(std::move(runs));
    const std::string content = json ? ComparisonJsonText(comparison) : ComparisonPageText(comparison);
    return WriteOutput(output.empty() ? "-" : output, content);
}
