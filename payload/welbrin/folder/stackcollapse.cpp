// stackcollapse-perf.pl, native: folds the text that `perf script` prints for
// samples recorded with call graphs into one line per distinct stack, root
// first, frames joined by ";" and followed by a space and what the stack
// weighs, the input of flamegraph.pl. Welbrin carries it under the name and
// command line its result files have always shown; the folding rules are
// those written at the head of stackcollapse-perf-reference.pl, whose output
// this program writes to the byte.
//
// The input is read in blocks and only the distinct stacks are kept, so a
// gigabyte of text from a large server folds in the memory of its stacks.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "PerfScriptFolder.h"

namespace {

constexpr char kName[] = "stackcollapse-perf.pl";

const char kUsage[] =
    "usage: stackcollapse-perf.pl [options] [file ...]\n"
    "  --pid                root frame is process-name-pid\n"
    "  --tid                root frame is process-name-pid/tid\n"
    "  --kernel             mark kernel frames with _[k]\n"
    "  --jit                mark JIT frames (perf-<pid>.map, jitted-*.so) with _[j]\n"
    "  --inline             mark inlined frames with _[i]\n"
    "  --all                all three marks\n"
    "  --event-filter=EVENT fold only samples of EVENT (default: the first event seen)\n"
    "  --all-events         fold the samples of every event\n"
    "  --off-cpu-time       weigh sched_switch stacks by the time switched out (us)\n"
    "  --process=PID        fold only the tasks of process PID\n"
    "  --stats=FILE         write the folding's figures to FILE\n"
    "  -h, --help           this text\n"
    "Reads the output of `perf script` from the files or standard input and writes\n"
    "folded stacks (\"frame;frame;frame count\") to standard output.\n";

[[noreturn]] void Usage(int status)
{
    std::fputs(kUsage, status ? stderr : stdout);
    std::fflush(stdout);
    std::exit(status);
}

struct CommandLine {
    folder::FoldOptions fold;
    bool all = false;
    bool help = false;
    std::string stats;
    std::vector<std::string> files;
};


CommandLine Parse(int argc, char** argv)
{
    CommandLine cl;
    bool rootPid = false, rootTid = false, kernel = false, jit = false, inlined = false, allEvents = false,
         offCpu = false;
    std::string event, process;
    // The options as data: each long name and where it goes (a flag, or a
    // text for those that take a value); unique abbreviations are accepted.
    struct OptionWord {
        const char* name;
        bool* flag;
        std::string* text;
    };
    const OptionWord words[] = {
        {"pid", &rootPid, nullptr},       {"tid", &rootTid, nullptr},
        {"kernel", &kernel, nullptr},     {"jit", &jit, nullptr},
        {"inline", &inlined, nullptr},    {"all", &cl.all, nullptr},
        {"event-filter", nullptr, &event}, {"all-events", &allEvents, nullptr},
        {"off-cpu-time", &offCpu, nullptr}, {"process", nullptr, &process},
        {"stats", nullptr, &cl.stats},     {"help", &cl.help, nullptr},
    };
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            for (++i; i < argc; ++i) {
                cl.files.emplace_back(argv[i]);
            }
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            cl.files.push_back(arg);  // "-" is standard input
            continue;
        }
        if (arg[1] != '-') {
            // Single letters, bundled: only -h.
            for (size_t k = 1; k < arg.size(); ++k) {
                if (arg[k] == 'h') {
                    cl.help = true;
                } else {
                    std::fprintf(stderr, "Unknown option: %c\n", arg[k]);
                    bad = true;
                }
            }
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionWord* match = nullptr;
        std::vector<std::string> candidates;
        for (const auto& word : words) {
            if (name == word.name) {
                match = &word;
                candidates = {word.name};
                break;
            }
            if (!name.empty() && std::strncmp(word.name, name.c_str(), name.size()) == 0) {
                match = &word;
                candidates.emplace_back(word.name);
            }
        }
        if (candidates.empty()) {
            std::fprintf(stderr, "Unknown option: %s\n", name.c_str());
            bad = true;
            continue;
        }
        if (candidates.size() > 1) {
            std::sort(candidates.begin(), candidates.end());
            std::string list;
            for (const auto& candidate : candidates) {
                list += (list.empty() ? "" : ", ") + candidate;
            }
            std::fprintf(stderr, "Option %s is ambiguous (%s)\n", name.c_str(), list.c_str());
            bad = true;
            continue;
        }
        if (match->flag) {
            if (eq != std::string::npos) {
                std::fprintf(stderr, "Option %s does not take an argument\n", match->name);
                bad = true;
                continue;
            }
            *match->flag = true;
        } else if (eq != std::string::npos) {
            *match->text = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            *match->text = argv[++i];
        } else {
            std::fprintf(stderr, "Option %s requires an argument\n", match->name);
            bad = true;
        }
    }
    if (bad) {
        Usage(1);
    }
    cl.fold.rootPid = rootPid;
    cl.fold.rootTid = rootTid;
    cl.fold.marks = {kernel || cl.all, jit || cl.all, inlined || cl.all};
    cl.fold.event = event;
    cl.fold.allEvents = allEvents;
    cl.fold.offCpuTime = offCpu;
    cl.fold.process = process;
    return cl;
}

bool IsProcessId(const std::string& text)
{
    if (text.empty() || text[0] < '1' || text[0] > '9') {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Feeds the lines of one input to the folder, a block at a time; a last line
// without its line feed is a line too. Returns false (errno set) when the
// input could not be read.
bool FoldInput(int fd, folder::PerfScriptFolder& folder)
{
    constexpr size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock);
    std::string carry;  // the start of a line that runs past the block
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        const char* p = block.data();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                carry.append(p, end);
                break;
            }
            if (carry.empty()) {
                folder.Line(std::string_view(p, static_cast<size_t>(nl - p)));
            } else {
                carry.append(p, nl);
                folder.Line(carry);
                carry.clear();
            }
            p = nl + 1;
        }
    }
    if (!carry.empty()) {
        folder.Line(carry);
    }
    return true;
}

// Standard output in large writes, every one checked.
class Output {
public:
    void Add(std::string_view text)
    {
        buffer_.append(text);
        if (buffer_.size() >= (1u << 16)) {
            Flush();
        }
    }
    bool Flush()
    {
        size_t done = 0;
        while (ok_ && done < buffer_.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok_ = false;
                error_ = errno;
            } else {
                done += static_cast<size_t>(n);
            }
        }
        buffer_.clear();
        return ok_;
    }
    int Error() const { return error_; }

private:
    std::string buffer_;
    bool ok_ = true;
    int error_ = 0;
};

// The figures as "name value" lines; a failure ends with the C library's
// error number as status, as it always has.
void WriteStats(const std::string& path, const folder::PerfScriptFolder& folder)
{
    FILE* out = std::fopen(path.c_str(), "w");
    bool ok = out != nullptr;
    if (ok) {
        for (const auto& [name, value] : folder.Figures()) {
            ok = ok && std::fprintf(out, "%s %llu\n", name.c_str(), static_cast<unsigned long long>(value)) > 0;
        }
        errno = 0;
        ok = (std::fclose(out) == 0) && ok;
    }
    if (!ok) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kName, path.c_str(), std::strerror(error));
        std::exit(error ? (error & 0xff) : 255);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine cl = Parse(argc, argv);
    if (cl.help) {
        Usage(0);
    }
    if (!cl.fold.process.empty() && !IsProcessId(cl.fold.process)) {
        std::fprintf(stderr, "%s: --process wants a process id, not '%s'\n", kName, cl.fold.process.c_str());
        return 1;
    }
    for (const auto& file : cl.files) {
        if (file != "-" && ::access(file.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "%s: cannot read %s\n", kName, file.c_str());
            return 1;
        }
    }
    if (cl.files.empty()) {
        cl.files.emplace_back("-");
    }

    folder::PerfScriptFolder folder(cl.fold, stderr);
    for (const auto& file : cl.files) {
        const int fd = file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !FoldInput(fd, folder)) {
            std::fprintf(stderr, "%s: cannot read %s: %s\n", kName, file.c_str(), std::strerror(errno));
            return 1;
        }
        if (fd != STDIN_FILENO) {
            ::close(fd);
        }
    }
    folder.Finish();

    Output out;
    for (const auto& [stack, weight] : folder.Sorted()) {
        out.Add(stack);
        out.Add(" ");
        out.Add(weight);
        out.Add("\n");
    }
    if (!out.Flush()) {
        std::fprintf(stderr, "%s: cannot write the folded stacks: %s\n", kName, std::strerror(out.Error()));
        return 1;
    }
    if (!cl.stats.empty()) {
        WriteStats(cl.stats, folder);
    }
    return 0;
}
