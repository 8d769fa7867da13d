// How one frame line of `perf script` becomes the frame name of a folded
// stack, and how any name is made safe for the graph drawn from it.
#pragma once

#include <string>
#include <string_view>

namespace folder {

// The frame marks asked on the command line.
struct FrameMarks {
    bool kernel = false;
    bool jit = false;
    bool inlined = false;
};

// Perl-compatible whitespace of the input: space, tab, newline, vertical tab,
// form feed, carriage return.
inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A frame's name from its address and the text after it (symbol, offset,
// object in parentheses, " (inlined)"), in a process whose name starts with
// "java" or not, appended to out; sym is room to work in, kept by the caller
// so that a profile's millions of frames cost no allocation each.
void AppendFrameName(std::string_view addr, std::string_view rest, bool java, const FrameMarks& marks,
                     std::string& sym, std::string& out);

// The name as the graph can carry it: valid UTF-8 (other bytes become
// U+FFFD), "<" and ">" as "(" and ")", and "\", "'", '"', "&" and the control
// characters as "?", U+FFFE and U+FFFF as U+FFFD. Appended to out.
void AppendSafeFrame(std::string_view name, std::string& out);

}  // namespace folder
