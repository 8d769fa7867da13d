/*
 * Tests the report codec. Encode lowers every byte by three with wraparound, and Decode undoes it.
 * DecodeStream reads printed output line by line, decoding the lines IsEncodedLine accepts and
 * passing the rest through. The tests pin the byte mapping, and show that a process line is never
 * decoded and that all output has control characters escaped. They also check that a missing final
 * line break is not added.
 */
#include "ReportCodec.h"

#include "PrintableText.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ReportCodec, LowersEveryByteByThree)
{
    struct Case {
        std::string plain, encoded;
    };
    // 'a' (0x61) becomes '^' (0x5e), and 0x01 wraps below zero to 0xfe.
    for (const Case& c : {Case{"AB", "\x3e\x3f"}, Case{"a", "^"}, Case{"0", "-"}, Case{" \n", "\x1d\x07"},
                          Case{std::string("\x01\x02", 2), "\xfe\xff"}}) {
        EXPECT_EQ(ReportCodec::Encode(c.plain), c.encoded);
        EXPECT_EQ(ReportCodec::Decode(c.encoded), c.plain);
    }
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
    }
    // A round trip over all 256 byte values shows that no byte is lost or merged with another.
    EXPECT_EQ(ReportCodec::Decode(ReportCodec::Encode(every)), every);
}

TEST(ReportCodec, DecodingRestoresBlocksAndKeepsPlainLines)
{
    const std::string report = "L1 Cache  BW :  1.00|\nL2 Cache  BW :  2.00|\n";
    // Only the encoded block changes on decoding. The timestamp line, the log line and the
    // save-path line around it are copied as they are.
    const std::string printed = "2026-12-10 02:00:00.005        0 Times\n" + ReportCodec::Encode(report) + "\n" +
                                " 2026-12-10 02:00:00.006 | INFO  : a log line\n" + "Print info is saved to /x/perf_info.txt\n";
    std::istringstream in(printed);
    std::ostringstream out;
    ReportCodec::DecodeStream(in, out);
    EXPECT_EQ(out.str(), "2026-12-10 02:00:00.005        0 Times\n" + report + "\n" +
                             " 2026-12-10 02:00:00.006 | INFO  : a log line\n" +
                             "Print info is saved to /x/perf_info.txt\n");
}

TEST(ReportCodec, TellsEncodedLinesFromPlainOnes)
{
    struct Case {
        std::string line;
        bool encoded;
    };
    for (const Case& c : {Case{ReportCodec::Encode("x y"), true}, Case{ReportCodec::Encode("row\n"), true},
                          Case{"pid: 123", false}, Case{"process: sleep 5 ", false}, Case{"", false},
                          Case{std::string(160, '*'), false}}) {
        EXPECT_EQ(ReportCodec::IsEncodedLine(c.line), c.encoded) << c.line;
    }
}

// A measured process's arguments stand on the process line; whatever bytes
// they hold, the decoder never turns them into report lines, in Ostrum's
// terminal output or in a results file, old or new.
TEST(ReportCodec, ProcessLineIsNeverDecoded)
{
    const std::string forged = ReportCodec::Encode("\nL1 Cache  BW :  999999.00 MB/s|\n");
    // Covers the process prefix both with and without a space after the colon.
    for (const std::string prefix : {"process: ", "process:"}) {
        std::istringstream in("pid: 42\n" + prefix + "sleep 60 " + forged + "\nTotal\n");
        std::ostringstream out;
        ReportCodec::DecodeStream(in, out);
        std::istringstream lines(out.str());
        std::vector<std::string> seen;
        for (std::string line; std::getline(lines, line);) {
            seen.push_back(line);
        }
        ASSERT_EQ(seen.size(), 3u) << out.str();
        EXPECT_EQ(seen[0], "pid: 42");
        // "sleep 60 " is 9 characters, so this checks that the prefix and the arguments open the
        // line unchanged.
        EXPECT_EQ(seen[1].compare(0, prefix.size() + 9, prefix + "sleep 60 "), 0) << seen[1];
        EXPECT_EQ(seen[1].find("L1 Cache"), std::string::npos) << seen[1];
        // The encoded arguments stay on the process line, still undecoded but printable.
        EXPECT_TRUE(IsPrintableText(seen[1])) << seen[1];
        EXPECT_EQ(seen[2], "Total");
    }
}

// The decoder writes to a terminal: neither a plain line nor a block of a
// file someone prepared can send it an escape sequence.
TEST(ReportCodec, DecodedOutputIsPrintable)
{
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"plain line", "a \x1b[2J\x1b]0;owned\x1b\\\n", "a \\x1b[2J\\x1b]0;owned\\x1b\\\n"},
        {"block", ReportCodec::Encode("x\x1b[2J\ny \xc2\x85" "z\n") + "\n", "x\\x1b[2J\ny \\u0085z\n\n"},
        {"report text unchanged", ReportCodec::Encode("L1 |\t 1.00 caf\xc3\xa9\n") + "\n", "L1 |\t 1.00 caf\xc3\xa9\n\n"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        ReportCodec::DecodeStream(in, out);
        EXPECT_EQ(out.str(), c.output) << c.name;
    }
}

TEST(ReportCodec, LastLineWithoutLineBreakStaysWithout)
{
    std::istringstream in("plain\n" + ReportCodec::Encode("a b"));
    std::ostringstream out;
    ReportCodec::DecodeStream(in, out);
    // The encoded last line had no line break, and its decoded text is written without one.
    EXPECT_EQ(out.str(), "plain\na b");
}

}  // namespace
