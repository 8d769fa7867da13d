/*
 * Returns the current directory: $PWD when it is absolute and has the same device and inode as
 * ".", which keeps a symlinked name; otherwise getcwd, or empty if that fails.
 */
#include "WorkingDirectory.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string WorkingDirectory()
{
    const char* pwd = std::getenv("PWD");
    struct stat named {};
    struct stat here {};
    if (pwd != nullptr && pwd[0] == '/' && ::stat(pwd, &named) == 0 && ::stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
        return pwd;
    }
    char buffer[PATH_MAX] = {0};
    if (::getcwd(buffer, sizeof(buffer)) == nullptr) {
        return std::string();
    }
    return buffer;
}
