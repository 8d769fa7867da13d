#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "CpuList.h"
#include "KeywordText.h"
#include "OstrumModel.h"
#include "ReportRegistry.h"
#include "TargetLookup.h"
#include "Version.h"
#include "common.h"

namespace {

const char* kShortOptions = "hm:s:t:i:k:p:K:c:l:ve:d:";

// The options with a long form only.
const int kTextfileDirOption = 0x100;
const int kGroupedOption = 0x101;

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"mode", required_argument, nullptr, 'm'},
    {"state", required_argument, nullptr, 's'},
    {"exec", required_argument, nullptr, 'e'},
    {"times", required_argument, nullptr, 't'},
    {"interval", required_argument, nullptr, 'i'},
    {"outkeyword", required_argument, nullptr, 'k'},
    {"pid", required_argument, nullptr, 'p'},
    {"cpu", required_argument, nullptr, 'c'},
    {"loglevel", required_argument, nullptr, 'l'},
    {"version", no_argument, nullptr, 'v'},
    {"dest", required_argument, nullptr, 'd'},
    {"textfile-dir", required_argument, nullptr, kTextfileDirOption},
    {"grouped", no_argument, nullptr, kGroupedOption},
    {nullptr, 0, nullptr, 0},
};

// Integer option values: decimal, leading blanks and text after the number
// ignored, as the standard conversion reads them; no number at all or a
// value outside [low, high] is refused.
bool ParseIntOption(const char* text, long low, long high, int& value)
{
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// The keyword ends the run directory's name after a 27-character stamp and
// "_"; a name has at most 255 bytes.
constexpr size_t kMaxOutKeyword = 200;

bool IsOutKeyword(const std::string& text)
{
    return text.size() <= kMaxOutKeyword && IsKeywordText(text);
}

// A value as shown in a refusal: long texts (a -K of thousands of
// parentheses) are cut so the refusal stays one readable line.
std::string Shown(const std::string& value)
{
    constexpr size_t kShown = 40;
    return value.size() <= kShown ? value : value.substr(0, kShown) + "...";
}

const OstrumModel& MachineModel(LinuxOperate& lop)
{
    return OstrumModels::Of(lop.GetQuendarProcessor());
}

// The modes a run can measure on this processor: those its model has a
// report for, as the help lists them.
std::vector<std::string> KnownModes(LinuxOperate& lop)
{
    std::vector<std::string> modes = {"all"};
    for (const std::string& mode : ReportRegistry::ModesOf(MachineModel(lop))) {
        modes.push_back(mode);
    }
    return modes;
}

const std::vector<std::string> kKnownStates = {"all", "user", "kernel", "hypervisor"};

bool IsOneOf(const std::string& value, const std::vector<std::string>& names)
{
    return std::find(names.begin(), names.end(), value) != names.end();
}

// "a, b or c"
std::string Alternatives(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

// A -c list must name CPUs this machine has, and at least one of them must be
// online: offline CPUs are dropped silently, but a list of nothing but
// offline CPUs would measure nothing.
bool CheckCpuListOnMachine(const std::string& cpu, LinuxOperate& lop, std::ostream& err)
{
    if (cpu == "-1") {
        return true;
    }
    const int cores = lop.GetCoreCount();
    for (const auto& range : ParseCpuList(cpu).ranges) {
        if (range.second >= cores) {
            err << "invalid -c value '" << Shown(cpu) << "': this machine has CPUs 0-" << cores - 1 << " only"
                << std::endl;
            return false;
        }
    }
    if (TargetLookup::CpusOf(lop, cpu).empty()) {
        err << "invalid -c value '" << Shown(cpu) << "': every CPU listed is offline (online: "
            << lop.GetCpuListstr(TargetLookup::CpusOf(lop, "0-" + std::to_string(cores - 1))) << ")" << std::endl;
        return false;
    }
    return true;
}

// The checks that need the whole command line, then the maps.
int Finish(CommandLineOptions& options, LinuxOperate& lop, std::ostream& err)
{
    if (!CheckCpuListOnMachine(options.cpu, lop, err)) {
        return 1;
    }
    if (options.times == 0 && options.textfileDir.empty()) {
        // A run until stopped keeps no files of its own: without a metrics
        // file its figures would go nowhere but the terminal.
        err << "-t 0 (a run until stopped) needs --textfile-dir=DIR, where its figures go every period" << std::endl;
        return 1;
    }
    if (!options.threadKeywords.empty() && options.pid == -1 && options.command.empty()) {
        // Without a process there are no thread names to match: the run
        // would measure the whole system and ignore the keywords.
        err << "-K needs -p or -e: its keywords pick threads of the measured process by name" << std::endl;
        return 1;
    }
    const OstrumModel& model = MachineModel(lop);
    if (options.grouped && model.counters == 0) {
        // The size of a group is the core PMU's programmable counters: a
        // larger group would never run.
        std::vector<std::string> known;
        for (const OstrumModel& each : kOstrumModels) {
            if (each.counters != 0) {
                known.emplace_back(each.name);
            }
        }
        err << "--grouped needs the number of programmable counters of this processor's core PMU, which Ostrum does "
               "not know for it (known for "
            << Alternatives(known) << ")" << std::endl;
        return 1;
    }
    BuildMaps(options, model);
    return -1;
}

// A -d path as shown and used: any path but an empty one; control
// characters are refused so the path can be shown as it is.
bool IsDestPath(const std::string& text)
{
    if (text.empty() || text.size() >= PATH_MAX) {
        return false;
    }
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void VersionInfo(std::ostream& out)
{
    out << "Version: " << kOstrumVersion << "  Build Time: " << kOstrumBuildTime << "\n";
    out.flush();
}

}  // namespace

void HelpInfo(const std::string& argv0, LinuxOperate& lop, std::ostream& out)
{
    out << "\n";
    out << " Usage: " << argv0 << " [OPTIONS...] \n";
    out << "          -m, --mode <mode>                       (optional)      default: all\n";
    out << "             all          : get all info\n";
    const OstrumModel& model = MachineModel(lop);
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        if (ReportRegistry::Measures(model, mode.mode)) {
            out << mode.help;
        }
    }
    out << "          -s, --state <mode>                        (optional)      default: all\n";
    out << "             all          : get pmu in user,kernel,hypervisor state\n";
    out << "             user         : only get pmu in user\n";
    out << "             kernel       : only get pmu in kernel\n";
    out << "             hypervisor   : only get pmu in hypervisor\n";
    out << "          -e, --exec <exec command>                 (optional)\n";
    out << "          -t, --times <collect times>               (optional)      default: 10\n";
    out << "             0            : run until stopped (with --textfile-dir)\n";
    out << "          -i, --interval <print interval second>    (optional)      default: 5\n";
    out << "          -k, --outkeyword <output_dir keywords>    (optional)  \n";
    out << "          -p, --pid <process pid>                   (optional)      default: -1\n";
    out << "          -K, --thread keywords                     (optional) \n";
    out << "          -d, --dest <save dir path>                (optional)      default: "
           "./perf_results/`date +%Y-%m-%d-%H-%M-%S`\n";
    out << "          -c, --cpu <cpu list>                      (optional)      default: 0-" << lop.GetCoreCount() - 1
        << "\n";
    out << "          -l, --loglevel <debug/info/warn/error>    (optional)      default: \n";
    out << "              --textfile-dir <dir>                  (optional)  \n";
    out << "             write each period's figures to <dir>/quendar_ostrum.prom for node_exporter\n";
    out << "              --grouped                             (optional)  \n";
    out << "             count each figure's events together (one group per CPU, read in one call)\n";
    out << "          -h, --help (show help info)               (optional)  \n\n";
    out << "          -v, --version (show version)              (optional)  \n\n";
    out << " Example1 (default run)    : " << argv0 << "\n";
    out << " Example2 (set parameters) : " << argv0 << " -m bandwidth -t 1 -i 5 -p 12345 -K \"IO|RPC\" \n\n";
    out << " Example3 (set parameters) : " << argv0 << " -m topdown -t 1 -i 1 -e ./stream \n\n";
    out << " Tips1: if appears nan%, try run sub mode {bandwidth|cache-miss|access|topdown}, or increase -i params "
           "values.\n";
    out << " Tips2: if catch topdown by pid, maybe some sub values appears exception, ignore it.\n\n";
    out.flush();
}

void BuildMaps(CommandLineOptions& options, const OstrumModel& model)
{
    options.modes.clear();
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        options.modes[mode.mode] = options.mode == mode.mode;
    }
    if (options.mode == "all") {
        for (const std::string& mode : ReportRegistry::ModesOf(model)) {
            options.modes[mode] = true;
        }
    }

    int user = 1;
    int kernel = 1;
    int hv = 1;
    if (options.state == "all") {
        user = kernel = hv = 0;
    } else if (options.state == "user") {
        user = 0;
    } else if (options.state == "kernel") {
        kernel = 0;
    } else if (options.state == "hypervisor") {
        hv = 0;
    }
    options.privileges = {{"exclude_user", user}, {"exclude_kernel", kernel}, {"exclude_hv", hv}};
    options.params = {{"threadKeywords", options.threadKeywords}};
    if (!options.textfileDir.empty()) {
        options.params["textfileDir"] = options.textfileDir;
    }
    if (options.times == 0) {
        options.params["untilStopped"] = "1";
    }
    if (options.grouped) {
        options.params["groupCounters"] = std::to_string(model.counters);
    }
}

CommandLineRequest RequestOf(int argc, char** argv)
{
    if (argc <= 1) {
        return CommandLineRequest::Run;
    }
    // The parser reorders the vector it reads; the run's parse needs the
    // words after -e in the order given.
    std::vector<char*> words(argv, argv + argc);
    words.push_back(nullptr);
    optind = 0;  // 0: full restart of the GNU parser
    opterr = 0;  // the run's parse reports what it cannot read
    CommandLineRequest request = CommandLineRequest::Run;
    for (bool first = true;; first = false) {
        const int opt = getopt_long(argc, words.data(), kShortOptions, kLongOptions, nullptr);
        if (opt == -1) {
            request = first ? CommandLineRequest::Help : CommandLineRequest::Run;
            break;
        }
        if (opt == 'h' || opt == 'v') {
            request = opt == 'h' ? CommandLineRequest::Help : CommandLineRequest::Version;
            break;
        }
        if (opt == 'e' || opt == '?' || opt == ':') {
            break;
        }
    }
    optind = 0;
    opterr = 1;
    return request;
}

int ParseCommandLine(int argc, char** argv, LinuxOperate& lop, CommandLineOptions& options, std::ostream& out,
                     std::ostream& err)
{
    const std::string argv0 = argc > 0 ? argv[0] : "ostrum";
    switch (RequestOf(argc, argv)) {
    case CommandLineRequest::Help:
        HelpInfo(argv0, lop, out);
        return 0;
    case CommandLineRequest::Version:
        VersionInfo(out);
        return 0;
    case CommandLineRequest::Run:
        break;
    }
    if (argc > 1) {
        optind = 0;  // 0: full restart of the GNU parser (tests parse many times)
        opterr = 1;
        for (;;) {
            const int opt = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
            if (opt == -1) {
                break;
            }
            const std::string value = optarg != nullptr ? optarg : "";
            switch (opt) {
            case 'm':
                if (!IsOneOf(value, KnownModes(lop))) {
                    err << "invalid -m value '" << Shown(value) << "': expected " << Alternatives(KnownModes(lop))
                        << std::endl;
                    return 1;
                }
                options.mode = value;
                break;
            case 's':
                if (!IsOneOf(value, kKnownStates)) {
                    err << "invalid -s value '" << Shown(value) << "': expected " << Alternatives(kKnownStates)
                        << std::endl;
                    return 1;
                }
                options.state = value;
                break;
            case 't':
                if (!ParseIntOption(optarg, 0, 1000000, options.times)) {
                    err << "invalid -t value '" << value << "': expected a number of periods from 1 to 1000000, "
                        << "or 0 to run until stopped" << std::endl;
                    return 1;
                }
                break;
            case 'i':
                if (!ParseIntOption(optarg, 1, 86400, options.interval)) {
                    err << "invalid -i value '" << value << "': expected a number of seconds from 1 to 86400"
                        << std::endl;
                    return 1;
                }
                break;
            case 'p':
                if (!ParseIntOption(optarg, -1, INT_MAX, options.pid) || options.pid == 0) {
                    err << "invalid -p value '" << value << "': expected a process or thread id (a positive number), "
                        << "or -1 for none" << std::endl;
                    return 1;
                }
                break;
            case 'k':
                if (!IsOutKeyword(value)) {
                    err << "invalid -k value '" << Shown(value) << "': the keyword may hold only letters, digits, "
                        << "'.', '_' and '-', at most " << kMaxOutKeyword << " of them" << std::endl;
                    return 1;
                }
                options.outKeywords = value;
                break;
            case 'K':
                if (!lop.IsThreadKeywordsText(value)) {
                    err << "invalid -K value '" << Shown(value) << "': expected a regular expression (ECMAScript "
                        << "syntax, no back-references) of at most " << LinuxOperate::kMaxThreadKeywordsLength
                        << " characters with groups nested at most " << LinuxOperate::kMaxThreadKeywordsDepth
                        << " deep" << std::endl;
                    return 1;
                }
                options.threadKeywords = value;
                break;
            case 'c':
                if (!lop.IsCpuListText(value)) {
                    err << "invalid -c value '" << Shown(value)
                        << "': expected -1 or CPU numbers and ranges separated by commas, such as 0-3,8" << std::endl;
                    return 1;
                }
                options.cpu = value;
                break;
            case 'l':
                g_loglevel = value;
                break;
            case 'd':
                if (!IsDestPath(value)) {
                    err << "invalid -d value: expected the path of a directory, without control characters" << std::endl;
                    return 1;
                }
                options.dest = value;
                break;
            case kGroupedOption:
                options.grouped = true;
                break;
            case kTextfileDirOption:
                if (!IsDestPath(value)) {
                    err << "invalid --textfile-dir value: expected the path of a directory, without control characters"
                        << std::endl;
                    return 1;
                }
                options.textfileDir = value;
                break;
            case 'e':
                // The command is the argument of -e in whatever form it came
                // (-e cmd, -ecmd, --exec cmd, --exec=cmd, an abbreviation of
                // --exec), then every word after it: the parser stops here,
                // and the words it has not reached yet are still in the order
                // the user gave them.
                // The words reach the program as they are: none is joined
                // to another or split.
                options.commandWords.assign(1, value);
                for (int i = optind; i < argc; ++i) {
                    options.commandWords.emplace_back(argv[i]);
                }
                options.command.clear();
                for (const std::string& word : options.commandWords) {
                    options.command += word + " ";
                }
                return Finish(options, lop, err);
            default:
                HelpInfo(argv0, lop, out);
                return 1;
            }
        }
    }
    return Finish(options, lop, err);
}
