/*
 * Replaces a file by writing a new temporary file beside it and renaming it over the name, so
 * readers see either the whole old content or the whole new content. ReplaceFileWith opens and
 * vets the directory, and ReplaceFileAt does the work against the directory descriptor. It first
 * looks at what stands at the name: it writes through a character device or FIFO, and refuses a
 * block device, socket or directory. Otherwise it creates an exclusive temporary, checks it, fills
 * it through the caller's writer, then syncs, closes and renames it. Each failure records a step
 * and an errno in ReplaceFailure, which ReplaceFailureText turns into a message.
 */
#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// A name nobody can guess ahead of the run: eight random bytes in hex.
std::string TemporaryName(const std::string& name)
{
    unsigned char bytes[8] = {};
    // A partial or failed fill counts as no randomness; with flags 0, getrandom may wait until the
    // kernel's pool is ready.
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        // Without randomness O_EXCL still refuses a name that exists.
        const unsigned long long fallback = (static_cast<unsigned long long>(getpid()) << 20) ^
                                            static_cast<unsigned long long>(time(nullptr));
        // The process id goes into the high bits and the current second into the low bits, filling
        // all eight bytes.
        std::memcpy(bytes, &fallback, sizeof(bytes));
    }
    // For example, "node.prom" gives ".node.prom.0a1b2c3d4e5f6071": hidden by its leading dot, and
    // 18 characters longer than the name.
    std::string text = "." + name + ".";
    char hex[3];
    for (const unsigned char b : bytes) {
        // hex holds two digits and the terminator; %02x keeps a byte below 16 at two digits.
        std::snprintf(hex, sizeof(hex), "%02x", b);
        text += hex;
    }
    return text;
}

bool Fail(ReplaceFailure& failure, ReplaceStep step, int error)
{
    failure.step = step;
    failure.error = error;
    return false;
}

// What stands at the name, looked at without following a link: 0 when
// nothing does (or it cannot be told; the replacement then finds out).
mode_t StandingType(int dirFd, const std::string& name)
{
    struct stat standing {};
    if (fstatat(dirFd, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    // Only the type bits are kept, so the result compares directly with S_IFCHR, S_IFIFO and the
    // rest.
    return standing.st_mode & S_IFMT;
}

const char* TypeName(unsigned type)
{
    // The mode is masked again so a full st_mode works as well as a bare type; any type not listed
    // falls through to the generic wording.
    switch (type & S_IFMT) {
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFDIR: return "a directory";
    case S_IFCHR: return "a character device";
    case S_IFIFO: return "a FIFO";
    }
    return "not a regular file";
}

// Writes through the character device or FIFO standing at the name, once
// the descriptor shows it still is one (it may have been swapped since it
// was looked at): never truncating, creating or following anything.
bool WriteThrough(int dirFd, const std::string& name, ReplaceFailure& failure,
                  const std::function<bool(int fd)>& writeContent)
{
    auto fail = [&failure](ReplaceStep step, int error) { return Fail(failure, step, error); };
    // Opening a FIFO for writing without O_NONBLOCK waits until it has a reader; O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return fail(ReplaceStep::Create, errno);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
        close(fd);
        return fail(ReplaceStep::ForeignFile, EPERM);
    }
    // errno is cleared so a writer that fails without setting it is reported as EIO rather than as
    // a stale error.
    errno = 0;
    if (!writeContent(fd)) {
        const int saved = errno != 0 ? errno : EIO;
        close(fd);
        return fail(ReplaceStep::Write, saved);
    }
    // close can report a deferred write error, so its failure fails the write.
    if (close(fd) != 0) {
        return fail(ReplaceStep::Write, errno);
    }
    return true;
}

}  // namespace

std::string ReplaceFailureReason(const ReplaceFailure& failure)
{
    // This step carries no useful errno text, so the message names the type recorded in
    // failure.found.
    if (failure.step == ReplaceStep::NotReplaceable) {
        return std::string("it is ") + TypeName(failure.found) +
               ", which is neither replaced nor written through (a regular file is replaced; a character device "
               "or a FIFO is written through)";
    }
    return std::strerror(failure.error);
}

std::string ReplaceFailureText(const ReplaceFailure& failure)
{
    const char* step = "cannot write";
    switch (failure.step) {
    case ReplaceStep::OpenDirectory: step = "cannot open its directory"; break;
    case ReplaceStep::ForeignDirectory: step = "its directory belongs to another user"; break;
    case ReplaceStep::Create: step = "cannot create a temporary file in its directory"; break;
    case ReplaceStep::ForeignFile: step = "the file opened is not the one created"; break;
    case ReplaceStep::Write: step = "cannot write"; break;
    case ReplaceStep::Sync: step = "cannot sync"; break;
    case ReplaceStep::Rename: step = "cannot replace"; break;
    // NotReplaceable's reason is already a full sentence, so no step prefix is added.
    case ReplaceStep::NotReplaceable: return ReplaceFailureReason(failure);
    }
    return std::string(step) + ": " + ReplaceFailureReason(failure);
}

bool WriteAllPieces(int fd, std::vector<iovec>& pieces)
{
    // first indexes the first piece not yet fully written; all pieces before it are done.
    size_t first = 0;
    while (first < pieces.size()) {
        const ssize_t n = ::writev(fd, pieces.data() + first, static_cast<int>(pieces.size() - first));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes with data still left would loop forever, so it fails with EIO.
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        size_t done = static_cast<size_t>(n);
        // This skips the pieces the count fully covers: with pieces of 10 and 20 bytes and n = 15,
        // the first is skipped and 5 bytes of the second are done.
        while (first < pieces.size() && done >= pieces[first].iov_len) {
            done -= pieces[first].iov_len;
            ++first;
        }
        if (first < pieces.size()) {
            // This moves into the partly written piece: in that example the second piece now
            // starts 5 bytes in, with 15 bytes left.
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
            pieces[first].iov_len -= done;
        }
    }
    return true;
}

bool WriteAll(int fd, const std::string& content)
{
    std::vector<iovec> pieces{iovec{const_cast<char*>(content.data()), content.size()}};
    // Empty content succeeds without any write call.
    return content.empty() || WriteAllPieces(fd, pieces);
}

bool ReplaceFile(const std::string& dir, const std::string& name, const std::string& content, bool ownDirectoryOnly,
                 ReplaceFailure& failure)
{
    return ReplaceFileWith(dir, name, ownDirectoryOnly, failure, [&content](int fd) { return WriteAll(fd, content); });
}

bool ReplaceFileWith(const std::string& dir, const std::string& name, bool ownDirectoryOnly, ReplaceFailure& failure,
                     const std::function<bool(int fd)>& writeContent)
{
    auto fail = [&failure](ReplaceStep step, int error) { return Fail(failure, step, error); };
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
    // The descriptor stays owned here and is closed whatever ReplaceFileAt returns.
    const bool replaced = ReplaceFileAt(dirFd, name, failure, writeContent);
    close(dirFd);
    return replaced;
}

bool ReplaceFileAt(int dirFd, const std::string& name, ReplaceFailure& failure,
                   const std::function<bool(int fd)>& writeContent)
{
    auto fail = [&failure](ReplaceStep step, int error) { return Fail(failure, step, error); };
    const mode_t standing = StandingType(dirFd, name);
    // Renaming over a character device or FIFO would put a regular file in its place, so these are
    // written through instead.
    if (standing == S_IFCHR || standing == S_IFIFO) {
        return WriteThrough(dirFd, name, failure, writeContent);
    }
    if (standing == S_IFBLK || standing == S_IFSOCK || standing == S_IFDIR) {
        failure.found = standing;
        // The errno is EISDIR for a directory and EINVAL for the others; the message itself is
        // built from found.
        return fail(ReplaceStep::NotReplaceable, standing == S_IFDIR ? EISDIR : EINVAL);
    }

    std::string temporary;
    int fd = -1;
    // Up to 16 names are tried; only EEXIST moves on to another name, and any other error stops
    // the loop at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(name);
        // O_EXCL refuses any existing entry, a link included, so the file is new; the umask
        // reduces mode 0644, and fchmod below restores it.
        fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        // errno comes from the last openat, which is EEXIST when all 16 names were taken.
        return fail(ReplaceStep::Create, errno);
    }
    // This closes the descriptor if it is still open and removes the temporary, so a failure
    // leaves no stray file behind.
    auto abandon = [&](ReplaceStep step, int error) {
        if (fd >= 0) {
            close(fd);
        }
        unlinkat(dirFd, temporary.c_str(), 0);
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
    // The data reaches the disk before the rename, so the name never points at a file whose
    // content was not synced.
    if (fsync(fd) != 0) {
        return abandon(ReplaceStep::Sync, errno);
    }
    const int closed = close(fd);
    // fd is marked closed before the result is checked, so abandon does not close it a second
    // time.
    fd = -1;
    if (closed != 0) {
        return abandon(ReplaceStep::Write, errno);
    }
    // The temporary and the target share dirFd, so renameat swaps the name in one step within that
    // directory.
    if (renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
        return abandon(ReplaceStep::Rename, errno);
    }
    return true;
}

std::string PathDirectory(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // For example, "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string PathName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // For example, "a/b" gives "b", and "a/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
