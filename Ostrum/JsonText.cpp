#include "JsonText.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "JsonQuote.h"

namespace {

using Json = nlohmann::ordered_json;

bool Ascii(const std::string& value)
{
    for (const char ch : value) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string Dumped(const std::string& value)
{
    return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

namespace JsonText {

void AppendString(std::string& text, const std::string& value)
{
    // Below 0x80 the library escapes exactly as JsonQuote does; a byte above
    // may belong to a sequence that is not UTF-8, which only the library
    // knows how to replace.
    if (Ascii(value)) {
        AppendJsonQuoted(text, value);
    } else {
        text += Dumped(value);
    }
}

void AssignReadBack(std::string& out, const std::string& value)
{
    if (Ascii(value)) {
        out = value;
    } else {
        out = Json::parse(Dumped(value)).get<std::string>();
    }
}

void AppendKey(std::string& text, const char* key)
{
    text += '"';
    text += key;
    text += "\":";
}

void AppendInteger(std::string& text, int64_t value)
{
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
}

void AppendUnsigned(std::string& text, uint64_t value)
{
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
}

void AppendDouble(std::string& text, double value)
{
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    // The library's own writer of doubles, as its dump calls it.
    char digits[64];
    text.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof(digits), value));
}

}  // namespace JsonText
