#include "ReportFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Logger.h"

static Logger log;

namespace {

bool WriteAllOf(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SaveReportFile(const std::string& path, const std::string& content)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        const int err = errno;
        log.LogShow(ERROR, "write file %s failed: %s", path.c_str(), std::strerror(err));
        return false;
    }
    // Some filesystems report a full disk only at the flush or the close.
    bool saved = ::fchmod(fd, 0644) == 0 && WriteAllOf(fd, content) && ::fsync(fd) == 0;
    int err = saved ? 0 : errno;
    if (::close(fd) != 0 && saved) {
        saved = false;
        err = errno;
    }
    if (saved && ::rename(temporary.c_str(), path.c_str()) != 0) {
        saved = false;
        err = errno;
    }
    if (!saved) {
        ::unlink(temporary.c_str());
        log.LogShow(ERROR, "write file %s failed: %s", path.c_str(), std::strerror(err));
    }
    return saved;
}
