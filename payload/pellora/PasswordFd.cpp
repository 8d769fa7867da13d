/*
 * Reads a secret from an inherited descriptor up to end of file, closes the descriptor on every
 * path, drops one trailing line end, and refuses empty or overlong text.
 */
#include "PasswordFd.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kLongestPassword = 4096;

}  // namespace

bool ReadPasswordFd(int fd, std::string& password, std::string& error)
{
    std::string text;
    char piece[512];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof(piece));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read the BMC password from descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(piece, static_cast<size_t>(n));
        // Reading stops once the text passes the limit plus two bytes, room for a CR LF ending. A
        // 4096-byte password followed by "\r\n" (4098 bytes) is still read whole, while anything
        // longer is rejected below.
        if (text.size() > kLongestPassword + 2) {
            break;
        }
    }
    ::close(fd);
    // Only one line end is removed. For example, "pw\n\n" becomes "pw\n" and then fails no check.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    if (text.size() > kLongestPassword) {
        error = "the BMC password on descriptor " + std::to_string(fd) + " is longer than " +
                std::to_string(kLongestPassword) + " bytes";
        return false;
    }
    if (text.empty()) {
        error = "no BMC password on descriptor " + std::to_string(fd);
        return false;
    }
    password = text;
    return true;
}
