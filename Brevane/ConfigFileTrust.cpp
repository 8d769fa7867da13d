/*
 * Opens the named file once, judges it through the open descriptor (its type, owner and write
 * bits), and then either keeps the descriptor or closes it and records the reason in m_why.
 * Callers ask Usable or Missing first, then read through ReadAll or the /proc/self/fd path, which
 * both use the kept descriptor. The destructor closes it.
 */
#include "ConfigFileTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ConfigFileTrust::ConfigFileTrust(const std::string& path, Writers writers) : m_fd(-1)
{
    // Non-blocking: a FIFO planted at the name must not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Only ENOENT counts as missing. Any other open failure, such as a permission error, is a
        // refusal whose reason comes from strerror.
        m_missing = errno == ENOENT;
        m_why = std::strerror(errno);
        return;
    }
    const bool rootOnly = writers == Writers::kRootOnly;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        m_why = "it is not a regular file";
    } else if (st.st_uid != 0 && (rootOnly || st.st_uid != ::geteuid())) {
        m_why = "it belongs to user id " + std::to_string(st.st_uid) + ", not to root";
    } else if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && (rootOnly || st.st_gid != 0))) {
        m_why = "other users may write it (mode " + std::to_string((st.st_mode >> 6) & 7) +
                std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")";
    }
    // A non-empty m_why is the only sign of refusal. m_fd then stays -1, so Usable and ReadAll
    // report the refusal.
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
    // Names the kept descriptor itself, so the path is valid only while this object lives.
    return "/proc/self/fd/" + std::to_string(m_fd);
}

bool ConfigFileTrust::ReadAll(size_t maxBytes, std::string& text, std::string& why) const
{
    text.clear();
    if (m_fd < 0) {
        why = m_why;
        return false;
    }
    char buffer[8192];
    for (;;) {
        // Each read takes its offset from text.size(), so the file is read in order without moving
        // the descriptor's shared position.
        const ssize_t n = ::pread(m_fd, buffer, sizeof(buffer), static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(n));
        // Checked after each chunk. With maxBytes 10000 and a 12000-byte file, the reads give 8192
        // and then 12000 bytes in total, which is over the limit, so the call fails with empty
        // text.
        if (text.size() > maxBytes) {
            why = "it is larger than " + std::to_string(maxBytes) + " bytes";
            text.clear();
            return false;
        }
    }
}
