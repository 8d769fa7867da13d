/*
 * Puts the whole password into a fresh close-on-exec pipe, closes the write end, then moves the
 * read end to a descriptor numbered 3 or above that is not closed on exec. The caller receives
 * that number, or -1 with error set. An empty password leaves the pipe empty, so the reader meets
 * its end at once.
 */
#include "PasswordPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int PasswordPipe(const std::string& password, std::string& error)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for the BMC password: ") + std::strerror(errno);
        return -1;
    }
    // A pipe holds far more than the longest password accepted, so the
    // whole password is written before the tool starts.
    size_t done = 0;
    while (done < password.size()) {
        const ssize_t n = ::write(fds[1], password.data() + done, password.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write or any error other than EINTR gives up, with both ends closed.
        if (n <= 0) {
            error = std::string("cannot write the BMC password to its pipe: ") + std::strerror(errno);
            ::close(fds[0]);
            ::close(fds[1]);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
    // F_DUPFD returns the lowest free descriptor at or above 3 and the copy does not carry
    // FD_CLOEXEC, so only this copy reaches the child.
    const int inherited = ::fcntl(fds[0], F_DUPFD, 3);
    ::close(fds[0]);
    if (inherited < 0) {
        error = std::string("cannot pass the BMC password's pipe on: ") + std::strerror(errno);
        return -1;
    }
    return inherited;
}
