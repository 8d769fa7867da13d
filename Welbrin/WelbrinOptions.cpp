/*
 * Turns the command line into a WelbrinOptions whose `action` tells the caller whether to run,
 * show help or the version, or refuse. ParseWelbrinOptions starts from the caller's defaults,
 * walks the words with getopt_long and checks each value through InputCheck. A bad value returns
 * at once with a one-line refusal. QuietParser silences getopt's own messages for the whole parse,
 * so only Welbrin's lines reach the user. The help and version texts are built separately for the
 * caller to print.
 */
#include "WelbrinOptions.h"

#include <getopt.h>

#include <climits>

#include "InputCheck.h"

namespace {

// The parser's code for the options that have a long form only.
constexpr int kTextfileDir = 256;

// Each long option returns the same code as its short letter, so one switch handles both forms;
// the all-null entry ends the table as getopt_long requires.
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    // Each value may follow as "--times=2" or as the next word "--times 2".
    {"times", required_argument, nullptr, 't'},
    {"outkeyword", required_argument, nullptr, 'k'},
    {"pid", required_argument, nullptr, 'p'},
    {"cpu", required_argument, nullptr, 'c'},
    {"log", required_argument, nullptr, 'l'},
    {"version", no_argument, nullptr, 'v'},
    {"textfile-dir", required_argument, nullptr, kTextfileDir},
    {nullptr, 0, nullptr, 0},
};

// The parser's own messages stay back while Welbrin parses.
struct QuietParser {
    // The member initializer runs before the constructor body, so `saved` holds the caller's
    // opterr before it is zeroed.
    int saved = opterr;
    QuietParser() { opterr = 0; }
    // The destructor restores opterr on every return path, including the early refusals inside the
    // loop.
    ~QuietParser() { opterr = saved; }
    QuietParser(const QuietParser&) = delete;
    QuietParser& operator=(const QuietParser&) = delete;
};

// Takes the options by value, so the fields parsed before the bad one come back with the refusal.
WelbrinOptions Refused(WelbrinOptions options, const std::string& line)
{
    options.action = WelbrinOptions::Action::Refuse;
    options.refusal = line;
    return options;
}

}  // namespace

WelbrinOptions ParseWelbrinOptions(int argc, char** argv, WelbrinOptions defaults, int coreCount)
{
    WelbrinOptions options = defaults;
    options.action = WelbrinOptions::Action::Run;
    // With no words after the program name, the defaults run unchanged.
    if (argc <= 1) {
        return options;
    }
    // 0 makes the GNU parser start over completely, so a second parse in the
    // same process (the tests) reads its own vector from the start. The
    // leading ':' tells a missing argument from an unknown option, and keeps
    // the parser's own messages back: ours say the same in one line.
    optind = 0;
    const QuietParser quiet;
    bool first = true;
    while (true) {
        // "h:" gives -h a formal argument, so "-h x" returns 'h' and falls to the Help check
        // below. The lone "-v" takes none.
        const int opt = getopt_long(argc, argv, ":h:t:k:p:c:l:v", kLongOptions, nullptr);
        if (opt == ':' && optopt == 'h') {
            // "-h" alone asks for the help, whatever its formal argument.
            options.action = WelbrinOptions::Action::Help;
            break;
        }
        if (opt == ':' || opt == '?') {
            // A typo must never run a collection the user did not ask for.
            const std::string word = optind > 0 && optind <= argc && argv[optind - 1] != nullptr ? argv[optind - 1] : "";
            const bool isLong = word.compare(0, 2, "--") == 0;
            std::string line;
            if (opt == ':' && isLong) {
                line = "option '" + word.substr(0, word.find('=')) + "' requires an argument";
            } else if (opt == ':') {
                line = "option -" + std::string(1, static_cast<char>(optopt)) + " requires an argument";
            } else if (!isLong) {
                line = "unrecognized option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            } else if (optopt != 0) {
                line = "option '" + word.substr(0, word.find('=')) + "' takes no argument";
            } else {
                line = "unrecognized option '" + word.substr(0, word.find('=')) + "'";
            }
            options = Refused(options, line);
            // Overrides the Refuse that Refused set, keeping its refusal line, so the caller also
            // shows the help.
            options.action = WelbrinOptions::Action::HelpRefused;
            break;
        }
        if (opt == -1) {
            // A command line with no option at all, such as "prog foo", shows the help instead of
            // running.
            if (first) {
                options.action = WelbrinOptions::Action::Help;
            }
            break;
        }
        first = false;
        // -v ends the parse at once: options after it, even invalid ones, are never checked.
        if (opt == 'v') {
            options.action = WelbrinOptions::Action::Version;
            break;
        }
        // What reaches here is 'h' with an argument or "--help", both asking for the help.
        if (opt != 't' && opt != 'k' && opt != 'p' && opt != 'c' && opt != 'l' && opt != kTextfileDir) {
            options.action = WelbrinOptions::Action::Help;
            break;
        }
        const std::string value = optarg != nullptr ? optarg : "";
        switch (opt) {
            case 't':
                if (!InputCheck::WholeNumber(value, 1, kWelbrinMaxSeconds, options.seconds)) {
                    return Refused(options, "invalid collection time \"" + value +
                                                "\" for -t: give a whole number of seconds from 1 to " +
                                                std::to_string(kWelbrinMaxSeconds));
                }
                break;
            case 'p':
                if (!InputCheck::WholeNumber(value, 1, INT_MAX, options.pid)) {
                    return Refused(options, "invalid process id \"" + value +
                                                "\" for -p: give a process id, a whole number of 1 or more");
                }
                break;
            case 'c': {
                std::string reason;
                if (!InputCheck::IsCpuList(value, coreCount, reason)) {
                    return Refused(options, "invalid CPU list \"" + value + "\" for -c (" + reason +
                                                "): give CPU numbers and ranges such as 0-3,8,10-11");
                }
                options.cpuList = value;
                break;
            }
            case 'k':
                if (!InputCheck::IsKeyword(value)) {
                    return Refused(options, "invalid keyword \"" + value +
                                                "\" for -k: use only letters, digits, '.', '_' and '-'");
                }
                options.keyword = value;
                break;
            case kTextfileDir:
                // Whether it may serve is told before anything is collected.
                if (value.empty()) {
                    return Refused(options, "invalid textfile directory \"\" for --textfile-dir: name the "
                                            "directory node_exporter reads, such as /var/lib/prometheus/node-exporter");
                }
                options.textfileDir = value;
                break;
            // Only 'l' reaches the default; the level is stored unchecked, and logLevelGiven
            // records that it was given explicitly.
            default:
                options.logLevelGiven = true;
                options.logLevel = value;
                break;
        }
    }
    // For -k, -c, -l and --textfile-dir a repeated option overwrites the earlier one, e.g. "-k a
    // -k b" keeps "b".
    return options;
}

// The defaults shown here are fixed text, not read from the caller's defaults or from
// kWelbrinMaxSeconds.
std::string WelbrinHelpText(const std::string& prog)
{
    std::string text;
    text += "\n";
    text += "  Usage: " + prog + " [OPTIONS...] \n";
    text += "          -t <collect seconds>      (optional)      default: 5\n";
    text += "          -k <output_dir keywords>  (optional)  \n";
    text += "          -p <process pid>          (optional)  \n";
    text += "          -c <cpu list>             (optional)  \n";
    text += "          -l <log level>            (optional)      default: error\n";
    text += "          --textfile-dir=<dir>      (optional)      the run's figures for node_exporter, in <dir>\n";
    text += "          -v (show version)         (optional)  \n\n";
    text += "  Example1 (set parameters) : " + prog + "  -t  5  -k  test  -p  1356\n";
    text += "  Example2 (set parameters) : " + prog + "  -t  5  -k  test  -c  0-3\n";
    text += "  Example3 (default)        : " + prog + "\n\n";
    return text;
}

std::string WelbrinVersionText()
{
    return std::string("Version: ") + "5.2" + "  Build Time: " + "20241213022434" + "\n";
}
