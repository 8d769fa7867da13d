/*
 * Reads small files and directory listings at the path SysRoot::Resolve gives for a machine path.
 * ReadMachineValue returns either the text, cut at cap bytes and with one trailing newline
 * removed, or the errno that stopped the read. ListMachineDirectory returns the sorted entry
 * names, or an empty list.
 */
#include "MachineValue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SysRoot.h"

MachineValueRead ReadMachineValue(const std::string& machinePath, size_t cap)
{
    MachineValueRead result;
    // Links are followed: sysfs reaches the device directories through them.
    const int fd = ::open(SysRoot::Resolve(machinePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        // Directories report EISDIR, and every other non-regular file reports ENODEV.
        result.error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return result;
    }
    std::string text(cap, '\0');
    size_t filled = 0;
    // Short reads continue until cap bytes or end of file, and EINTR is retried. A longer file is
    // cut at cap.
    while (filled < cap) {
        const ssize_t n = ::read(fd, &text[filled], cap - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            ::close(fd);
            return result;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(filled);
    // Only one newline is removed, so "4\n\n" becomes "4\n".
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    result.text = text;
    return result;
}

std::vector<std::string> ListMachineDirectory(const std::string& machinePath)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(SysRoot::Resolve(machinePath).c_str());
    // A directory that cannot be opened gives the same empty list as an empty directory.
    if (dir == nullptr) {
        return names;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // Sorting gives a fixed order, since readdir returns entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}
