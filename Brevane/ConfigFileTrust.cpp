#include "ConfigFileTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ConfigFileTrust::ConfigFileTrust(const std::string& path) : m_fd(-1)
{
    // Non-blocking: a FIFO planted at the name must not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_why = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        m_why = "it is not a regular file";
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        m_why = "it belongs to user id " + std::to_string(st.st_uid) + ", not to root";
    } else if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0)) {
        m_why = "other users may write it (mode " + std::to_string((st.st_mode >> 6) & 7) +
                std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")";
    }
    if (!m_why.empty()) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

ConfigFileTrust::~ConfigFileTrust()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool ConfigFileTrust::Usable(std::string& why) const
{
    why = m_why;
    return m_fd >= 0;
}

std::string ConfigFileTrust::ReadPath() const
{
    return "/proc/self/fd/" + std::to_string(m_fd);
}
