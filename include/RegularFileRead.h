#ifndef QUENDAR_REGULAR_FILE_READ_H
#define QUENDAR_REGULAR_FILE_READ_H

// Reading a file that another user may have placed, as root: never through
// a symbolic link in its last component, a regular file only (a FIFO or a
// device would block or never end), and no more than the caller expects
// such a file to hold, so a planted giant cannot exhaust memory. Callers
// word the outcome for their users.

#include <cstdint>
#include <string>

enum class RegularFileOutcome {
    Read,        // `text` holds the whole file
    Missing,     // no such file
    Link,        // a symbolic link, not followed
    NotRegular,  // a directory, FIFO, device or socket
    TooLarge,    // more than the cap (by its size, or grown while read)
    Failed,      // could not be opened or read: `cause` is the errno
};

struct RegularFileRead {
    RegularFileOutcome outcome = RegularFileOutcome::Failed;
    int cause = 0;     // errno, for Missing, Link and Failed
    std::string text;  // empty unless Read
};

// Reads `name`, relative to the directory open as `dirFd` (AT_FDCWD for a
// path), up to `cap` bytes.
RegularFileRead ReadRegularFile(int dirFd, const std::string& name, uint64_t cap);

#endif
