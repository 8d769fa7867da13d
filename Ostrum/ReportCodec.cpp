/*
 * Encodes by lowering every byte by 3 and decodes by raising it by 3; the unsigned arithmetic
 * wraps modulo 256, so each undoes the other for any byte. DecodeStream classifies each input line
 * with IsEncodedLine, restoring encoded ones and passing plain ones, and makes both printable
 * before writing.
 */
#include "ReportCodec.h"

#include <istream>
#include <ostream>

#include "PrintableText.h"

namespace ReportCodec {

std::string Encode(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) - 3u);
    }
    return text;
}

std::string Decode(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) + 3u);
    }
    return text;
}

namespace {

// Ostrum's line naming the measured process, on the terminal ("process: ")
// and in the results file ("process:").
const char kProcessLine[] = "process:";

}  // namespace

bool IsEncodedLine(const std::string& line)
{
    if (line.compare(0, sizeof(kProcessLine) - 1, kProcessLine) == 0) {
        return false;
    }
    return line.find('\x07') != std::string::npos || line.find('\x1d') != std::string::npos;
}

void DecodeStream(std::istream& in, std::ostream& out)
{
    std::string line;
    while (std::getline(in, line)) {
        // True when getline stopped at a line break rather than at the end of input, so a last
        // line without a break is written without one.
        const bool ended = !in.eof();
        out << (IsEncodedLine(line) ? PrintableLines(Decode(line)) : PrintableText(line));
        if (ended) {
            out << '\n';
        }
    }
}

}  // namespace ReportCodec
