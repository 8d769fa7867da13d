/*
 * Creates and holds one run's results location: an existing or newly made top directory, a new run
 * directory inside it, and an empty file in that, each opened relative to the descriptor of the
 * one before. Create must succeed before Append; Append writes through the descriptor it left
 * open, and Finish closes only that file. Discard removes whatever this object itself made,
 * innermost first. The m_created flags record what this run made, and CloseAll clears them, so
 * cleanup never removes a directory that already existed.
 */
#include "ResultsDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "Logger.h"
#include "Text.h"
#include "Time.h"
#include "obfuscator.h"

namespace {
Logger log;
String innerStr;

const char* kTop = "perf_results";
const char* kFileName = "perf_info.txt";

// A directory we may work in: our own, and no one else can add, remove or
// rename entries in it.
bool IsOwnPrivateDir(int fd)
{
    // False when fstat fails, so a descriptor that cannot be inspected is never accepted.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A directory path in its parts, without empty and "." ones: the kernel
// resolves "..", which may cross a link, so it stays as written.
std::vector<std::string> PathParts(const std::string& path)
{
    // Example: "a//b/./c" gives ["a", "b", "c"]. A trailing slash yields a final empty part that
    // is skipped, so "a/" gives ["a"].
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    return parts;
}

// Create refuses an empty stamp, so the run name never starts with a bare "_" or is empty.
std::string Stamp()
{
    // Date and time to the nanosecond: runs never share a directory and
    // their directories sort by time.
    return Time().GetNsTimeStrFmt(OBFUSCATED("%Y-%m-%d-%H%M%S-%(NS)"));
}

}  // namespace

ResultsDir::~ResultsDir()
{
    CloseAll();
}

ResultsDir::ResultsDir(ResultsDir&& other) noexcept
{
    *this = std::move(other);
}

ResultsDir& ResultsDir::operator=(ResultsDir&& other) noexcept
{
    // Self-move is skipped because CloseAll would close the very descriptors about to be taken.
    // The moved-from object is left as a default one, including m_saved true, so its destructor
    // closes nothing twice.
    if (this != &other) {
        CloseAll();
        m_parentFd = std::exchange(other.m_parentFd, -1);
        m_topFd = std::exchange(other.m_topFd, -1);
        m_runFd = std::exchange(other.m_runFd, -1);
        m_fileFd = std::exchange(other.m_fileFd, -1);
        m_createdTop = std::exchange(other.m_createdTop, false);
        m_createdRun = std::exchange(other.m_createdRun, false);
        m_createdFile = std::exchange(other.m_createdFile, false);
        m_saved = std::exchange(other.m_saved, true);
        m_written = std::exchange(other.m_written, false);
        m_topName = std::move(other.m_topName);
        m_runName = std::move(other.m_runName);
        m_file = std::move(other.m_file);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool ResultsDir::Create(const std::string& keyword, const std::string& dir)
{
    // given is never empty, so reading given[0] is valid.
    const std::string given = dir.empty() ? kTop : dir;
    const bool absolute = given[0] == '/';
    std::string base;  // the current directory, for a relative path
    if (!absolute) {
        char cwd[PATH_MAX] = {0};
        if (::getcwd(cwd, sizeof(cwd)) == nullptr) {
            m_error = errno == ENOENT
                          ? std::string("cannot create the results directory: the current directory no longer exists")
                          : std::string("cannot create the results directory in the current directory: ") +
                                std::strerror(errno);
            return false;
        }
        // When the current directory is the root, base is "" so that joining with "/" never
        // produces "//".
        base = std::string(cwd) == "/" ? "" : cwd;
    }
    const std::vector<std::string> parts = PathParts(given);
    const std::string named = Text::Join(parts, "/");
    // Example: cwd "/home/u" and no dir gives top "/home/u/perf_results". dir "/" has no parts and
    // no base, so top becomes "/".
    std::string top = named.empty() ? base : base + "/" + named;
    if (top.empty()) {
        top = "/";
    }
    // <dir> is opened as a name in its parent, so that a link standing
    // there is seen and refused; a path of no parts is its own parent.
    m_topName = parts.empty() ? "." : parts.back();
    // Example: "x/y/res" gives parent "x/y" and name "res"; a relative single part gives parent
    // ".", and an absolute one gives "/".
    const std::string parentParts =
        parts.empty() ? "" : Text::Join(std::vector<std::string>(parts.begin(), parts.end() - 1), "/");
    const std::string parent = absolute ? "/" + parentParts : parentParts.empty() ? "." : parentParts;
    const std::string stamp = Stamp();
    if (stamp.empty()) {
        m_error = "cannot name the results directory: the time-stamp command gave nothing";
        return false;
    }
    m_runName = keyword.empty() ? stamp : stamp + "_" + keyword;
    const std::string run = (top == "/" ? "" : top) + "/" + m_runName;

    // Only the last part is opened without following links; the parent path itself is resolved as
    // written.
    m_parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_parentFd < 0) {
        return Fail("cannot create the results directory " + top + ": " + std::strerror(errno));
    }
    // An existing entry is accepted here and then checked by the no-follow open and the ownership
    // test below.
    if (::mkdirat(m_parentFd, m_topName.c_str(), 0755) == 0) {
        m_createdTop = true;
    } else if (errno != EEXIST) {
        return Fail("cannot create the results directory " + top + ": " + std::strerror(errno));
    }
    m_topFd = ::openat(m_parentFd, m_topName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_topFd < 0) {
        const int err = errno;
        return Fail("cannot use the results directory " + top + ": " +
                     (err == ELOOP || err == ENOTDIR ? "it is not a directory (a link or a file stands there)"
                                                     : std::strerror(err)));
    }
    if (!IsOwnPrivateDir(m_topFd)) {
        return Fail("cannot use the results directory " + top +
                     ": it belongs to another user or others can write to it");
    }
    // The run directory must be new: EEXIST is refused, not reused.
    if (::mkdirat(m_topFd, m_runName.c_str(), 0755) != 0) {
        const int err = errno;
        return Fail("cannot create the results directory " + run + ": " +
                     (err == EEXIST ? "the name is already taken" : std::strerror(err)));
    }
    m_createdRun = true;
    // m_createdRun is set before this check so that Fail's Discard removes the directory just
    // made.
    m_runFd = ::openat(m_topFd, m_runName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_runFd < 0 || !IsOwnPrivateDir(m_runFd)) {
        return Fail("cannot use the results directory " + run + ": it was replaced while it was created");
    }
    const std::string file = run + "/" + kFileName;
    // O_EXCL together with O_NOFOLLOW refuses any entry already at that name, link or not.
    m_fileFd = ::openat(m_runFd, kFileName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fileFd < 0) {
        return Fail("cannot create the results file " + file + ": " + std::strerror(errno));
    }
    m_createdFile = true;
    struct stat st {};
    if (::fstat(m_fileFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return Fail("cannot create the results file " + file + ": it is not a regular file");
    }
    m_file = file;
    return true;
}

// Every failure after a step has run goes through here, so what has been made is removed and all
// descriptors are closed.
bool ResultsDir::Fail(const std::string& reason)
{
    m_error = reason;
    Discard();
    return false;
}

bool ResultsDir::Created() const
{
    // m_file is set only at the very end of a successful Create and cleared by Discard.
    return !m_file.empty();
}

std::string ResultsDir::File() const
{
    return m_file;
}

std::string ResultsDir::Error() const
{
    return m_error;
}

bool ResultsDir::Saved() const
{
    return m_saved;
}

bool ResultsDir::Append(const std::string& text)
{
    if (!m_saved) {
        return false;
    }
    // Append without a successful Create fails as a bad descriptor and turns m_saved false.
    int err = m_fileFd < 0 ? EBADF : 0;
    const char* data = text.data();
    size_t left = text.size();
    while (err == 0 && left > 0) {
        // write may store fewer bytes than asked; the loop resumes after them until all are
        // stored.
        const ssize_t n = ::write(m_fileFd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 would loop forever, so it counts as an I/O error.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (err != 0) {
        // Once false, m_saved stays false, so the error is logged only once and later calls return
        // at the top.
        m_saved = false;
        log.LogShow(ERROR, "write file %s failed: %s", m_file.c_str(), std::strerror(err));
    } else if (!text.empty()) {
        m_written = true;
    }
    return m_saved;
}

bool ResultsDir::Finish()
{
    if (m_fileFd < 0) {
        // A second Finish, or one after Discard, reports without closing again; Created is false
        // after Discard.
        return m_saved && Created();
    }
    const int closed = ::close(m_fileFd);
    const int err = errno;
    m_fileFd = -1;
    // An EINTR from close is not counted as a failure; a close error after a failed write is not
    // logged again.
    if (closed != 0 && err != EINTR && m_saved) {
        m_saved = false;
        log.LogShow(ERROR, "write file %s failed: %s", m_file.c_str(), std::strerror(err));
    }
    return m_saved;
}

void ResultsDir::Discard()
{
    // Removal runs file, then run directory, then top, because a directory can only be removed
    // once it is empty. It works after Finish too, since only the file descriptor was closed.
    if (m_runFd >= 0 && m_createdFile) {
        ::unlinkat(m_runFd, kFileName, 0);
    }
    if (m_topFd >= 0 && m_createdRun) {
        ::unlinkat(m_topFd, m_runName.c_str(), AT_REMOVEDIR);
    }
    if (m_parentFd >= 0 && m_createdTop) {
        // Only when this run made it and nothing else is in it.
        ::unlinkat(m_parentFd, m_topName.c_str(), AT_REMOVEDIR);
    }
    CloseAll();
    m_file.clear();
}

void ResultsDir::CloseAll()
{
    // The file is closed first and the parent last, the reverse of the order in which they were
    // opened.
    for (int* fd : {&m_fileFd, &m_runFd, &m_topFd, &m_parentFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    // Clearing the flags keeps a later Discard or a moved-into object from removing entries it no
    // longer owns.
    m_createdTop = false;
    m_createdRun = false;
    m_createdFile = false;
}
