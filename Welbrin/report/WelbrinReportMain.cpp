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
#include "ReportPage.h"
#include "ReportWrite.h"
#include "RunData.h"
#include "RunFiles.h"

namespace {

const char kUsage[] =
    "usage: welbrin-report DIR                            writes DIR/report.html\n"
    "       welbrin-report --compare BEFORE AFTER -o FILE.html\n";

// A reason names directories and files that whoever made the run's
// directory chose: shown printable, as everything this program prints.
int Refuse(const std::string& reason)
{
    std::fprintf(stderr, "welbrin-report: %s\n", PrintableText(reason).c_str());
    return 1;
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
        if (!WriteRunReport(args[0], reason)) {
            return Refuse(reason);
        }
        RunData run;
        std::printf("%s/%s\n", PrintableText(LoadRun(args[0], run, reason) ? run.dir : args[0]).c_str(), kReportFile);
        return 0;
    }
    if (args.size() == 5 && args[0] == "--compare" && args[3] == "-o" && !args[4].empty()) {
        RunData before;
        RunData after;
        std::string reason;
        if (!LoadRun(args[1], before, reason) || !LoadRun(args[2], after, reason)) {
            return Refuse(reason);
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
