#include "FixedPlace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "obfuscator.h"

namespace FixedPlace {

namespace {

// Someone recreating the name over and over could keep a rename from ever
// succeeding; after this many tries the install gives up instead.
constexpr int kAttempts = 8;
// Deeper trees are left for the caller's own removal to report.
constexpr int kMaxDepth = 64;

int RenameWith(const std::string& from, const std::string& to, unsigned flags)
{
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

bool Unsupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

bool RemoveInside(int dirFd, int depth)
{
    if (depth > kMaxDepth) {
        return false;
    }
    const int copy = ::dup(dirFd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        return false;
    }
    bool ok = true;
    for (const struct dirent* entry = ::readdir(dir); entry != nullptr; entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) {
            continue;
        }
        // A directory: empty it through a descriptor that cannot have
        // followed a link, then remove it.
        const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        const bool emptied = RemoveInside(sub, depth + 1);
        ::close(sub);
        if (!emptied || (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool RemoveTree(const std::string& path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    const bool emptied = RemoveInside(fd, 0);
    ::close(fd);
    return emptied && (::rmdir(path.c_str()) == 0 || errno == ENOENT);
}

bool Place(const std::string& staged, const std::string& fixed, const std::string& asideDir, std::string& reason)
{
    struct stat ours {};
    if (::lstat(staged.c_str(), &ours) != 0 || !S_ISDIR(ours.st_mode)) {
        reason = staged + OBFUSCATED(" is not a directory");
        return false;
    }
    bool placed = false;
    for (int attempt = 0; attempt < kAttempts && !placed; ++attempt) {
        const std::string aside = asideDir + OBFUSCATED("/displaced_") + fixed.substr(fixed.rfind('/') + 1) + "_" +
                                  std::to_string(attempt);
        // Only onto a free name: whatever appears there first is not ours.
        if (RenameWith(staged, fixed, RENAME_NOREPLACE) == 0) {
            placed = true;
            break;
        }
        int err = errno;
        if (err == EEXIST) {
            // Swap ours in and the other thing out in one step, so the name
            // never stands free for someone to take.
            if (RenameWith(staged, fixed, RENAME_EXCHANGE) == 0) {
                placed = true;
                // What was there now sits at `staged`; out of the way with it.
                if (::rename(staged.c_str(), aside.c_str()) != 0) {
                    reason = staged + ": " + std::strerror(errno);
                    return false;
                }
                break;
            }
            err = errno;
            if (err == ENOENT) {
                continue;  // gone meanwhile: the name is free again
            }
        }
        if (!Unsupported(err)) {
            reason = fixed + ": " + std::strerror(err);
            return false;
        }
        // A file system without these renames: move the entry itself (a
        // link is moved, not followed) aside, then rename(2), which replaces
        // at most an empty directory someone made in between and fails on
        // anything else, to be tried again.
        if (::rename(fixed.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            reason = fixed + ": " + std::strerror(errno);
            return false;
        }
        if (::rename(staged.c_str(), fixed.c_str()) == 0) {
            placed = true;
        }
    }
    if (!placed) {
        reason = fixed + OBFUSCATED(" kept being taken by someone else");
        return false;
    }
    // What stands at the name now must be the very directory staged.
    const int fd = ::open(fixed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = fixed + ": " + std::strerror(errno);
        return false;
    }
    struct stat now {};
    const bool same = ::fstat(fd, &now) == 0 && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino &&
                      now.st_uid == geteuid() && (now.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ::close(fd);
    if (!same) {
        reason = fixed + OBFUSCATED(" is not the directory Welbrin unpacked");
        return false;
    }
    return true;
}

}  // namespace FixedPlace
