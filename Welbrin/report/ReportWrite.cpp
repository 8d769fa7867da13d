#include "ReportWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ReportPage.h"
#include "RunData.h"
#include "RunFiles.h"

bool WriteFileReplacing(const std::string& path, const std::string& content, std::string& reason)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());  // O_EXCL: a file of our own
    if (fd < 0) {
        reason = "cannot create a file in " + dir + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            reason = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(name.data());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Readable by whoever may read the run's other files.
    if (fchmod(fd, 0644) != 0 || close(fd) != 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        unlink(name.data());
        return false;
    }
    if (rename(name.data(), path.c_str()) != 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}

bool WriteRunReport(const std::string& dir, std::string& reason)
{
    RunData run;
    if (!LoadRun(dir, run, reason)) {
        return false;
    }
    return WriteFileReplacing(run.dir + "/" + kReportFile, BuildRunPage(run), reason);
}
