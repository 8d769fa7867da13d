/*
 * Checks ownership and write access by walking paths through file descriptors, so each test looks
 * at the object actually opened rather than resolving a name again. IsTrusted opens the path one
 * component at a time from "/" with openat and never follows a link. IsOwnDirectory and IsOwnTree
 * share OpenOwnDirectory, and IsOwnTree then descends the tree recursively through OwnTreeAt. Each
 * refusal fills `reason` with the component concerned, usually with its owner and mode.
 */
#include "TrustedPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "obfuscator.h"

namespace TrustedPath {

namespace {

// Deeper than any carried tree; a tree deeper than this is not ours.
constexpr int kMaxDepth = 32;

bool TrustedOwner(uid_t owner)
{
    // Root or the effective user; the real user is not considered.
    return owner == 0 || owner == geteuid();
}

std::string Describe(const std::string& name, const struct stat& status)
{
    char mode[16];
    // The permission bits with setuid, setgid and sticky as four octal digits: a directory of mode
    // 041777 shows "1777".
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return name + OBFUSCATED(" (owner ") + std::to_string(status.st_uid) + OBFUSCATED(", mode ") + mode + ")";
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    // Starting at 1 skips the leading '/', and empty components from doubled or trailing slashes
    // are dropped: "/a//b/" gives {"a", "b"}.
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool OwnTreeAt(int dirFd, const std::string& shown, int depth, std::string& reason)
{
    // Depth is 0 at the directory IsOwnTree opened, so an entry 33 levels below it is refused.
    if (depth > kMaxDepth) {
        reason = shown + OBFUSCATED(" is nested too deeply");
        return false;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // handed over and dirFd stays open for fstatat, openat and the caller.
    const int copy = ::dup(dirFd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        reason = shown + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on error; only a cleared-then-set errno tells
        // them apart.
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                reason = shown + ": " + std::strerror(errno);
                ok = false;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = shown + "/" + name;
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW reports a link itself, so the walk never leaves the tree through
        // one.
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            reason = child + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            // A link's own mode means nothing; where it points is checked
            // wherever it is followed.
            if (status.st_uid != geteuid()) {
                reason = Describe(child, status) + OBFUSCATED(" is not ours");
                ok = false;
            }
            // Setting ok to false ends the loop at its next test, so this continue stops the walk
            // as a break would.
            continue;
        }
        // Files and directories must belong to the effective user exactly (root is not enough
        // here, unlike in IsTrusted) and carry no group or other write bit.
        if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            reason = Describe(child, status) + OBFUSCATED(" is not ours alone");
            ok = false;
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            // O_DIRECTORY and O_NOFOLLOW make the open fail if the entry became a link or
            // non-directory after fstatat looked at it.
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                reason = child + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            // A refusal below ends this level too, keeping the deeper `reason`.
            ok = OwnTreeAt(sub, child, depth + 1, reason);
            ::close(sub);
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool IsTrusted(const std::string& path, std::string& reason)
{
    if (path.empty() || path[0] != '/') {
        reason = path + OBFUSCATED(" is not an absolute path");
        return false;
    }
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("/: ") + std::strerror(errno);
        return false;
    }
    const std::vector<std::string> parts = Components(path);
    std::string shown;
    struct stat status {};
    // "/" must be owned by root or the user and may be writable by others only when sticky.
    if (::fstat(fd, &status) != 0 || !TrustedOwner(status.st_uid) ||
        ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)) {
        reason = Describe("/", status) + OBFUSCATED(" can be changed by other users");
        ::close(fd);
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        shown += "/" + parts[i];
        const bool last = i + 1 == parts.size();
        // O_PATH opens a component of any type without following a link at
        // it (O_NOFOLLOW then gives the link itself, which fstat reports).
        const int next = ::openat(fd, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) {
            reason = shown + ": " + std::strerror(errno);
            return false;
        }
        fd = next;
        if (::fstat(fd, &status) != 0) {
            reason = shown + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            reason = shown + OBFUSCATED(" is a symbolic link");
            ::close(fd);
            return false;
        }
        // Every component but the last must be a directory; the last may be any type except a
        // link.
        if (!last && !S_ISDIR(status.st_mode)) {
            reason = shown + OBFUSCATED(" is not a directory");
            ::close(fd);
            return false;
        }
        const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
        // A directory on the way that others can write passes only when sticky, the last component
        // never: /tmp (root, 1777) passes in "/tmp/x" but "/tmp" alone is refused.
        if (!TrustedOwner(status.st_uid) || (othersWrite && (last || !sticky))) {
            reason = Describe(shown, status) + OBFUSCATED(" can be changed by other users");
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

namespace {

// Opens the directory `path` and checks it is ours alone: the descriptor, or
// -1 with `reason` set.
int OpenOwnDirectory(const std::string& path, std::string& reason)
{
    // O_NOFOLLOW makes a link at the last component fail to open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = path + ": " + std::strerror(errno);
    } else if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = Describe(path, status) + OBFUSCATED(" is not ours alone");
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

bool IsOwnDirectory(const std::string& path, std::string& reason)
{
    const int fd = OpenOwnDirectory(path, reason);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool IsOwnTree(const std::string& path, std::string& reason)
{
    const int fd = OpenOwnDirectory(path, reason);
    if (fd < 0) {
        return false;
    }
    const bool ok = OwnTreeAt(fd, path, 0, reason);
    ::close(fd);
    return ok;
}

}  // namespace TrustedPath
