#include "BiosExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ColonValue.h"
#include "PrintableText.h"

namespace {

bool HasEdgeSpace(const std::string& text)
{
    const std::string blanks = " \t";
    return !text.empty() && (blanks.find(text.front()) != std::string::npos ||
                             blanks.find(text.back()) != std::string::npos);
}

std::string Reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string BiosExport::WhyNotCarried(const std::string& name, const std::string& value)
{
    // The reader splits at colons, takes "#" for a comment or for its
    // x#y rule, trims both ends and knows no escapes.
    // A control character would act on the terminal of whoever reads or
    // applies the file, and is no BIOS value anyone typed.
    if (name.empty() || name.find_first_of(":#\n\r") != std::string::npos || HasEdgeSpace(name) ||
        !IsPrintableText(name)) {
        return "its name";
    }
    if (value.empty()) {
        return "an empty value";
    }
    if (value.find('#') != std::string::npos) {
        return "a # in the value";
    }
    if (value.find(':') != std::string::npos && name != ColonValueName()) {
        return "a colon in the value";
    }
    if (value.find_first_of("\n\r") != std::string::npos || HasEdgeSpace(value)) {
        return "line breaks or spaces at the ends of the value";
    }
    if (!IsPrintableText(value)) {
        return "a control character or a byte that is not UTF-8 in the value";
    }
    return "";
}

std::string BiosExport::Text(const BiosIdentity& who, const std::string& date, const std::vector<Setting>& attrs,
                             std::vector<std::string>& left)
{
    std::string body;
    left.clear();
    for (const auto& a : attrs) {
        if (!WhyNotCarried(a.first, a.second).empty()) {
            left.push_back(a.first);
            continue;
        }
        body += a.first + " : " + a.second + "\n";
    }
    // The header quotes the BMC: one printable line each, so no name or
    // version can add a setting line or act on a terminal.
    auto oneLine = [](std::string text) {
        for (auto& c : text) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return PrintableText(text);
    };
    std::string text = "# BIOS attributes of " + oneLine(who.host) + ", exported " + date + "\n";
    text += "# BIOS version: " + oneLine(who.biosVersion) + "\n";
    if (!left.empty()) {
        std::string names;
        for (const auto& n : left) {
            names += (names.empty() ? "" : ", ") + oneLine(n);
        }
        text += "# Not exported (the value cannot be written here exactly): " + names + "\n";
    }
    return text + body;
}

bool BiosExport::Write(const std::string& path, const std::string& text, std::string& error)
{
    if (path.empty() || path.back() == '/') {
        error = "the export needs a file name, not '" + path + "'";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // mkstemp creates with O_EXCL and mode 0600: nothing planted at the
    // name is written through, and nobody else reads the values meanwhile.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot create a file in", dir);
        return false;
    }
    temp = name.data();
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        error = "the new file " + temp + " is not a regular file";
    }
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = Reason("cannot write", temp);
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) {
        error = Reason("cannot flush", temp);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = Reason("cannot close", temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("cannot put the export in place at", path);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
    }
    return ok;
}
