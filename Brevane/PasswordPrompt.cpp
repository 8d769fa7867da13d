#include "PasswordPrompt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

// The signals that end the program while it waits at the prompt. Each one
// first puts the terminal back, then goes on to whatever was there before
// (by default: the end of the program by that signal).
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kEndingCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// Set before the handlers are installed and left alone while they are, so
// a handler reads them whole.
int g_terminal = -1;
struct termios g_saved;
struct sigaction g_previous[kEndingCount];
bool g_taken[kEndingCount];
volatile sig_atomic_t g_interrupted = 0;

void PutTerminalBack(int sig)
{
    const int savedErrno = errno;
    tcsetattr(g_terminal, TCSANOW, &g_saved);
    g_interrupted = sig;
    for (size_t i = 0; i < kEndingCount; ++i) {
        if (kEndingSignals[i] == sig) {
            sigaction(sig, &g_previous[i], nullptr);
        }
    }
    // Blocked while this handler runs, so it is delivered to the previous
    // disposition as soon as the handler returns.
    raise(sig);
    errno = savedErrno;
}

void TakeEndingSignals()
{
    struct sigaction action {};
    action.sa_handler = PutTerminalBack;
    sigemptyset(&action.sa_mask);
    for (const int sig : kEndingSignals) {
        sigaddset(&action.sa_mask, sig);
    }
    // No SA_RESTART: a signal that does not end the program still ends the
    // reading, since the echo is back on by then.
    for (size_t i = 0; i < kEndingCount; ++i) {
        g_taken[i] = false;
        if (sigaction(kEndingSignals[i], nullptr, &g_previous[i]) != 0) {
            continue;
        }
        // A signal the caller ignores (nohup) stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        g_taken[i] = sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

void GiveBackEndingSignals()
{
    for (size_t i = 0; i < kEndingCount; ++i) {
        if (g_taken[i]) {
            sigaction(kEndingSignals[i], &g_previous[i], nullptr);
        }
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR && g_interrupted == 0) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One line, byte by byte so that nothing after its end is taken from the
// terminal; a longer line than accepted is read to its end all the same, so
// its rest does not reach the shell.
bool ReadLine(int fd, size_t longest, std::string& line)
{
    bool tooLong = false;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR && g_interrupted == 0) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0 || c == '\n') {
            break;
        }
        any = true;
        if (line.size() < longest) {
            line += c;
        } else {
            tooLong = true;
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return any && !tooLong;
}

// Text of the command line shown on the terminal: control characters
// would act on it instead of being shown.
std::string Shown(std::string text)
{
    for (auto& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

}  // namespace

bool ReadHiddenLine(int terminal, int promptTo, const std::string& prompt, size_t longest, std::string& line)
{
    line.clear();
    if (tcgetattr(terminal, &g_saved) != 0) {
        return false;
    }
    g_terminal = terminal;
    g_interrupted = 0;
    // ^Z at the prompt takes effect once the terminal echoes again.
    sigset_t stop, previousMask;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, &previousMask);
    TakeEndingSignals();

    struct termios hidden = g_saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // TCSAFLUSH drops what was typed ahead, before the prompt, which would
    // otherwise have been shown.
    bool done = tcsetattr(terminal, TCSAFLUSH, &hidden) == 0 && WriteAll(promptTo, prompt) &&
                ReadLine(terminal, longest, line);
    tcsetattr(terminal, TCSANOW, &g_saved);
    // The line end typed was not shown either.
    WriteAll(promptTo, "\n");

    GiveBackEndingSignals();
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (g_interrupted != 0) {
        done = false;
    }
    if (!done) {
        line.clear();
    }
    return done;
}

bool ReadBmcPassword(const std::string& user, const std::string& host, size_t longest, std::string& password,
                     std::string& error)
{
    password.clear();
    const std::string tooLong = " (or it was longer than " + std::to_string(longest) + " bytes)";
    if (isatty(STDIN_FILENO) == 1) {
        // The prompt goes to the terminal even when standard output and
        // error are redirected; failing that, to standard error.
        const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const bool read = ReadHiddenLine(STDIN_FILENO, tty >= 0 ? tty : STDERR_FILENO,
                                         "BMC password of " + Shown(user) + " at " + Shown(host) + ": ", longest,
                                         password);
        if (tty >= 0) {
            ::close(tty);
        }
        if (!read) {
            error = "-P - asks for the BMC password at the terminal: none was typed" + tooLong;
        }
        return read;
    }
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) {
        line.clear();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty() || line.size() > longest) {
        error = "-P - reads the BMC password from the first line of standard input: none there" + tooLong;
        return false;
    }
    password = line;
    return true;
}
