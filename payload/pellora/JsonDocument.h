#ifndef PELLORA_JSONDOCUMENT_H
#define PELLORA_JSONDOCUMENT_H

// One JSON document as read from a BMC or a settings file. Objects keep
// their members in document order (ordered_json), because the order of BIOS
// attributes is the order users see them in. Numbers keep the text they were
// written with: what a user reads in a report or sends back in a change is
// what the BMC wrote (1.50 stays 1.50, 1e3 stays 1e3, an integer too large
// for 64 bits keeps every digit), not what a double makes of it.

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

class JsonDocument {
public:
    JsonDocument();

    // Parses `text`, which must be exactly one JSON value (RFC 8259, at most
    // kMaxDepth + 1 arrays and objects deep). On failure returns false and sets
    // `error` to a one-line reason with the byte offset.
    static bool Parse(const std::string& text, JsonDocument& out, std::string& error);

    const Json& Root() const { return *m_root; }

    // A scalar of this document as plain text: strings unquoted, numbers as
    // written, true/false, and empty for null, arrays and objects.
    std::string Text(const Json& value) const;
    // Compact JSON text of a value of this document, numbers as written.
    std::string Compact(const Json& value) const;

    static constexpr size_t kMaxDepth = 64;

private:
    // On the heap, so the values keep their addresses when the document
    // moves; the number texts are looked up by address.
    std::unique_ptr<Json> m_root;
    std::map<const Json*, std::string> m_numberTexts;
};

// The member `name` of an object, or nullptr when `value` is no object or
// lacks it.
const Json* JsonMember(const Json& value, const std::string& name);
// Follows a path of member names separated by '/' ("Status/Health").
const Json* JsonMemberPath(const Json& value, const std::string& path);

#endif
