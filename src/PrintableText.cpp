#include "PrintableText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at text[at] and the code
// point it encodes; 0 when the byte there does not start one (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF
// or a sequence cut short).
size_t DecodeOne(const std::string& text, size_t at, unsigned& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    unsigned minimum = 0;
    // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and 0xf5 and above would
    // exceed U+10FFFF, so those bytes fall through to the refusal.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
        minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused here, before any byte past the end is
    // read.
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong. ED A0 80 decodes to
    // 0xD800, a surrogate, and is refused too.
    if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
        return 0;
    }
    return length;
}

void AppendByteCode(std::string& out, unsigned char byte)
{
    char code[8];
    std::snprintf(code, sizeof(code), "\\x%02x", byte);
    out += code;
}

std::string Printable(const std::string& text, bool oneLine)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        unsigned codePoint = 0;
        const size_t length = DecodeOne(text, at, codePoint);
        if (length == 0) {
            // A bad byte is escaped on its own and decoding resumes at the next byte, so one bad
            // byte never swallows the valid characters after it.
            AppendByteCode(out, static_cast<unsigned char>(text[at]));
            at++;
            continue;
        }
        // The tab test comes before the control test; otherwise a tab would become \x09 in both
        // modes.
        if (codePoint == '\t' && !oneLine) {
            out += '\t';
        } else if (codePoint == '\\' && oneLine) {
            out += "\\\\";
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            AppendByteCode(out, static_cast<unsigned char>(codePoint));
        } else if (codePoint >= 0x80 && codePoint <= 0x9f) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", codePoint);
            out += code;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

}  // namespace

std::string PrintableText(const std::string& text)
{
    return Printable(text, false);
}

std::string PrintableLine(const std::string& text)
{
    return Printable(text, true);
}

std::string PrintableExcerpt(const std::string& text, size_t limit)
{
    // A trailing CR is dropped before escaping, so a CRLF line end shows no \x0d.
    const bool lineEnd = !text.empty() && text.back() == '\r';
    const std::string line = PrintableLine(lineEnd ? text.substr(0, text.size() - 1) : text);
    // Every backslash of a printable line opens an escape: \xNN, \uNNNN or
    // a doubled backslash; every other byte starts or continues a character.
    size_t at = 0;
    while (at < line.size()) {
        size_t length = 1;
        if (line[at] == '\\') {
            const char kind = at + 1 < line.size() ? line[at + 1] : '\\';
            length = kind == 'x' ? 4 : kind == 'u' ? 6 : 2;
        } else {
            unsigned codePoint = 0;
            length = std::max<size_t>(1, DecodeOne(line, at, codePoint));
        }
        // The limit counts output bytes, and "..." is added past it. With limit 5, "ab\x01c"
        // escapes to a, b, \x01, c. The escape would end at byte 6, so the result is "ab...".
        if (at + length > limit) {
            return line.substr(0, at) + "...";
        }
        at += length;
    }
    return line;
}

std::string PrintableLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out += PrintableText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return out;
        }
        out += '\n';
        start = end + 1;
    }
}

bool IsPrintableText(const std::string& text)
{
    // The result is true exactly when escaping would change nothing.
    return PrintableText(text) == text;
}
