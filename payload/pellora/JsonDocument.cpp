#include "JsonDocument.h"

#include <vector>

#include "JsonQuote.h"

namespace {

// Where a value stands in its document: one step per enclosing array
// (index) or object (member name), each step spelled so that no two paths
// can be confused whatever the names hold.
std::string IndexStep(size_t index)
{
    return "i" + std::to_string(index) + ";";
}

std::string MemberStep(const std::string& name)
{
    return "m" + std::to_string(name.size()) + ":" + name;
}

// A first reading of the text that notes, by path, the text of every number
// that the parsed value would not print back the same, and enforces the
// depth limit. The parser gives the written text of every number that is
// not an integer; integers it keeps exactly, except the sign of -0 (the only
// way to an integer 0 of the signed kind, since other non-negative integers
// come as unsigned ones).
class NumberTexts : public nlohmann::json_sax<Json> {
public:
    std::map<std::string, std::string> texts;
    std::string error;

    bool null() override { return Enter(); }
    bool boolean(bool) override { return Enter(); }
    bool number_integer(number_integer_t value) override
    {
        Enter();
        if (value == 0) {
            texts[Path()] = "-0";
        }
        return true;
    }
    bool number_unsigned(number_unsigned_t) override { return Enter(); }
    bool number_float(number_float_t, const string_t& text) override
    {
        Enter();
        texts[Path()] = text;
        return true;
    }
    bool string(string_t&) override { return Enter(); }
    bool binary(binary_t&) override { return Enter(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool key(string_t& name) override
    {
        m_frames.back().name = name;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error ..." becomes "syntax error ... at byte 1".
        std::string what = ex.what();
        if (what.compare(0, 1, "[") == 0 && what.find("] ") != std::string::npos) {
            what = what.substr(what.find("] ") + 2);
        }
        if (what.compare(0, 11, "parse error") == 0 && what.find(": ") != std::string::npos) {
            what = what.substr(what.find(": ") + 2);
        }
        error = what + " at byte " + std::to_string(position == 0 ? 0 : position - 1);
        return false;
    }

private:
    struct Frame {
        bool array;
        size_t count;
        std::string name;
    };

    std::string Path() const
    {
        std::string path;
        for (const Frame& frame : m_frames) {
            // An array's count already includes the value being read.
            path += frame.array ? IndexStep(frame.count - 1) : MemberStep(frame.name);
        }
        return path;
    }
    bool Enter()
    {
        if (m_frames.empty()) {
            return true;
        }
        ++m_frames.back().count;
        // A member named again replaces the earlier value, with whatever
        // texts were noted inside it.
        if (!m_frames.back().array && !texts.empty()) {
            const std::string path = Path();
            auto end = texts.lower_bound(path);
            while (end != texts.end() && end->first.compare(0, path.size(), path) == 0) {
                ++end;
            }
            texts.erase(texts.lower_bound(path), end);
        }
        return true;
    }
    bool Open(bool array)
    {
        Enter();
        if (m_frames.size() > JsonDocument::kMaxDepth) {
            error = "JSON nested too deeply";
            return false;
        }
        m_frames.push_back({array, 0, std::string()});
        return true;
    }
    bool Close()
    {
        m_frames.pop_back();
        return true;
    }

    std::vector<Frame> m_frames;
};

void NoteNumbers(const Json& value, const std::string& path, const std::map<std::string, std::string>& texts,
                 std::map<const Json*, std::string>& out)
{
    if (value.is_number()) {
        const auto found = texts.find(path);
        if (found != texts.end()) {
            out[&value] = found->second;
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            NoteNumbers(value[i], path + IndexStep(i), texts, out);
        }
    } else if (value.is_object()) {
        for (const auto& member : value.items()) {
            NoteNumbers(member.value(), path + MemberStep(member.key()), texts, out);
        }
    }
}

}  // namespace

JsonDocument::JsonDocument() : m_root(std::make_unique<Json>()) {}

bool JsonDocument::Parse(const std::string& text, JsonDocument& out, std::string& error)
{
    NumberTexts numbers;
    if (!Json::sax_parse(text, &numbers)) {
        error = numbers.error.empty() ? "malformed JSON text" : numbers.error;
        return false;
    }
    JsonDocument doc;
    *doc.m_root = Json::parse(text, nullptr, false);
    if (doc.m_root->is_discarded()) {
        error = "malformed JSON text";
        return false;
    }
    NoteNumbers(*doc.m_root, std::string(), numbers.texts, doc.m_numberTexts);
    out = std::move(doc);
    return true;
}

std::string JsonDocument::Text(const Json& value) const
{
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    if (value.is_number()) {
        const auto written = m_numberTexts.find(&value);
        return written != m_numberTexts.end() ? written->second : value.dump();
    }
    return std::string();
}

std::string JsonDocument::Compact(const Json& value) const
{
    if (value.is_string()) {
        return JsonQuoted(value.get_ref<const std::string&>());
    }
    if (value.is_array()) {
        std::string out = "[";
        for (size_t i = 0; i < value.size(); ++i) {
            out += (i ? "," : "") + Compact(value[i]);
        }
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& member : value.items()) {
            out += (first ? "" : ",") + JsonQuoted(member.key()) + ":" + Compact(member.value());
            first = false;
        }
        return out + "}";
    }
    if (value.is_null()) {
        return "null";
    }
    return Text(value);
}

const Json* JsonMember(const Json& value, const std::string& name)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    return found != value.end() ? &*found : nullptr;
}

const Json* JsonMemberPath(const Json& value, const std::string& path)
{
    const Json* at = &value;
    std::string::size_type start = 0;
    while (at != nullptr && start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        at = JsonMember(*at, path.substr(start, slash - start));
        start = slash + 1;
    }
    return at;
}
