// welbrin-report: the page of a Welbrin run made again from its output
// directory (for runs copied from elsewhere), or two runs side by side.
//   welbrin-report DIR
//   welbrin-report --compare BEFORE AFTER -o FILE.html

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PrintableText.h"
#include "ReportLimits.h"
#include "ReportPage.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunFiles.h"

namespace {

const char kUsage[] =
    "usage: welbrin-report DIR                            writes DIR/report.html\n"
    "       welbrin-report --compare BEFORE AFTER -o FILE.html\n";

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
    if (args.size() == 5 && args[0] == "--compare" && args[3] == "-o" && !args[4].empty()) {
        RunData before;
        RunData after;
        std::string reason;
        int status = 0;
        if (!Load(args[1], before, status, reason) || !Load(args[2], after, status, reason)) {
            return Refuse(reason, status);
        }
        std::string pageDir;
        if (!ParentDir(args[4], pageDir)) {
            return Refuse("cannot write " + args[4] + ": its directory does not exist");
        }
        const size_t slash = args[4].rfind('/');
        const std::string page = pageDir + "/" + (slash == std::string::npos ? args[4] : args[4].substr(slash + 1));
        if (!WriteFileReplacing(page, BuildComparePage(before, after, pageDir), reason)) {
            return Refuse(reason);
        }
        std::printf("%s\n", PrintableText(page).c_str());
        return 0;
    }
    std::fputs(kUsage, stderr);
    return Refuse("expected DIR, or --compare BEFORE AFTER -o FILE.html");
}
