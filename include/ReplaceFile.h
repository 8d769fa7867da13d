#ifndef QUENDAR_REPLACE_FILE_H
#define QUENDAR_REPLACE_FILE_H

// Replaces a result file so that a reader (or a run stopped at any point)
// finds either the previous file or the whole new one, never a part: the
// content goes to a new file of an unguessable name in the same directory,
// created exclusively and never through a symbolic link, is written and
// checked, synced, closed (a full disk may show only there) and renamed over
// the old name. A link standing at the name is replaced, not followed.
//
// Only a regular file (or a link) is ever replaced. A character device or a
// FIFO standing at the name is written through, as `sort -o /dev/null`
// does: renaming over it would turn the machine's /dev/null into a file
// that every program then fills. A block device, a socket or a directory
// is refused: writing a disk through is never what a result file means.

#include <sys/uio.h>

#include <functional>
#include <string>
#include <vector>

// The step at which a replacement failed.
enum class ReplaceStep {
    OpenDirectory,     // the directory cannot be opened (or is a link)
    ForeignDirectory,  // it belongs to another user (when that is refused)
    Create,            // no new file can be made in it
    ForeignFile,       // what was opened is not the file just created
    Write,             // a write or the close failed
    Sync,
    Rename,
    NotReplaceable,  // a block device, a socket or a directory stands at the name
};

struct ReplaceFailure {
    ReplaceStep step = ReplaceStep::OpenDirectory;
    int error = 0;  // the errno value
    unsigned found = 0;  // with NotReplaceable: the st_mode of what stands at the name
};

// Why a replacement failed: the errno text, or what stood at the name.
std::string ReplaceFailureReason(const ReplaceFailure& failure);
// One line for a failed replacement: the step and its reason, e.g.
// "cannot create a temporary file in its directory: No space left on device".
std::string ReplaceFailureText(const ReplaceFailure& failure);

// Writes `content` as dir/name, mode 0644. With ownDirectoryOnly the
// directory must belong to the effective user. False with the failed step
// and its reason in `failure`; nothing is left behind then, and whatever
// stood at the name before stays as it was.
bool ReplaceFile(const std::string& dir, const std::string& name, const std::string& content, bool ownDirectoryOnly,
                 ReplaceFailure& failure);

// The same for content made in pieces (too large to hold whole): the new
// file is handed to `writeContent`, which writes all of it to the
// descriptor (WriteAll) and returns false, errno set, when it cannot; the
// replacement then fails at the Write step with that reason (EIO when none
// was given), leaving nothing behind. The descriptor is closed here.
bool ReplaceFileWith(const std::string& dir, const std::string& name, bool ownDirectoryOnly, ReplaceFailure& failure,
                     const std::function<bool(int fd)>& writeContent);

// The same in a directory already opened (and checked) by the caller, so
// that what was checked is where the file lands whatever is renamed
// meanwhile. `dirFd` stays open.
bool ReplaceFileAt(int dirFd, const std::string& name, ReplaceFailure& failure,
                   const std::function<bool(int fd)>& writeContent);

// Writes all of `content` to `fd`, again after a call a signal interrupted.
// False with errno set (EIO for a write that took nothing) when it cannot.
bool WriteAll(int fd, const std::string& content);
// The same for pieces written in order with writev(2); the pieces are moved
// past what was written.
bool WriteAllPieces(int fd, std::vector<iovec>& pieces);

// The directory and the name of a path ("." for a bare name).
std::string PathDirectory(const std::string& path);
std::string PathName(const std::string& path);

#endif
