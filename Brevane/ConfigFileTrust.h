#ifndef BREVANE_CONFIGFILETRUST_H
#define BREVANE_CONFIGFILETRUST_H

#include <string>

// A scenario or settings file decides which BIOS settings root applies, so
// it is used only when no other user could have written it: a regular
// file owned by root (or by the user running Brevane), writable by nobody
// else (group write only for group root). The checks are made on the open
// descriptor, and the file is then read through that same descriptor, so
// a name swapped after the check changes nothing.
class ConfigFileTrust {
public:
    explicit ConfigFileTrust(const std::string& path);
    ~ConfigFileTrust();
    ConfigFileTrust(const ConfigFileTrust&) = delete;
    ConfigFileTrust& operator=(const ConfigFileTrust&) = delete;

    // True when the file may be read; otherwise `why` says what is wrong.
    bool Usable(std::string& why) const;
    // A path that reads exactly the file that was checked.
    std::string ReadPath() const;

private:
    int m_fd;
    std::string m_why;
};

#endif
