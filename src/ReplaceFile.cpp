#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

// A name nobody can guess ahead of the run: eight random bytes in hex.
std::string TemporaryName(const std::string& name)
{
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        // Without randomness O_EXCL still refuses a name that exists.
        const unsigned long long fallback = (static_cast<unsigned long long>(getpid()) << 20) ^
                                            static_cast<unsigned long long>(time(nullptr));
        std::memcpy(bytes, &fallback, sizeof(bytes));
    }
    std::string text = "." + name + ".";
    char hex[3];
    for (const unsigned char b : bytes) {
        std::snprintf(hex, sizeof(hex), "%02x", b);
        text += hex;
    }
    return text;
}

}  // namespace

bool WriteAll(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceFile(const std::string& dir, const std::string& name, const std::string& content, bool ownDirectoryOnly,
                 ReplaceFailure& failure)
{
    return ReplaceFileWith(dir, name, ownDirectoryOnly, failure, [&content](int fd) { return WriteAll(fd, content); });
}

bool ReplaceFileWith(const std::string& dir, const std::string& name, bool ownDirectoryOnly, ReplaceFailure& failure,
                     const std::function<bool(int fd)>& writeContent)
{
    auto fail = [&](ReplaceStep step, int error) {
        failure.step = step;
        failure.error = error;
        return false;
    };
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return fail(ReplaceStep::OpenDirectory, errno);
    }
    struct stat dirStat {};
    if (fstat(dirFd, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) ||
        (ownDirectoryOnly && dirStat.st_uid != geteuid())) {
        close(dirFd);
        return fail(ReplaceStep::ForeignDirectory, EPERM);
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(name);
        fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int saved = errno;
        close(dirFd);
        return fail(ReplaceStep::Create, saved);
    }
    auto abandon = [&](ReplaceStep step, int error) {
        if (fd >= 0) {
            close(fd);
        }
        unlinkat(dirFd, temporary.c_str(), 0);
        close(dirFd);
        return fail(step, error);
    };
    struct stat fileStat {};
    if (fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode) || fileStat.st_nlink != 1 ||
        fileStat.st_uid != geteuid()) {
        return abandon(ReplaceStep::ForeignFile, EPERM);
    }
    // The creation mode passed the umask; the file is for every reader of
    // the directory, like the files written beside it.
    if (fchmod(fd, 0644) != 0) {
        return abandon(ReplaceStep::Write, errno);
    }
    // A writer that fails without saying why still fails the replacement.
    errno = 0;
    if (!writeContent(fd)) {
        return abandon(ReplaceStep::Write, errno != 0 ? errno : EIO);
    }
    if (fsync(fd) != 0) {
        return abandon(ReplaceStep::Sync, errno);
    }
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) {
        return abandon(ReplaceStep::Write, errno);
    }
    if (renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
        return abandon(ReplaceStep::Rename, errno);
    }
    close(dirFd);
    return true;
}

std::string PathDirectory(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string PathName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
