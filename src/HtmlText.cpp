#include "HtmlText.h"

namespace {
// One style for every page of the suite: readable on screen and in print,
// charts full width, tables compact.
const char* const kPageStyle =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:1100px;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left;font-size:.9em}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "figure.chart{margin:1em 0}figure.chart figcaption{font-weight:bold;margin-bottom:.3em}"
    "figure.chart svg{width:100%;height:auto;max-width:760px}"
    ".legend{font-size:.8em;max-width:760px}"
    ".legend span{display:inline-block;margin-right:1em}"
    ".legend i{display:inline-block;width:.9em;height:.9em;margin-right:.3em;vertical-align:middle}"
    ".note{color:#8a5a00;background:#fff6e0;padding:.3em .6em;border-left:3px solid #e0a000}"
    ".failed{color:#a00}.ok{color:#060}.nodata{color:#05a}.scope{color:#a00}";

// The length of the well-formed UTF-8 sequence at `i` (lead byte 0x80 or
// above), or 0 when the bytes there are no such sequence.
size_t Utf8SequenceAt(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // The range of the second byte, narrower where it would make an overlong
    // form, a surrogate or a code point beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = i + 2; k < i + length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}
}  // namespace

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A page is UTF-8 throughout: a byte of another encoding (a
            // process name, a path) is shown as the replacement character.
            const size_t length = Utf8SequenceAt(text, i);
            if (length == 0) {
                out += "&#xFFFD;";
            } else {
                out.append(text, i, length);
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control bytes have no place in a page (a process name can
                // hold any byte); they are shown as a visible replacement.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    out += "&#xFFFD;";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string ValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i];
            continue;
        }
        const size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text, i, length);
            i += length - 1;
        }
    }
    return out;
}

std::string HtmlPage(const std::string& title, const std::string& body)
{
    return HtmlPage(title, body, "");
}

std::string HtmlPage(const std::string& title, const std::string& body, const std::string& style)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
           "</title>\n<style>" + kPageStyle + style + "</style>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}
