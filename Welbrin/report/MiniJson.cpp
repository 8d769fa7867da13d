/*
 * A recursive-descent JSON reader and a string quoter. Reader keeps a reference to the text, a
 * byte cursor and the first error message. Each parse method advances the cursor and, on failure,
 * records why through Fail and returns false, so that message reaches the top unchanged. Document
 * reads one value and then allows only whitespace after it. ParseJson resets the output and
 * reports any failure with the byte offset where reading stopped, while JsonValue's accessors
 * answer missing or mistyped data with fallbacks.
 */
#include "MiniJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Value fails once depth passes 32 (top level is 0), which bounds the recursion of Array and
// Object.
constexpr int kMaxDepth = 32;

class Reader {
public:
    // m_text is a reference, so the text must outlive the reader; ParseJson's temporary Reader
    // lives only for the call.
    explicit Reader(const std::string& text) : m_text(text) {}

    bool Document(JsonValue& value, std::string& reason)
    {
        if (!Value(value, 0)) {
            // For example, "[1,]" reads 1, takes the comma, finds no value at the "]", and reports
            // "not a value at byte 3".
            reason = m_error + " at byte " + std::to_string(m_at);
            return false;
        }
        Space();
        // Anything but whitespace after the value is refused, e.g. "{} x".
        if (m_at != m_text.size()) {
            reason = "text after the document at byte " + std::to_string(m_at);
            return false;
        }
        return true;
    }

private:
    void Space()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\t')) {
            ++m_at;
        }
    }

    bool Fail(const std::string& what)
    {
        m_error = what;
        return false;
    }

    // Only the exact word at the cursor is accepted, so "tru" fails. In "trueX", "true" is
    // consumed and the caller then fails on the "X".
    bool Word(const char* word)
    {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0) {
            return Fail("unknown word");
        }
        m_at += w.size();
        return true;
    }

    bool Value(JsonValue& value, int depth)
    {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        Space();
        if (m_at >= m_text.size()) {
            return Fail("unexpected end");
        }
        const char c = m_text[m_at];
        if (c == '{') {
            return Object(value, depth);
        }
        if (c == '[') {
            return Array(value, depth);
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            return String(value.text);
        }
        if (c == 't' || c == 'f') {
            value.type = JsonValue::Type::Bool;
            value.boolean = c == 't';
            // The type is set before the word is checked; on failure the whole parse fails anyway.
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            value.type = JsonValue::Type::Null;
            return Word("null");
        }
        return Number(value);
    }

    bool Number(JsonValue& value)
    {
        const size_t start = m_at;
        // This takes the longest run of number characters, then requires strtod to consume all of
        // it, so "1.2.3" fails.
        while (m_at < m_text.size() && std::string("+-0123456789.eE").find(m_text[m_at]) != std::string::npos) {
            ++m_at;
        }
        const std::string digits = m_text.substr(start, m_at - start);
        char* end = nullptr;
        const double v = std::strtod(digits.c_str(), &end);
        // Non-finite results are refused, including overflow: "1e999" reads as infinity and fails.
        if (digits.empty() || *end != '\0' || !std::isfinite(v)) {
            return Fail("not a value");
        }
        value.type = JsonValue::Type::Number;
        value.number = v;
        return true;
    }

    // Encodes code points below 0x10000 in one to three bytes; for example, 0xE9 becomes 0xC3
    // 0xA9.
    static void Utf8(unsigned code, std::string& out)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool String(std::string& out)
    {
        ++m_at;  // the opening quote
        out.clear();
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return true;
            }
            // Raw control bytes below 0x20 are refused inside strings, while bytes of 0x80 and up
            // are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                // A backslash as the last byte leaves the loop and reports an unterminated string.
                break;
            }
            const char e = m_text[m_at++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) {
                        return Fail("short \\u escape");
                    }
                    char* end = nullptr;
                    const std::string hex = m_text.substr(m_at, 4);
                    const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                    // All four characters must be hex digits, or strtoul stops early and the
                    // escape is refused.
                    if (*end != '\0') {
                        return Fail("bad \\u escape");
                    }
                    m_at += 4;
                    Utf8(static_cast<unsigned>(code), out);
                    break;
                }
                default:
                    return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    bool Array(JsonValue& value, int depth)
    {
        value.type = JsonValue::Type::Array;
        ++m_at;
        Space();
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(item);
            Space();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            return Fail("expected , or ]");
        }
    }

    bool Object(JsonValue& value, int depth)
    {
        value.type = JsonValue::Type::Object;
        ++m_at;
        Space();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            Space();
            std::string key;
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !String(key)) {
                // When String itself failed (e.g. on a bad escape), its message is kept instead of
                // being replaced.
                return m_error.empty() ? Fail("expected a member name") : false;
            }
            Space();
            if (m_at >= m_text.size() || m_text[m_at] != ':') {
                return Fail("expected :");
            }
            ++m_at;
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            // With a duplicate name, the later member replaces the earlier one.
            value.members[key] = member;
            Space();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            return Fail("expected , or }");
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::string m_error;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    // One static null serves every missing key, so the returned reference stays valid and lookups
    // chain: v["a"]["b"] on absent members gives null.
    static const JsonValue null;
    const auto it = members.find(key);
    return it == members.end() ? null : it->second;
}

std::string JsonValue::String(const std::string& fallback) const
{
    return type == Type::String ? text : fallback;
}

long long JsonValue::Integer(long long fallback) const
{
    // Below 9e15 a double holds integers exactly. Values are truncated toward zero (2.7 gives 2,
    // -2.7 gives -2), and larger magnitudes or non-numbers give the fallback.
    return type == Type::Number && std::fabs(number) < 9e15 ? static_cast<long long>(number) : fallback;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& reason)
{
    // Starts from an empty value; after a failure, value may hold what was read before the error.
    value = JsonValue();
    return Reader(text).Document(value, reason);
}

std::string JsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}
