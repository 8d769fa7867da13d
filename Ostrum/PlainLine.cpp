/*
 * Passes plain output text through PrintableLine unchanged.
 */
#include "PlainLine.h"

#include "PrintableText.h"

namespace PlainLine {

std::string Escape(const std::string& text)
{
    return PrintableLine(text);
}

}  // namespace PlainLine
