#include "AppendedFile.h"

#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
    return true;
}

bool AppendedFile::Append(const std::string& text)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(m_fd, text);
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
