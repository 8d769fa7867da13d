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

}  // namespace

std::string JsonQuoted(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (const char* escape = NamedEscapeOf(ch)) {
            quoted += escape;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}
