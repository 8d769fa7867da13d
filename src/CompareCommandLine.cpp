/*
 * Turns the arguments of --compare into a CompareCommandLine holding run groups, a minimum change
 * percent, a JSON switch and an output file. ParseCompareCommandLine walks the arguments once. A
 * bare run outside a group becomes a group of its own, while runs after --group join that group
 * until the next option. ReadPercent checks the --min-change value, and SameRun normalises run
 * paths so that a run named twice in one group is refused. RunCount totals the runs over all
 * groups.
 */
#include "CompareCommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "PrintableText.h"
#include "ReplicateChange.h"

namespace {

// An argument quoted in a message: one line, printable, never long.
std::string Quoted(const std::string& argument)
{
    return "'" + PrintableExcerpt(argument, 80) + "'";
}

bool ReadPercent(const std::string& text, double& percent)
{
    // More than 32 characters is refused before strtod is reached, and so is an empty text.
    if (text.empty() || text.size() > 32) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be the number. '5%' leaves end on '%' and is refused, as are an overflow
    // (errno set) and 'inf' or 'nan' (not finite).
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return false;
    }
    // The range runs from 0 to kMostMinChangePercent inclusive. percent is written only on
    // success, so a refused value leaves the caller's default as it was.
    if (value < 0 || value > kMostMinChangePercent) {
        return false;
    }
    percent = value;
    return true;
}

// "runs/a", "runs/a/" and "./runs/a" name one directory: a run given twice
// in one group is caught however it is written.
std::string SameRun(std::string run)
{
    // Strips every leading './', so '././runs/a' becomes 'runs/a'. The size check leaves a bare
    // './' as it is.
    while (run.size() > 2 && run.compare(0, 2, "./") == 0) {
        run.erase(0, 2);
    }
    // Trailing slashes go, but a lone '/' stays, so the root never turns into an empty name.
    while (run.size() > 1 && run.back() == '/') {
        run.pop_back();
    }
    return run;
}

}  // namespace

bool ParseCompareCommandLine(const std::vector<std::string>& args, CompareCommandLine& line, std::string& error)
{
    // Starts from a fresh value so nothing of an earlier parse survives. The minimum is
    // kLargeChangePercent until --min-change replaces it.
    line = CompareCommandLine();
    line.minChangePercent = kLargeChangePercent;
    bool minChangeGiven = false;
    bool inGroup = false;  // runs join the group opened last, until an option
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--group") {
            // --group must be followed by a run, not by an empty argument or an option. That run
            // is not consumed here: the next pass of the loop adds it to the new group.
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == '-') {
                error = "--group takes one run or more: --group RUN [RUN...]";
                return false;
            }
            line.groups.emplace_back();
            inGroup = true;
            continue;
        }
        // Any option, even one that turns out to be unknown, closes the open group, so later bare
        // runs each form a group of their own.
        if (!arg.empty() && arg[0] == '-') {
            inGroup = false;
        }
        if (arg == "--json") {
            line.json = true;
        } else if (arg == "-o") {
            // A second -o is refused because output is already set, and an empty FILE is refused
            // too.
            if (i + 1 >= args.size() || args[i + 1].empty() || !line.output.empty()) {
                error = "-o takes one FILE, once";
                return false;
            }
            line.output = args[++i];
        } else if (arg == "--min-change") {
            // The message quotes the value only when one exists and this is the first
            // --min-change. On a repeat, ReadPercent is never called and no value is quoted.
            if (minChangeGiven || i + 1 >= args.size() || !ReadPercent(args[i + 1], line.minChangePercent)) {
                error = "--min-change takes one PERCENT, once: a number from 0 to " +
                        std::to_string(static_cast<int>(kMostMinChangePercent)) +
                        (i + 1 < args.size() && !minChangeGiven ? ", not " + Quoted(args[i + 1]) : std::string());
                return false;
            }
            minChangeGiven = true;
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + Quoted(arg) + " for --compare: expected --group, --min-change, --json or -o FILE";
            return false;
        } else if (inGroup) {
            // Duplicates are checked only within the current group, so one run may appear in two
            // groups. For example, '--group runs/a ./runs/a/' is refused as group 1 naming
            // './runs/a/' twice.
            for (const std::string& run : line.groups.back()) {
                if (SameRun(run) == SameRun(arg)) {
                    error = "group " + std::to_string(line.groups.size()) + " names " + Quoted(arg) +
                            " twice: each run of a group is one sample of it";
                    return false;
                }
            }
            line.groups.back().push_back(arg);
        } else {
            // A run outside any group is a group of one: 'a b --group c d' gives the groups {a},
            // {b} and {c, d}.
            line.groups.push_back({arg});
        }
    }
    return true;
}

size_t RunCount(const CompareCommandLine& line)
{
    size_t count = 0;
    for (const std::vector<std::string>& group : line.groups) {
        count += group.size();
    }
    return count;
}
