// Running other programs: through the shell (/bin/sh -c) or directly (fork and
// execve), waiting for them or leaving them in the background.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "CpuTime.h"
#include "LinuxOperate.h"
#include "Logger.h"
#include "PrintableText.h"
#include "Text.h"
#include "ProgramPath.h"
#include "obfuscator.h"

extern char** environ;

namespace {
Logger log;
String innerStr;

// A command ended by a signal reports 128 + the signal, as shells do, so it
// never passes for a success.
int StatusOfWait(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return 1;
}

void RemoveOneLineEnd(std::string& text)
{
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
}

// Echoes a piece of command output as a raw line; the text is never used as
// a format. The logger shows whatever the output carries visibly.
void EchoPiece(std::string text)
{
    RemoveOneLineEnd(text);
    QUENDAR_LOG(NONE, "%s", text.c_str());
}

// How many bytes at the end of `text` begin a UTF-8 character that is not
// complete yet (0 when it ends on a whole character or on bytes that are
// no UTF-8 at all).
size_t UnfinishedCharacter(const std::string& text)
{
    for (size_t back = 1; back <= 3 && back <= text.size(); back++) {
        const unsigned char byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xc0) == 0x80) {
            continue;
        }
        const size_t needed = byte >= 0xf0 && byte <= 0xf4 ? 4 : byte >= 0xe0 && byte <= 0xef ? 3
                              : byte >= 0xc2 && byte <= 0xdf ? 2 : 0;
        return needed > back ? back : 0;
    }
    return 0;
}

// Echoes a command's output piece by piece as it is read. A character whose
// bytes fall on both sides of a read is held back and echoed whole with the
// next piece, so output in any script reads in the log as on a terminal.
class OutputEcho {
public:
    void Piece(const char* bytes, size_t length)
    {
        std::string text = m_held;
        text.append(bytes, length);
        const size_t held = UnfinishedCharacter(text);
        m_held = text.substr(text.size() - held);
        text.resize(text.size() - held);
        if (!text.empty()) {
            EchoPiece(text);
        }
    }
    void Finish()
    {
        if (!m_held.empty()) {
            EchoPiece(m_held);
            m_held.clear();
        }
    }

private:
    std::string m_held;
};

// Reaps the child (-1 when it cannot); with `cpu`, its CPU time and that of
// all it waited for (none when it could not be reaped).
int WaitChild(pid_t child, CpuTime* cpu = nullptr)
{
    int waitStatus = 0;
    struct rusage usage {};
    while (::wait4(child, &waitStatus, 0, &usage) < 0) {
        if (errno != EINTR) {
            if (cpu != nullptr) {
                *cpu = CpuTime();
            }
            return -1;
        }
    }
    if (cpu != nullptr) {
        *cpu = CpuTime::Of(usage);
    }
    return waitStatus;
}

std::vector<char*> PointerArray(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(&word[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program at `path` with `argv` and `environment`, its standard
// output (and, with `withErrors`, its error output) read into `result`;
// false when no pipe or no process could be had. The program is started
// with posix_spawn and reaped here rather than through popen, so that its
// resource usage (its own and that of every process it waited for) can be
// read when it is reaped.
bool RunSpawned(const char* path, std::vector<std::string> argv, char* const* environment, bool withErrors,
                RunResult& result)
{
    result = RunResult();
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (withErrors) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    }
    std::vector<char*> argPointers = PointerArray(argv);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path, &actions, nullptr, argPointers.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        errno = spawned;
        return false;
    }
    std::FILE* pipe = ::fdopen(fds[0], "r");
    if (pipe == nullptr) {
        ::close(fds[0]);
    } else {
        char line[1024];
        OutputEcho echo;
        while (std::fgets(line, sizeof(line), pipe) != nullptr) {
            const size_t length = std::strlen(line);
            result.output.append(line, length);
            echo.Piece(line, length);
        }
        echo.Finish();
        std::fclose(pipe);
    }
    RemoveOneLineEnd(result.output);
    const int waitStatus = WaitChild(child, &result.cpu);
    result.status = waitStatus < 0 ? 1 : StatusOfWait(waitStatus);
    QUENDAR_LOG(INFO, "retCode: %d", result.status);
    return true;
}

// Runs a wrapped command through the shell; false when no pipe could be had.
bool RunThroughShell(const std::string& wrapped, RunResult& result)
{
    return RunSpawned("/bin/sh", {"sh", "-c", wrapped}, environ, false, result);
}

struct ChildText {
    char bytes[64];
    size_t length;
};

// Writes a whole text with write(2): the only output a forked child of a
// threaded program may safely make before execve.
void WriteAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// "children execute...... <pid>" built without the allocator (after fork).
ChildText ChildBanner(pid_t pid)
{
    ChildText text{};
    const char prefix[] = "children execute...... ";
    size_t at = 0;
    for (; prefix[at] != '\0'; ++at) {
        text.bytes[at] = prefix[at];
    }
    char digits[24];
    size_t count = 0;
    unsigned long value = static_cast<unsigned long>(pid);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof(digits));
    while (count > 0) {
        text.bytes[at++] = digits[--count];
    }
    text.bytes[at++] = '\n';
    text.length = at;
    return text;
}

}  // namespace

int LinuxOperate::RunShell(std::string shellCommand, int showFlag)
{
    (void)showFlag;
    runShellRetStr.clear();
    // The system directories go last on the search path, so the caller's
    // own tools still win.
    shellCommand = OBFUSCATED("export PATH=$PATH:/usr/sbin ;") + shellCommand + OBFUSCATED("\n");
    QUENDAR_LOG(INFO, "shell cmd: %s", shellCommand.c_str());
    RunResult result;
    if (!RunThroughShell(shellCommand, result)) {
        throw std::runtime_error(OBFUSCATED("popen cmd fails"));
    }
    runShellRetCode = result.status;
    runShellRetStr = result.output;
    return runShellRetCode;
}

RunResult LinuxOperate::Shell(const std::string& shellCommand)
{
    QUENDAR_LOG(INFO, "shell cmd: %s", shellCommand.c_str());
    const std::string wrapped = OBFUSCATED("export PATH=$PATH:/usr/sbin:/sbin LC_NUMERIC=C ;") + shellCommand +
                                OBFUSCATED("\n");
    RunResult result;
    if (!RunThroughShell(wrapped, result)) {
        QUENDAR_LOG(ERROR, "return ret: %d", 0);
        throw std::runtime_error(OBFUSCATED("popen cmd fails"));
    }
    return result;
}

RunResult LinuxOperate::RunProgram(std::vector<std::string> argv, std::vector<std::string> environment)
{
    if (argv.empty()) {
        throw std::runtime_error(OBFUSCATED("no program to run"));
    }
    std::string shown;
    for (const std::string& word : argv) {
        shown += (shown.empty() ? "" : " ") + word;
    }
    QUENDAR_LOG(INFO, "shell cmd: %s", shown.c_str());
    std::vector<char*> envPointers = PointerArray(environment);
    const std::string path = argv.front();
    // A program that cannot be executed is refused here, with errno saying
    // why: posix_spawn reports a failed exec only where the C library can
    // see it (not under a user-mode emulator, where the child exits 127).
    if (::access(path.c_str(), X_OK) != 0) {
        throw std::runtime_error(OBFUSCATED("cannot start ") + path);
    }
    RunResult result;
    if (!RunSpawned(path.c_str(), std::move(argv), envPointers.data(), true, result)) {
        throw std::runtime_error(OBFUSCATED("cannot start ") + path);
    }
    return result;
}

std::pair<std::string, int> LinuxOperate::RunShellThread(std::string shellCommand, int showFlag)
{
    const RunResult result = Shell(shellCommand);
    if (showFlag == 1) {
        std::cout << PrintableLines(result.output) << std::endl;
    }
    return result.AsPair();
}

RunResult LinuxOperate::Execute(const std::string& pathName, const std::vector<std::string>& argv,
                                const std::string& envp)
{
    RunResult result;
    std::vector<std::string> args = argv;
    std::vector<std::string> envWords = Text::CommandWords(envp.empty() ? m_envp : envp);
    std::vector<char*> argPointers = PointerArray(args);
    std::vector<char*> envPointers = PointerArray(envWords);
    std::string shown;
    for (const std::string& word : argv) {
        shown += word + " ";
    }
    QUENDAR_LOG(INFO, "shell cmd: %s", shown.c_str());

    // Everything the child says when the program cannot start is prepared
    // here: after fork only write(2) and _exit are safe in a threaded caller.
    const std::string execFailure =
        log.GetLogShowOutString(log.m_logShowFormat, "ERROR", OBFUSCATED("execve failed to start the program")) +
        "\npathName:" + pathName + "\n" + shown + "\n";

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        log.LogShow(ERROR, "%s", OBFUSCATED("pipe failed").c_str());
        return result;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        log.LogShow(ERROR, "%s", OBFUSCATED("fork failed").c_str());
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::execve(pathName.c_str(), argPointers.data(), envPointers.data());
        WriteAll(STDOUT_FILENO, execFailure.data(), execFailure.size());
        ::_exit(1);
    }
    ::close(fds[1]);
    char piece[256];
    OutputEcho echo;
    for (;;) {
        const ssize_t n = ::read(fds[0], piece, sizeof(piece));
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fds[0]);
            log.LogShow(ERROR, "%s", OBFUSCATED("read from the program failed").c_str());
            WaitChild(child);
            return RunResult();
        }
        result.output.append(piece, static_cast<size_t>(n));
        echo.Piece(piece, static_cast<size_t>(n));
    }
    echo.Finish();
    ::close(fds[0]);
    const int waitStatus = WaitChild(child, &result.cpu);
    if (waitStatus >= 0) {
        result.status = StatusOfWait(waitStatus);
        QUENDAR_LOG(INFO, OBFUSCATED("child exit status: %d").c_str(), result.status);
    }
    RemoveOneLineEnd(result.output);
    return result;
}

std::pair<std::string, int> LinuxOperate::RunExecve(std::string pathName, std::vector<std::string> argv,
                                                    std::string envp, int showFlag)
{
    (void)showFlag;
    return Execute(pathName, argv, envp).AsPair();
}

std::pair<std::string, int> LinuxOperate::RunExecve(std::string pathName, std::string argv, std::string envp,
                                                    int showFlag)
{
    (void)showFlag;
    return Execute(pathName, Text::CommandWords(argv), envp).AsPair();
}

std::string LinuxOperate::ProgramPathOf(std::string word)
{
    // Looked up along the search path of the environment the program gets.
    return ResolveProgramPath(word, SearchPathOf(Text::CommandWords(m_envp)));
}

RunResult LinuxOperate::ExecuteLine(const std::string& commandLine)
{
    const std::vector<std::string> words = Text::CommandWords(commandLine);
    if (words.empty()) {
        log.LogShow(ERROR, "%s", OBFUSCATED("no program named in the command line").c_str());
        return RunResult();
    }
    return Execute(ProgramPathOf(words.front()), words, m_envp);
}

std::pair<std::string, int> LinuxOperate::RunExecve(std::string argv, int showFlag)
{
    (void)showFlag;
    return ExecuteLine(argv).AsPair();
}

namespace {

std::string Lowered(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

int LinuxOperate::ForkRunBackGround(std::string runCommand)
{
    std::vector<std::string> words = Text::CommandWords(runCommand);
    const std::string shown = Text::TrimSpaces(runCommand);
    if (words.empty()) {
        log.LogShow(NONE, "for pid = -1, failed to execute \"%s\": %s", shown.c_str(),
                    OBFUSCATED("no program named").c_str());
        return -1;
    }
    const std::string path = ProgramPathOf(words.front());
    std::vector<std::string> envWords;
    for (const std::string& word : Text::CommandWords(m_envp)) {
        // Proxy settings of the caller must not reach the measured command
        // (either spelling).
        if (Lowered(word).find("_proxy") == std::string::npos) {
            envWords.push_back(word);
        }
    }
    return StartInBackground(path, std::move(words), std::move(envWords), shown);
}

int LinuxOperate::ForkRunBackGround(std::vector<std::string> argv, std::vector<std::string> environment)
{
    std::string shown;
    for (const std::string& word : argv) {
        shown += (shown.empty() ? "" : " ") + word;
    }
    if (argv.empty() || argv.front().empty()) {
        log.LogShow(NONE, "for pid = -1, failed to execute \"%s\": %s", shown.c_str(),
                    OBFUSCATED("no program named").c_str());
        return -1;
    }
    std::vector<std::string> envWords;
    for (std::string& word : environment) {
        // Proxy settings of the caller must not reach the measured command
        // (any spelling); only the name decides, a value may say anything.
        if (Lowered(word.substr(0, word.find('='))).find("_proxy") == std::string::npos) {
            envWords.push_back(std::move(word));
        }
    }
    const std::string path = ResolveProgramPath(argv.front(), SearchPathOf(envWords));
    // A name found nowhere stays empty: it fails as a missing program, never
    // runs from the current directory.
    return StartInBackground(path, std::move(argv), std::move(envWords), shown);
}

std::vector<std::string> LinuxOperate::CallerEnvironment()
{
    std::vector<std::string> words;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        words.emplace_back(*entry);
    }
    return words;
}

int LinuxOperate::StartInBackground(const std::string& path, std::vector<std::string> words,
                                     std::vector<std::string> envWords, const std::string& shown)
{
    std::vector<char*> argPointers = PointerArray(words);
    std::vector<char*> envPointers = PointerArray(envWords);

    // The child reports a failed execve through this pipe; a successful one
    // closes it (close-on-exec), so the caller learns which happened before
    // it measures anything, and a program that never ran is not measured.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        log.LogShow(NONE, "for pid = -1, failed to execute \"%s\": %s", shown.c_str(), std::strerror(errno));
        return -1;
    }
    std::cout << "parent execute...... " << ::getpid() << std::endl;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        log.LogShow(NONE, "for pid = -1, failed to execute \"%s\": %s", shown.c_str(), std::strerror(err));
        return -1;
    }
    if (child == 0) {
        ::close(report[0]);
        const ChildText banner = ChildBanner(::getpid());
        WriteAll(STDOUT_FILENO, banner.bytes, banner.length);
        ::execve(path.c_str(), argPointers.data(), envPointers.data());
        const int err = errno;
        WriteAll(report[1], reinterpret_cast<const char*>(&err), sizeof(err));
        ::_exit(127);
    }
    ::close(report[1]);
    int execError = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &execError, sizeof(execError));
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        WaitChild(child);
        log.LogShow(NONE, "for pid = -1, failed to execute \"%s\": %s", shown.c_str(),
                    std::strerror(execError));
        return -1;
    }
    std::cout << "parent execute...... " << ::getpid() << std::endl;
    return child;
}
