// fleet-report: a playbook run across a fleet on one page and in one CSV,
// made on the control node from the run's results directory.
//
//   fleet-report --run RUN [--baseline FILE | --baseline-host HOST] [-o DIR] RESULTS
//
// The page and the CSV go to RESULTS/RUN/ (each run keeps its own), and
// RESULTS/index.html lists the runs, newest first; with -o DIR they go to
// DIR and the index is left as it is.
//
// Exit status: 0 the page and the CSV written (hosts whose files could not
// be read are named on the page); 2 the command line; 3 nothing of the run
// in RESULTS; 4 the baseline cannot be read; 5 the page, the CSV or the
// index cannot be written.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "FleetIndex.h"
#include "FleetPage.h"
#include "FleetResults.h"
#include "FleetTable.h"
#include "PrintableText.h"
#include "ReplaceFile.h"

namespace {

enum Status { kWritten = 0, kUsage = 2, kNothing = 3, kBaseline = 4, kWrite = 5 };

const char kUsageText[] =
    "usage: fleet-report --run RUN [--baseline FILE | --baseline-host HOST] [-o DIR] RESULTS\n"
    "  RESULTS               a playbook's results directory (quendar_results_dir)\n"
    "  --run RUN             the run's name, the time stamp its files carry\n"
    "  --baseline FILE       the BIOS settings the hosts should have (scenario format)\n"
    "  --baseline-host HOST  or the export of one host of the run\n"
    "  -o DIR                where fleet.html and fleet.csv go (default: RESULTS/RUN, and\n"
    "                        RESULTS/index.html then lists the runs)\n";

int Usage(const std::string& why)
{
    std::cerr << "fleet-report: " << PrintableLine(why) << "\n" << kUsageText;
    return kUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string run;
    std::string output;
    std::string results;
    BaselineChoice baseline;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (word == "-h" || word == "--help") {
            std::cout << kUsageText;
            return kWritten;
        }
        bool ok = true;
        if (word == "--run") {
            ok = value(run);
        } else if (word == "--baseline") {
            ok = value(baseline.file);
        } else if (word == "--baseline-host") {
            ok = value(baseline.host);
        } else if (word == "-o") {
            ok = value(output);
        } else if (!word.empty() && word[0] == '-') {
            return Usage("unknown option " + word);
        } else if (results.empty()) {
            results = word;
        } else {
            return Usage("one results directory only, not also " + word);
        }
        if (!ok) {
            return Usage(word + " needs a value");
        }
    }
    if (results.empty() || run.empty()) {
        return Usage(results.empty() ? "no results directory given" : "no --run given");
    }
    if (run.find('/') != std::string::npos || run == "." || run == "..") {
        return Usage("--run names a run (its time stamp), not a path: " + run);
    }
    if (!baseline.file.empty() && !baseline.host.empty()) {
        return Usage("--baseline and --baseline-host: one baseline only");
    }

    Fleet fleet;
    std::string reason;
    bool baselineFailed = false;
    if (!LoadFleet(results, run, baseline, fleet, reason, baselineFailed)) {
        std::cerr << "fleet-report: " << PrintableLine(reason) << "\n";
        return baselineFailed ? kBaseline : kNothing;
    }

    const std::string dir = output.empty() ? results + "/" + run : output;
    const bool ownOnly = ::geteuid() == 0;  // as root, only into root's own directory
    // The run's own directory; one that is there already is used as it is
    // (ReplaceFile refuses a link or, as root, a directory of another user).
    if (output.empty() && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::cerr << "fleet-report: " << PrintableLine(dir) << " cannot be made: " << std::strerror(errno) << "\n";
        return kWrite;
    }
    auto write = [&](const std::string& into, const std::string& name, const std::string& content) {
        ReplaceFailure failure;
        if (!ReplaceFile(into, name, content, ownOnly, failure)) {
            std::cerr << "fleet-report: " << PrintableLine(into + "/" + name)
                      << " not written: " << ReplaceFailureText(failure) << "\n";
            return false;
        }
        std::cout << PrintableLine(into + "/" + name) << "\n";
        return true;
    };
    if (!write(dir, "fleet.csv", FleetCsvText(fleet)) || !write(dir, "fleet.html", FleetPageHtml(fleet))) {
        return kWrite;
    }
    if (output.empty() && !write(results, "index.html", FleetIndexHtml(results, IndexRuns(results)))) {
        return kWrite;
    }
    size_t troubled = 0;
    std::string names;
    for (const FleetHost& host : fleet.hosts) {
        if (!host.problems.empty()) {
            ++troubled;
            names += (names.empty() ? "" : ", ") + host.name;
        }
    }
    if (troubled > 0) {
        std::cerr << "fleet-report: files of " << troubled << " of " << fleet.hosts.size()
                  << " hosts could not be read (" << PrintableLine(names) << "): see the page\n";
    }
    if (!fleet.problems.empty()) {
        std::cerr << "fleet-report: " << fleet.problems.size() << " files of the run could not be read: see the page\n";
    }
    return kWritten;
}
