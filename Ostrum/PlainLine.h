#ifndef OSTRUM_PLAIN_LINE_H
#define OSTRUM_PLAIN_LINE_H

// Text that goes into a plain line of Ostrum's output (a pattern, a command's
// words): every control byte is written as \xNN and a backslash as \\, so
// the line stays one line, prints as it reads, and never holds the bytes
// that mark an encoded report line (ReportCodec).

#include <string>

namespace PlainLine {

std::string Escape(const std::string& text);

}  // namespace PlainLine

#endif
