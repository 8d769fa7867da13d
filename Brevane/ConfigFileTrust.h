#ifndef BREVANE_CONFIGFILETRUST_H
#define BREVANE_CONFIGFILETRUST_H

#include <string>

// A scenario or settings file decides which BIOS settings root applies, so
// it is used only when no other user could have written it: a regular
// file owned by root (or by the user running Brevane), writable by nobody
// else (group write only for group root). The checks are made on the open
// descriptor, and the file is then read through that same descriptor, so
// a name swapped after the check changes nothing.
//
// What decides how a BMC is trusted (a CA bundle, the pins file) is held
// to more: owned by root, with no group or other write bit at all.
class ConfigFileTrust {
public:
    enum class Writers { kRootOrSelf, kRootOnly };
    explicit ConfigFileTrust(const std::string& path, Writers writers = Writers::kRootOrSelf);
    ~ConfigFileTrust();
    ConfigFileTrust(const ConfigFileTrust&) = delete;
    ConfigFileTrust& operator=(const ConfigFileTrust&) = delete;

    // True when the file may be read; otherwise `why` says what is wrong.
    bool Usable(std::string& why) const;
    // A path that reads exactly the file that was checked.
    std::string ReadPath() const;
    // True when nothing is at the name: no file, so nothing to refuse.
    bool Missing() const { return m_missing; }
    // The whole file, read through the checked descriptor; false with
    // `why` when it cannot be read or holds more than maxBytes.
    bool ReadAll(size_t maxBytes, std::string& text, std::string& why) const;

private:
    int m_fd;
    std::string m_why;
    bool m_missing = false;
};

#endif
