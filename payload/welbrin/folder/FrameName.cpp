/*
 * Turns one frame of perf script output into a frame name for a folded stack, and makes any name
 * safe to draw. AppendFrameName splits off the inlined mark, the object in parentheses and the
 * offset. It names the frame by its symbol, or else by the object's base name, and cuts argument
 * lists and quotes. It adds at most one mark suffix, then passes the result through
 * AppendSafeFrame.
 */
#include "FrameName.h"

#include <algorithm>

namespace folder {
namespace {

bool EndsWith(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Start of the run of decimal digits that ends at position end.
size_t DigitRunStart(std::string_view s, size_t end)
{
    while (end > 0 && IsDigit(s[end - 1])) {
        --end;
    }
    return end;
}

// Whether name, before its suffix, ends in prefix + digits at the start of
// the text or after a "/".
bool EndsInNumberedFile(std::string_view s, size_t end, std::string_view prefix)
{
    const size_t digits = DigitRunStart(s, end);
    // Example: '/tmp/perf-42.map' passes, 'myperf-42.map' does not.
    if (digits == end || digits < prefix.size() || s.substr(digits - prefix.size(), prefix.size()) != prefix) {
        return false;
    }
    const size_t at = digits - prefix.size();
    return at == 0 || s[at - 1] == '/';
}

// JIT code: perf's symbol maps (perf-PID.map) and the objects perf inject
// writes for jitted code (jitted-PID-N.so).
bool IsJitObject(std::string_view dso)
{
    if (EndsWith(dso, ".map") && EndsInNumberedFile(dso, dso.size() - 4, "perf-")) {
        return true;
    }
    if (!EndsWith(dso, ".so")) {
        return false;
    }
    // Example: in 'jitted-12-3.so' the run '3' must follow a '-', and '12' before that '-' must
    // follow 'jitted-'.
    const size_t end = dso.size() - 3;
    const size_t second = DigitRunStart(dso, end);
    if (second == end || second == 0 || dso[second - 1] != '-') {
        return false;
    }
    return EndsInNumberedFile(dso, second - 1, "jitted-");
}

bool StartsWithFfffIgnoringCase(std::string_view addr)
{
    // Reads four bytes without a size check; its caller first requires a 16-character address.
    for (size_t i = 0; i < 4; ++i) {
        if (addr[i] != 'f' && addr[i] != 'F') {
            return false;
        }
    }
    return true;
}

// A Go method's name carries its receiver in parentheses between dots:
// "main.(*Server).Serve".
bool HasGoReceiver(std::string_view sym)
{
    const size_t open = sym.find(".(");
    if (open == std::string_view::npos) {
        return false;
    }
    const size_t close = sym.rfind(").");
    // The ')' must lie after the '(' at open + 1: in 'main.(*Server).Serve' open is 4 and close is
    // 13.
    return close != std::string_view::npos && close >= open + 2;
}

// Where the argument list starts: the first "(" that does not open
// "(anonymous namespace)".
size_t ArgumentListStart(std::string_view sym)
{
    static constexpr std::string_view kAnonymous = "anonymous namespace)";
    for (size_t i = sym.find('('); i != std::string_view::npos; i = sym.find('(', i + 1)) {
        // Example: in '(anonymous namespace)::f(int)' the first '(' is skipped, and the one before
        // 'int' is returned.
        if (sym.substr(i + 1, kAnonymous.size()) != kAnonymous) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Length of the well-formed UTF-8 character at s[i] (no overlong forms,
// surrogates or code points beyond U+10FFFF), or 0.
size_t Utf8CharLength(std::string_view s, size_t i)
{
    // Positions past the end read as 0x100, which fails every continuation test, so a truncated
    // sequence yields 0.
    auto byte = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
    auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xbf) { return byte(k) >= lo && byte(k) <= hi; };
    const unsigned b = byte(0);
    if (b < 0x80) {
        return 1;
    }
    if (b >= 0xc2 && b <= 0xdf) {
        return cont(1) ? 2 : 0;
    }
    // The narrowed second-byte ranges after 0xe0, 0xed, 0xf0 and 0xf4 reject the overlong forms,
    // surrogates and high code points; 0xc0, 0xc1 and 0xf5 and above start nothing.
    if (b == 0xe0) {
        return cont(1, 0xa0) && cont(2) ? 3 : 0;
    }
    if ((b >= 0xe1 && b <= 0xec) || b == 0xee || b == 0xef) {
        return cont(1) && cont(2) ? 3 : 0;
    }
    if (b == 0xed) {
        return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;
    }
    if (b == 0xf0) {
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    }
    if (b >= 0xf1 && b <= 0xf3) {
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    if (b == 0xf4) {
        return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

bool NeedsCleaning(std::string_view name)
{
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Any byte outside printable ASCII, or one of the six special characters, sends the name
        // through the full rewrite; other names are appended in one step.
        if (b < 0x20 || b > 0x7e || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&') {
            return true;
        }
    }
    return false;
}

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

}  // namespace

void AppendSafeFrame(std::string_view name, std::string& out)
{
    if (!NeedsCleaning(name)) {
        out.append(name);
        return;
    }
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8CharLength(name, i);
        // Only the one byte is replaced and decoding resumes after it, so bytes 0xe2 0x41 give the
        // replacement and then 'A'.
        if (n == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        const auto b0 = static_cast<unsigned char>(name[i]);
        if (n == 1) {
            const char c = name[i];
            if (c == '<') {
                out += '(';
            } else if (c == '>') {
                out += ')';
            } else if (b0 < 0x20 || b0 == 0x7f || c == '\\' || c == '\'' || c == '"' || c == '&') {
                out += '?';
            } else {
                out += c;
            }
        } else if (n == 2 && b0 == 0xc2 && static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
            out += '?';  // the C1 controls
        } else if (n == 3 && b0 == 0xef && static_cast<unsigned char>(name[i + 1]) == 0xbf &&
                   static_cast<unsigned char>(name[i + 2]) >= 0xbe) {
            out.append(kReplacement);  // U+FFFE and U+FFFF, no characters
        } else {
            out.append(name.substr(i, n));
        }
        i += n;
    }
}

void AppendFrameName(std::string_view addr, std::string_view rest, bool java, const FrameMarks& marks,
                     std::string& sym, std::string& out)
{
    bool inlined = false;
    if (EndsWith(rest, " (inlined)")) {
        rest.remove_suffix(10);
        inlined = true;
    }
    // "symbol+0x1f (object)" or "(object)" alone.
    std::string_view symView = rest;
    std::string_view dso;
    if (EndsWith(rest, ")")) {
        const size_t open = rest.rfind('(');
        const std::string_view inside =
            open == std::string_view::npos ? std::string_view() : rest.substr(open + 1, rest.size() - open - 2);
        // The object is taken only when the last '(' has no ')' inside and stands at the start or
        // after a space; 'g(x(y))' and 'f(int)' stay whole as symbols.
        if (open != std::string_view::npos && inside.find(')') == std::string_view::npos) {
            if (open >= 1 && rest[open - 1] == ' ') {
                symView = rest.substr(0, open - 1);
                dso = inside;
            } else if (open == 0) {
                symView = {};
                dso = inside;
            }
        }
    }
    // The offset: one function is one frame whatever the instruction sampled.
    size_t hex = symView.size();
    while (hex > 0 && IsHexDigit(symView[hex - 1])) {
        --hex;
    }
    // Example: 'foo+0x1f' walks back over '1f', finds '+0x' and becomes 'foo'; 'foo+0x' and 'cafe'
    // stay as they are.
    if (hex < symView.size() && hex >= 3 && symView.substr(hex - 3, 3) == "+0x") {
        symView = symView.substr(0, hex - 3);
    }
    const bool jit = IsJitObject(dso);
    // '[kernel.kallsyms]' matches; substr clamps, so a shorter object simply fails the test.
    const bool kernel = dso.substr(0, 7) == "[kernel" || (addr.size() == 16 && StartsWithFfffIgnoringCase(addr));

    sym.clear();
    const bool namedByObject = symView.empty() || symView == "[unknown]";
    // Example: '[unknown] (/usr/lib/libfoo.so)' gives '[libfoo.so]', and '([kernel.kallsyms])'
    // gives '[kernel.kallsyms]', its brackets not doubled.
    if (namedByObject) {
        if (!dso.empty() && dso != "[unknown]") {
            std::string_view base = dso;
            const size_t slash = base.rfind('/');
            if (slash != std::string_view::npos) {
                base.remove_prefix(slash + 1);
            }
            if (base.size() >= 2 && base.front() == '[' && base.back() == ']') {
                base = base.substr(1, base.size() - 2);
            }
            sym += '[';
            sym.append(base);
            sym += ']';
        } else {
            sym = "[unknown]";
        }
    } else {
        sym.assign(symView);
    }
    // ";" separates frames in the folded format.
    for (char& c : sym) {
        if (c == ';') {
            c = ':';
        }
    }
    if (!namedByObject) {
        // The argument list (and the qualifiers after it) name no other
        // function; a Go method's receiver "(*T)" is part of its name.
        if (!HasGoReceiver(sym)) {
            const size_t args = ArgumentListStart(sym);
            if (args != std::string::npos) {
                sym.erase(args);
            }
        }
        sym.erase(std::remove_if(sym.begin(), sym.end(), [](char c) { return c == '"' || c == '\''; }), sym.end());
        // Only in a java process and only for a name holding '/': 'Ljava/lang/Thread' becomes
        // 'java/lang/Thread'.
        if (java && !sym.empty() && sym.front() == 'L' && sym.find('/') != std::string::npos) {
            sym.erase(0, 1);
        }
    }
    // At most one suffix is added: inlined wins over kernel, and kernel over jit.
    if (marks.inlined && inlined) {
        sym += "_[i]";
    } else if (marks.kernel && kernel) {
        sym += "_[k]";
    } else if (marks.jit && jit) {
        sym += "_[j]";
    }
    AppendSafeFrame(sym, out);
}

}  // namespace folder
