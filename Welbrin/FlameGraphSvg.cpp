#include "FlameGraphSvg.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HtmlText.h"
#include "ReplaceFile.h"

namespace {
const char* const kReplacement = "\xEF\xBF\xBD";
const std::string kHandlerStart = "onmouseover=\"s('";
const std::string kHandlerEnd = "')\"";

// The quoted part of one handler: an escaped quote stays, any other
// backslash or quote is shown as "?".
std::string SafeHandlerString(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
            out += "\\'";
            ++i;
        } else if (text[i] == '\\' || text[i] == '\'') {
            out += '?';
        } else {
            out += text[i];
        }
    }
    return out;
}
}  // namespace

std::string SafeFlameGraphSvg(const std::string& svg)
{
    const std::string utf8 = ValidUtf8(svg);
    std::string xml;
    xml.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            xml += kReplacement;
        } else {
            xml += c;
        }
    }
    // An attribute value ends at the next double quote (flamegraph.pl writes
    // a name's own quotes as &quot;), so the handler's string lies between
    // its opening s(' and the ') right before that quote.
    std::string out;
    out.reserve(xml.size());
    size_t at = 0;
    for (size_t start = xml.find(kHandlerStart); start != std::string::npos; start = xml.find(kHandlerStart, at)) {
        const size_t inside = start + kHandlerStart.size();
        const size_t quote = xml.find('"', inside);
        out.append(xml, at, inside - at);
        if (quote == std::string::npos || quote < inside + 2 || xml.compare(quote - 2, 3, kHandlerEnd) != 0) {
            // Not the handler flamegraph.pl writes: nothing of it can run.
            at = quote == std::string::npos ? xml.size() : quote;
            out += "')";
            continue;
        }
        out += SafeHandlerString(xml.substr(inside, quote - 2 - inside));
        at = quote - 2;
    }
    out.append(xml, at, std::string::npos);
    return out;
}

bool MakeFlameGraphFileSafe(const std::string& path, std::string& why)
{
    const std::string name = PathName(path);
    // Never through a link, and never held up by a FIFO standing at the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    std::string svg;
    bool whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (whole) {
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof(buffer))) > 0) {
            svg.append(buffer, static_cast<size_t>(got));
        }
        whole = got == 0;
    }
    const int readError = errno;
    ::close(fd);
    if (!whole) {
        why = name +
              (S_ISREG(status.st_mode) ? ": " + std::string(std::strerror(readError)) : " is not a regular file");
        return false;
    }
    const std::string safe = SafeFlameGraphSvg(svg);
    if (safe == svg) {
        return true;
    }
    ReplaceFailure failure;
    if (!ReplaceFile(PathDirectory(path), name, safe, true, failure)) {
        why = name + ": cannot be rewritten: " + std::strerror(failure.error);
        return false;
    }
    return true;
}
