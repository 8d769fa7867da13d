#ifndef WELBRIN_FLAMEGRAPHSVG_H
#define WELBRIN_FLAMEGRAPHSVG_H

#include <string>

// flamegraph.pl's picture made safe to open, whatever names the profiled
// processes gave themselves. The folder already hands flamegraph.pl names
// without quotes, backslashes or markup; this is the second line for what
// flamegraph.pl itself does to them:
//   - it cuts a frame's text to the frame's width byte by byte, so a name in
//     any script other than ASCII can end in part of a character: every byte
//     that is not valid UTF-8 becomes U+FFFD, and a control character that
//     XML forbids (all of C0 but tab and the line ends) becomes U+FFFD too, so
//     the file stays XML a browser and a parser read to its end;
//   - the hover handler onmouseover="s('...')" holds the frame's name in a
//     script string: inside it every backslash that does not escape a quote,
//     and every quote that is not escaped, becomes "?", so no name can end
//     the string and run as script.
// Everything else is kept byte for byte.
std::string SafeFlameGraphSvg(const std::string& svg);

// Rewrites the SVG file at `path` (in the run's own directory) with
// SafeFlameGraphSvg. False, with the reason in `why`, when it cannot be read
// or written; the file is then left as it was.
bool MakeFlameGraphFileSafe(const std::string& path, std::string& why);

#endif
