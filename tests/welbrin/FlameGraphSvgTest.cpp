/*
 * Tests for SafeFlameGraphSvg and MakeFlameGraphFileSafe, which rewrite a flamegraph.pl SVG so
 * that each frame's hover handler keeps one closed single-quoted string and every text node holds
 * only valid XML characters. Documents built from kHead and Frame fix the exact output byte for
 * byte, including one that must come back unchanged. A file test covers the rewrite in place and
 * the cases it refuses. A last test runs the real perl collapser and flamegraph.pl over crafted
 * perf script text when both are available.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FlameGraphSvg.h"
#include "HtmlText.h"
#include "ShellQuote.h"
#include "TempDir.h"

namespace {

// One frame as flamegraph.pl draws it: the name in the hover handler's
// script string (with ' written \') and, cut to the frame's width, in the text.
std::string Frame(const std::string& handler, const std::string& text)
{
    // Only the handler argument and the text node vary; the title, the rect and the other
    // attributes stay fixed, so any difference in a comparison comes from those two places.
    return "<g class=\"func_g\" onmouseover=\"s('" + handler +
           "')\" onmouseout=\"c()\" onclick=\"zoom(this)\">\n<title>t</title><rect x=\"10\" width=\"5\"/>"
           "<text x=\"13\">" + text + "</text>\n</g>\n";
}

// The search box's handler is searchover(), not s('...'), so every expectation also shows that a
// handler of another form passes through unchanged.
const std::string kHead =
    "<?xml version=\"1.0\" standalone=\"no\"?>\n<svg onload=\"init(evt)\">\n"
    "<text id=\"search\" onmouseover=\"searchover()\" onmouseout=\"searchout()\">Search</text>\n";

TEST(FlameGraphSvgTest, NoNameLeavesTheHandlersString)
{
    struct Case {
        const char* what;
        std::string handler;
        std::string expected;
    };
    // Inside s('...') the expectations keep each \' pair and turn every other backslash and every
    // bare quote into ?. In the first case the text \\')... becomes ?\')...: the first backslash
    // is not before a quote, so it is replaced, and the remaining \' stays escaped, which keeps
    // the string closed.
    const std::vector<Case> cases = {
        // flamegraph.pl escapes the quote but not the backslash before it.
        {"backslash before a quote", "\\\\')+alert(1)// (1 samples, 100.00%)", "?\\')+alert(1)// (1 samples, 100.00%)"},
        {"quote left unescaped", "a'+x+' (1 samples, 50.00%)", "a?+x+? (1 samples, 50.00%)"},
        {"backslash at the end", "x\\", "x?"},
        {"escaped quotes stay", "it\\'s (2 samples, 1.00%)", "it\\'s (2 samples, 1.00%)"},
    };
    for (const Case& c : cases) {
        const std::string svg = kHead + Frame(c.handler, "x") + "</svg>\n";
        EXPECT_EQ(SafeFlameGraphSvg(svg), kHead + Frame(c.expected, "x") + "</svg>\n") << c.what;
    }
    // A handler without its closing ') keeps nothing of its text.
    EXPECT_EQ(SafeFlameGraphSvg("<g onmouseover=\"s('x);alert(1)\">"), "<g onmouseover=\"s('')\">");
    EXPECT_EQ(SafeFlameGraphSvg("<g onmouseover=\"s('x);alert(1)"), "<g onmouseover=\"s('')");
}

TEST(FlameGraphSvgTest, TextStaysXml)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Each invalid byte and each control that XML forbids is replaced on its own. In the control
    // case, ESC and BEL give two replacements while ]0;x stays. Tab and the two- and three-byte
    // characters are kept.
    const std::vector<Case> cases = {
        // flamegraph.pl cuts "résumé" to the frame's width byte by byte.
        {"character cut by the width", "r\xC3..", "r" + fffd + ".."},
        {"bytes of another encoding", "caf\xE9", "caf" + fffd},
        {"controls XML forbids", "a\x1b]0;x\x07", "a" + fffd + "]0;x" + fffd},
        {"other scripts stay", "caf\xC3\xA9 \xE6\x97\xA5\ttab", "caf\xC3\xA9 \xE6\x97\xA5\ttab"},
    };
    for (const Case& c : cases) {
        const std::string svg = kHead + Frame("n (1 samples, 1.00%)", c.text) + "</svg>\n";
        EXPECT_EQ(SafeFlameGraphSvg(svg), kHead + Frame("n (1 samples, 1.00%)", c.expected) + "</svg>\n")
            << c.what;
    }
}

TEST(FlameGraphSvgTest, CleanGraphKeptByteForByte)
{
    // The script's var x = 'a\'b' sits inside CDATA, not in a handler, so the rewrite must leave
    // that quote alone for the document to come back equal.
    const std::string svg = kHead + Frame("std::vector(int)::push_back (3 samples, 2.50%)", "std::vector(..") +
                            Frame("all (120 samples, 100%)", "all") +
                            "<script><![CDATA[ function s(info) { d.nodeValue = \"Function: \" + info; } "
                            "var x = 'a\\'b'; ]]></script>\n</svg>\n";
    EXPECT_EQ(SafeFlameGraphSvg(svg), svg);
}

TEST(FlameGraphSvgTest, FileRewrittenInPlaceNeverThroughALink)
{
    TempDir dir;
    const std::string hostile = kHead + Frame("\\\\')+alert(1)// (1 samples, 100.00%)", "r\xC3..") + "</svg>\n";
    const std::string path = dir.Write("graph.svg", hostile);
    std::string why;
    // why is filled only on failure and is reused below; each later check searches it for the file
    // name it must mention.
    ASSERT_TRUE(MakeFlameGraphFileSafe(path, why)) << why;
    std::ifstream in(path, std::ios::binary);
    std::stringstream back;
    back << in.rdbuf();
    EXPECT_EQ(back.str(), SafeFlameGraphSvg(hostile));
    // Ensures the rewrite really changed the file, not merely that the file matches the expected
    // text.
    EXPECT_NE(back.str(), hostile);

    const std::string target = dir.Write("elsewhere.svg", hostile);
    const std::string link = dir.Sub("link.svg");
    // The link points at a real file holding the same text. Refusing the link must leave that
    // target untouched, which the read below checks.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(MakeFlameGraphFileSafe(link, why));
    EXPECT_NE(why.find("link.svg"), std::string::npos) << why;
    std::ifstream kept(target, std::ios::binary);
    std::stringstream keptText;
    keptText << kept.rdbuf();
    EXPECT_EQ(keptText.str(), hostile);

    EXPECT_FALSE(MakeFlameGraphFileSafe(dir.Sub("missing.svg"), why));
    EXPECT_NE(why.find("missing.svg"), std::string::npos) << why;
}

// The whole way a name takes: perf script's text through the carried folder
// and flamegraph.pl, then the rewrite. A process named to break out of the
// handler, and a frame just wide enough for flamegraph.pl to cut its name in
// the middle of a character.
TEST(FlameGraphSvgTest, GraphDrawnFromHostileNamesIsSafe)
{
    // Both paths come from macros the test build defines. The test is skipped, not failed, when
    // perl or the flamegraph script cannot be used.
    const std::string folder = WELBRIN_STACKCOLLAPSE;
    const std::string flamegraph = WELBRIN_FLAMEGRAPH;
    if (::access(flamegraph.c_str(), R_OK) != 0 || std::system("perl -e 1 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs perl and " << flamegraph;
    }
    TempDir dir;
    // The first sample is 975 of 1000 samples and its process name begins with \'. The second, 25
    // wide, carries the three-times-repeated accented name that flamegraph.pl cuts.
    const std::string samples = dir.Write(
        "samples.txt",
        "\\')+alert(1)// 700 [000] 20.000000: 975 cpu-clock: \n\t    401000 spin+0x10 (/usr/bin/x)\n\n"
        "x 701 [000] 20.001000: 25 cpu-clock: \n"
        "\t    402000 r\xC3\xA9sum\xC3\xA9_r\xC3\xA9sum\xC3\xA9_r\xC3\xA9sum\xC3\xA9+0x1 (/usr/bin/x)\n\n");
    const std::string svgPath = dir.Sub("graph.svg");
    // Every path is shell-quoted because it passes through sh. flamegraph.pl's stderr is
    // discarded, so only the exit status counts.
    const std::string command = "perl " + ShellQuote(folder) + " " + ShellQuote(samples) + " | perl " +
                                ShellQuote(flamegraph) + " > " + ShellQuote(svgPath) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(svgPath, std::ios::binary);
    std::stringstream drawn;
    drawn << in.rdbuf();
    ASSERT_NE(drawn.str().find("<svg"), std::string::npos);

    const std::string svg = SafeFlameGraphSvg(drawn.str());
    // Comparing the output with ValidUtf8 of itself checks that no invalid sequence survived the
    // rewrite.
    EXPECT_EQ(ValidUtf8(svg), svg);
    EXPECT_NE(svg.find("<title>?" "?)+alert(1)// (975 samples"), std::string::npos);
    const std::regex handler("onmouseover=\"([^\"]*)\"");
    // A handler passes only if it is searchover() or s('...') whose body holds no bare quote and
    // no backslash except one directly before a quote.
    const std::regex safe("s\\('(?:[^'\\\\]|\\\\')*'\\)|searchover\\(\\)");
    int handlers = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), handler); it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(std::regex_match((*it)[1].str(), safe)) << (*it)[1].str();
        ++handlers;
    }
    // Requiring at least four handlers makes sure the regex actually found frames, so the loop
    // cannot pass with nothing checked.
    EXPECT_GE(handlers, 4);
}

}  // namespace
