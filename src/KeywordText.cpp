/*
 * Accepts text made only of ASCII letters, digits, dots, underscores and hyphens; empty text
 * passes.
 */
#include "KeywordText.h"

bool IsKeywordText(const std::string& text)
{
    for (char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}
