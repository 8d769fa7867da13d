#ifndef WELBRIN_MINI_JSON_H
#define WELBRIN_MINI_JSON_H

// The little JSON that the run record needs: writing strings and numbers,
// and reading a document back (objects, arrays, strings, numbers, true,
// false, null), refusing anything malformed.

#include <map>
#include <string>
#include <vector>

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `key` of an object (a null value when absent).
    const JsonValue& operator[](const std::string& key) const;
    std::string String(const std::string& fallback = "") const;
    long long Integer(long long fallback = 0) const;
};

bool ParseJson(const std::string& text, JsonValue& value, std::string& reason);

// A JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

#endif
