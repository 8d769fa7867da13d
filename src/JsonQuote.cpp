#include "JsonQuote.h"

namespace {

struct NamedEscape {
    char byte;
    const char* escape;
};

// byte   written as
const NamedEscape kNamedEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

const char* NamedEscapeOf(char byte)
{
    for (const NamedEscape& named : kNamedEscapes) {
        if (named.byte == byte) {
            return named.escape;
        }
    }
    return nullptr;
}

bool NeedsEscape(char ch)
{
    // The unsigned cast keeps bytes 0x80 and above from reading as negative, so they are not
    // escaped.
    return static_cast<unsigned char>(ch) < 0x20 || ch == '"' || ch == '\\';
}

}  // namespace

void AppendJsonQuoted(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    // Names and values are mostly plain: the runs between escapes go in whole.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (!NeedsEscape(ch)) {
            continue;
        }
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (const char* escape = NamedEscapeOf(ch)) {
            out += escape;
        } else {
            const auto byte = static_cast<unsigned char>(ch);
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    out.append(text, plain, std::string::npos);
    out += '"';
}

std::string JsonQuoted(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    AppendJsonQuoted(quoted, text);
    return quoted;
}
