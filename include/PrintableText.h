#ifndef QUENDAR_PRINTABLETEXT_H
#define QUENDAR_PRINTABLETEXT_H

#include <string>

// Text that came from outside the program (a process or thread name, a
// command line, a tool's output, a BMC's answer, a file's content) on its
// way to a terminal or a log file. It is read as UTF-8; every character
// that would act on a terminal instead of showing is written visibly:
//   - C0 controls except tab, and DEL, as \xNN (an escape as \x1b);
//   - the C1 controls U+0080..U+009F as \uNNNN (NEL as \u0085);
//   - each byte that is not part of valid UTF-8 as \xNN.
// Every other character is kept, so names in any script stay readable.
// The result is valid UTF-8 and holds no control character but tab.
std::string PrintableText(const std::string& text);

// The same for text that must also stay on one line whatever it holds and
// read back unambiguously: tab is shown as \x09 and a backslash as \\.
std::string PrintableLine(const std::string& text);

// PrintableLine cut to at most `limit` bytes followed by "..." when it is
// longer: the cut falls between whole characters and escapes, a line end's
// carriage return at the very end is dropped first. For a tool's message
// quoted in a sentence.
std::string PrintableExcerpt(const std::string& text, size_t limit);

// The same as PrintableText for text of several lines (a command's output,
// a message that spans lines): each line end stays a line end, a carriage
// return included in what is shown visibly (it would let a line overwrite
// the one before it on a terminal).
std::string PrintableLines(const std::string& text);

// Whether `text` is valid UTF-8 with no control character other than tab:
// such text prints as it reads.
bool IsPrintableText(const std::string& text);

#endif
