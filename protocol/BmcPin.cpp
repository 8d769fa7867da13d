/*
 * Accepts a text only if it is exactly one curl key pin: the prefix, then 43 base64 characters and
 * a closing '='.
 */
#include "BmcPin.h"

#include <cstring>

bool IsBmcPin(const std::string& text)
{
    const size_t prefix = std::strlen(kBmcPinPrefix);
    if (text.size() != prefix + 44 || text.compare(0, prefix, kBmcPinPrefix) != 0 || text.back() != '=') {
        return false;
    }
    // The loop stops before the last character, already checked as '=', so '=' is refused anywhere
    // else.
    for (size_t i = prefix; i + 1 < text.size(); ++i) {
        const char c = text[i];
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/';
        if (!base64) {
            return false;
        }
    }
    return true;
}
