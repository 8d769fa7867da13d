#ifndef OSTRUM_PLAIN_LINE_H
#define OSTRUM_PLAIN_LINE_H

// Text from outside that goes into a plain line of Ostrum's output (the
// measured process's command line or name, a pattern, a signal's name):
// shown as one printable line (PrintableLine: controls, C1 code points and
// bytes that are not UTF-8 as escapes, a backslash doubled), so it prints
// as it reads and never holds the bytes that mark an encoded report line
// (ReportCodec), which are controls.

#include <string>

namespace PlainLine {

std::string Escape(const std::string& text);

}  // namespace PlainLine

#endif
