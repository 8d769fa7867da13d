/*
 * Runs a program through fork and execve, with three close-on-exec pipes for its standard input,
 * output and error, and drives all three from a single poll loop. The loop feeds `input` without
 * blocking and collects both outputs until both reach end of file or the child is killed. The
 * child is killed with SIGKILL when the deadline passes or when its output would pass maxOut.
 * Afterwards every parent end is closed, the child is reaped, SIGPIPE's previous handling is
 * restored, and the status or failure is set from the breach flags or the wait status.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers point into the strings of `words`, so `words` must outlive the returned vector; the
// trailing null ends the list as execve requires.
std::vector<char*> Pointers(const std::vector<std::string>& words)
{
    std::vector<char*> out;
    for (const auto& w : words) {
        out.push_back(const_cast<char*>(w.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Closes only the ends that were opened and marks them -1, so the same cleanup serves when pipe2
// fails partway through.
void CloseBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            close(fds[i]);
            fds[i] = -1;
        }
    }
}

}  // namespace

ChildResult RunChild(const std::string& path, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env, const std::string& input, const ChildLimits& limits)
{
    ChildResult result;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // O_CLOEXEC keeps the parent's pipe ends out of the executed program; dup2 onto 0, 1 and 2
    // gives the child copies without that flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.failure = std::string("cannot create a pipe: ") + std::strerror(errno);
        CloseBoth(in);
        CloseBoth(out);
        CloseBoth(err);
        return result;
    }
    // Built before fork, so that the child only calls dup2, execve, write and _exit.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = fork();
    if (pid < 0) {
        result.failure = std::string("cannot start a process: ") + std::strerror(errno);
        CloseBoth(in);
        CloseBoth(out);
        CloseBoth(err);
        return result;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(path.c_str(), args.data(), envp.data());
        const char msg[] = "cannot execute the program\n";
        ssize_t ignored = write(2, msg, sizeof(msg) - 1);
        (void)ignored;
        // A failed execve exits with 127, so the parent sees an ordinary exit status of 127, with
        // the message in `err`.
        _exit(127);
    }
    // The parent must drop the child's ends; while it holds the write ends of out and err, those
    // pipes never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that stops reading must not kill us with SIGPIPE.
    struct sigaction ignorePipe {};
    struct sigaction previous {};
    ignorePipe.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignorePipe, &previous);

    size_t written = 0;
    int inFd = in[1];
    // Never block on the child's input while its output waits to be read.
    fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
    // With nothing to send, stdin is closed at once, so the child reads end of file straight away.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0];
    int errFd = err[0];
    bool stopped = false;
    // Ends the child at once; its pipes then reach their end.
    auto stop = [&stopped, pid]() {
        if (!stopped) {
            kill(pid, SIGKILL);
            stopped = true;
        }
    };
    // Once the child is ended nothing more is read: a process it left
    // behind could hold the pipes open.
    while ((outFd >= 0 || errFd >= 0) && !stopped) {
        struct pollfd fds[3];
        int n = 0;
        if (inFd >= 0) {
            fds[n++] = {inFd, POLLOUT, 0};
        }
        if (outFd >= 0) {
            fds[n++] = {outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            fds[n++] = {errFd, POLLIN, 0};
        }
        // Without a deadline, poll waits indefinitely; with one, it waits the milliseconds left
        // plus 1, capped at one minute. For example, 90 s left gives 60000 ms, and the next pass
        // recomputes from about 30000.
        int timeout = -1;
        if (limits.hasDeadline && !stopped) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limits.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.deadlinePassed = true;
                stop();
                break;
            }
            timeout = static_cast<int>(std::min<long long>(left.count() + 1, 60 * 1000));
        }
        // A poll error other than EINTR leaves the loop; the descriptors are then closed and the
        // child waited for below.
        if (poll(fds, static_cast<nfds_t>(n), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                // Partial writes advance `written`. The descriptor is closed once everything is
                // sent or on a real error; with SIGPIPE ignored, a child that stopped reading
                // shows up here as EPIPE.
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) {
                    written += static_cast<size_t>(w);
                }
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buf[4096];
            ssize_t r = read(fds[i].fd, buf, sizeof(buf));
            if (r > 0 && fds[i].fd == outFd) {
                // The check comes before appending. With maxOut at 8 MiB and 100 bytes of room
                // left, a 4096-byte read stops the child and is never kept.
                if (limits.maxOut != 0 && result.out.size() + static_cast<size_t>(r) > limits.maxOut) {
                    // Never more than the bound in memory: the child ends here.
                    result.outTooLarge = true;
                    stop();
                    break;
                }
                result.out.append(buf, static_cast<size_t>(r));
            } else if (r > 0) {
                // Bytes past maxErr are still read, so the child never blocks on a full error
                // pipe; they are simply not kept.
                const size_t room = limits.maxErr > result.err.size() ? limits.maxErr - result.err.size() : 0;
                result.err.append(buf, std::min(room, static_cast<size_t>(r)));
            } else if (r == 0 || errno != EINTR) {
                if (fds[i].fd == outFd) {
                    close(outFd);
                    outFd = -1;
                } else {
                    close(errFd);
                    errFd = -1;
                }
            }
        }
    }
    if (inFd >= 0) {
        close(inFd);
    }
    if (outFd >= 0) {
        close(outFd);
    }
    if (errFd >= 0) {
        close(errFd);
    }
    int wstatus = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGPIPE, &previous, nullptr);
    // The breach flags come before the wait status, which after our SIGKILL would otherwise only
    // report signal 9.
    if (result.outTooLarge || result.deadlinePassed) {
        result.status = -1;
        result.failure = result.outTooLarge ? "its output passed the bound" : "its time ran out";
    } else if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else {
        result.failure = "the program was ended by signal " + std::to_string(WTERMSIG(wstatus));
    }
    return result;
}
