/*
 * Reads a settings file, one JSON object of attribute names and values, into name and text pairs.
 * Load checks that the path is a regular file no larger than kMaxSize, reads it whole in binary,
 * and hands the text to Parse, which checks every member.
 */
#include "SettingsFile.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "JsonDocument.h"

namespace {
// A settings file names a few dozen attributes; anything this large is a
// wrong file.
const off_t kMaxSize = 1 << 20;
}

bool SettingsFile::Parse(const std::string& text, std::vector<Setting>& out, std::string& error)
{
    JsonDocument doc;
    std::string why;
    if (!JsonDocument::Parse(text, doc, why)) {
        error = "the settings file is not valid JSON: " + why;
        return false;
    }
    if (!doc.Root().is_object()) {
        error = "the settings file must hold one JSON object of attribute names and values";
        return false;
    }
    // Collected apart and copied to out only when every member passes, so any error leaves out
    // untouched.
    std::vector<Setting> settings;
    for (const auto& m : doc.Root().items()) {
        const Json& value = m.value();
        if (!value.is_string() && !value.is_number() && !value.is_boolean()) {
            error = "the value of '" + m.key() + "' in the settings file must be text, a number or true/false";
            return false;
        }
        if (m.key().empty()) {
            error = "the settings file names an attribute with an empty name";
            return false;
        }
        // Numbers and booleans are turned into text by doc.Text, so each setting carries a string.
        settings.emplace_back(m.key(), doc.Text(value));
    }
    out = settings;
    return true;
}

bool SettingsFile::Load(const std::string& path, std::vector<Setting>& out, std::string& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "the settings file '" + path + "' does not exist";
        return false;
    }
    // kMaxSize is 1 << 20 = 1048576 bytes; a directory, FIFO or device fails here before anything
    // is opened.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxSize) {
        error = "the settings file '" + path + "' is not a regular file of at most 1 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the settings file '" + path + "' cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), out, error);
}
