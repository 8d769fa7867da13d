/*
 * Writes a metrics text as NAME.prom into a textfile directory, replacing any earlier file whole.
 * WriteTextfile checks the name and then vets the directory through OpenTextfileDir. The directory
 * is refused if it is a symbolic link or not a directory. It is also refused if it is owned by
 * anyone other than root or the effective user, or if group or others can write to it. The vetted
 * descriptor goes to ReplaceFileAt, so the file is made relative to the directory that was checked
 * rather than looked up again by path.
 */
#include "PrometheusTextfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "PrintableText.h"
#include "ReplaceFile.h"

namespace {

const char* const kSuffix = ".prom";

// The directory as opened: a trailing slash would make the kernel follow a
// link standing at the last name, so it goes ("/" stays itself).
std::string WithoutTrailingSlashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

std::string Refusal(const std::string& dir, const std::string& what)
{
    return "cannot use " + PrintableText(dir) + " as the textfile directory: " + what;
}

// Opens DIR and checks it (see the header); its descriptor, or -1 with the
// reason.
int OpenTextfileDir(const std::string& given, std::string& reason)
{
    if (given.empty()) {
        reason = "no textfile directory given: name an existing directory";
        return -1;
    }
    const std::string dir = WithoutTrailingSlashes(given);
    // O_NOFOLLOW with O_DIRECTORY refuses a link at the last name, so the open itself decides;
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first, because the lstat below may overwrite it.
        const int error = errno;
        // What stands there, only to say it: the decision was the open's.
        struct stat standing {};
        const bool seen = ::lstat(dir.c_str(), &standing) == 0;
        if (seen && S_ISLNK(standing.st_mode)) {
            reason = Refusal(given, "it is a symbolic link (name the directory itself)");
        } else if (seen && !S_ISDIR(standing.st_mode)) {
            reason = Refusal(given, "it is not a directory");
        } else {
            reason = Refusal(given, std::string(std::strerror(error)) + " (name an existing directory)");
        }
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        reason = Refusal(given, std::strerror(errno));
    } else if (opened.st_uid != 0 && opened.st_uid != ::geteuid()) {
        reason = Refusal(given, "it belongs to user " + std::to_string(opened.st_uid) +
                                    " (it must be root's" + (::geteuid() == 0 ? "" : " or this user's") + ")");
    } else if ((opened.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        // The mode is masked to 07777, so four octal digits and the terminator fit in mode: a mode
        // of 0775 prints as "0775".
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(opened.st_mode & 07777));
        reason = Refusal(given, std::string("others can write to it (mode ") + mode +
                                    "), so another user could put metrics there in our name (chmod go-w)");
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool IsFileName(const std::string& name)
{
    // A leading dot or dash is refused, as is any character other than a letter, digit,
    // underscore, dot or dash, so a slash can never carry the file out of the directory.
    if (name.empty() || name[0] == '.' || name[0] == '-') {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '.' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CheckTextfileDir(const std::string& dir, std::string& reason)
{
    // The check holds only at the time of the call; WriteTextfile vets the directory again itself.
    const int fd = OpenTextfileDir(dir, reason);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::string TextfilePath(const std::string& dir, const std::string& name)
{
    const std::string trimmed = WithoutTrailingSlashes(dir);
    // Keeps "/" from doubling: dir "/" and name "node" give "/node.prom".
    return PrintableText((trimmed == "/" ? "" : trimmed) + "/" + name + kSuffix);
}

bool WriteTextfile(const std::string& dir, const std::string& name, const PrometheusText& metrics,
                   std::string& reason)
{
    if (!IsFileName(name)) {
        throw std::invalid_argument("not a metrics file name: \"" + PrintableLine(name) + "\"");
    }
    const int fd = OpenTextfileDir(dir, reason);
    if (fd < 0) {
        // reason already holds OpenTextfileDir's refusal; this prefixes it with the file that
        // could not be written.
        reason = "cannot write " + TextfilePath(dir, name) + ": " + reason;
        return false;
    }
    const std::string text = metrics.Text();
    ReplaceFailure failure;
    const bool written =
        ReplaceFileAt(fd, name + kSuffix, failure, [&text](int file) { return WriteAll(file, text); });
    ::close(fd);
    if (!written) {
        reason = "cannot write " + TextfilePath(dir, name) + ": " + ReplaceFailureText(failure) +
                 "; the previous file stays as it was";
    }
    return written;
}
