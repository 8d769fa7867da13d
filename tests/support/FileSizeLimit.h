#ifndef QUENDAR_TEST_FILE_SIZE_LIMIT_H
#define QUENDAR_TEST_FILE_SIZE_LIMIT_H

// A file size limit that stands in for a full disk: while the object lives,
// a write past `bytes` fails with EFBIG (SIGXFSZ is ignored) instead of
// ending the process; the limit and the signal's handling are put back when
// it goes.

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_handling);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        }
        ::sigaction(SIGXFSZ, &m_handling, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit stands (a test that cannot set it shows nothing).
    bool Set() const { return m_set; }

private:
    struct rlimit m_saved {};
    struct sigaction m_handling {};
    bool m_set = false;
};

#endif
