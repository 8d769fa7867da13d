#include "RegularFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

RegularFileRead ReadRegularFile(int dirFd, const std::string& name, uint64_t cap)
{
    RegularFileRead read;
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type
    // check below refuses it.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        read.cause = errno;
        read.outcome = read.cause == ENOENT  ? RegularFileOutcome::Missing
                       : read.cause == ELOOP ? RegularFileOutcome::Link
                                             : RegularFileOutcome::Failed;
        return read;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        read.outcome = RegularFileOutcome::NotRegular;
        return read;
    }
    if (static_cast<uint64_t>(status.st_size) > cap) {
        ::close(fd);
        read.outcome = RegularFileOutcome::TooLarge;
        return read;
    }
    // The size may change while it is read: the cap holds for what is read,
    // and one byte past it tells a file that grew beyond it. Room for the
    // size it has now, so a large file is held once, not grown into twice.
    read.text.reserve(static_cast<size_t>(status.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const uint64_t room = cap - std::min<uint64_t>(cap, read.text.size());
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(buffer), room + 1));
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read.cause = errno;
            read.outcome = RegularFileOutcome::Failed;
            break;
        }
        if (got == 0) {
            read.outcome = RegularFileOutcome::Read;
            break;
        }
        read.text.append(buffer, static_cast<size_t>(got));
        if (read.text.size() > cap) {
            read.outcome = RegularFileOutcome::TooLarge;
            break;
        }
    }
    ::close(fd);
    if (read.outcome != RegularFileOutcome::Read) {
        read.text.clear();
    }
    return read;
}
