#include "AppendedFile.h"

#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {


}  // namespace

AppendedFile::~AppendedFile()
{
    Close();
}

bool AppendedFile::Create(const std::string& dir, const std::string& name, ReplaceFailure& failure)
{
    Close();
    auto fail = [&](ReplaceStep step, int error) {
        failure.step = step;
        failure.error = error;
        return false;
    };
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return fail(ReplaceStep::OpenDirectory, errno);
    }
    struct stat dirStat {};
    if (::fstat(dirFd, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) || dirStat.st_uid != ::geteuid()) {
        ::close(dirFd);
        return fail(ReplaceStep::ForeignDirectory, EPERM);
    }
    // Opened for reading too: what the run appended is read back from this
    // very file, never from whatever a name may point at later.
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int cause = errno;
    ::close(dirFd);
    if (fd < 0) {
        return fail(ReplaceStep::Create, cause);
    }
    struct stat fileStat {};
    if (::fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode) || fileStat.st_uid != ::geteuid() ||
        fileStat.st_nlink != 1) {
        ::close(fd);
        return fail(ReplaceStep::ForeignFile, EPERM);
    }
    m_fd = fd;
    m_size = 0;
    m_damaged = false;
    return true;
}

bool AppendedFile::Append(const std::string& text)
{
    return Append({std::string_view(text)});
}

bool AppendedFile::Append(std::initializer_list<std::string_view> pieces)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_damaged) {
        errno = EIO;
        return false;
    }
    std::vector<iovec> out;
    out.reserve(pieces.size());
    uint64_t size = 0;
    for (const std::string_view piece : pieces) {
        // writev takes nothing of an empty piece; one that is all empty
        // must not read as a write that took nothing.
        if (!piece.empty()) {
            out.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
            size += piece.size();
        }
    }
    if (WriteAllPieces(m_fd, out)) {
        m_size += size;
        return true;
    }
    // A full disk stops a write part way: the part goes, so the next
    // append starts where a whole one ended.
    const int cause = errno;
    if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) {
        m_damaged = true;
    }
    errno = cause;
    return false;
}

bool AppendedFile::Read(uint64_t offset, char* buffer, size_t size) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;  // the file is shorter than what was appended
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AppendedFile::Close()
{
    if (m_fd < 0) {
        return true;
    }
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}
