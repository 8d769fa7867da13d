/*
 * Tests the readers of perf's output. PerfReportNoSamples picks out perf report's no-samples
 * message, and ReadPerfStatCounters sorts perf stat rows into counted, not counted and not
 * supported. PerfDataIntact checks a perf data file's header against the file's actual size.
 * PerfFile builds such files, and cutting them at chosen offsets exercises each section.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PerfFindings.h"
#include "TempDir.h"

namespace {

TEST(PerfFindingsTest, ReportWithoutSamples)
{
    struct Case {
        std::string output;
        std::string words;
    };
    // Only the no-samples sentence is returned. A report with samples, an error from a file perf
    // could not read, and empty output all give an empty string.
    const Case cases[] = {
        {"Error:\nThe /run/perfg_On-CPU.data data has no samples!\n# ========\n# captured on : x\n",
         "The /run/perfg_On-CPU.data data has no samples!"},
        // A report of samples, and one of a file perf could not read.
        {"# Samples: 12  of event 'cpu-clock'\n    50.00%  sleep  [kernel]  [k] schedule\n", ""},
        {"0x298 [0]: failed to process type: 0 [Invalid argument]\nError:\nfailed to process sample\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(PerfReportNoSamples(c.output), c.words);
    }
}

// perf stat's rows as this machine's perf prints them for an idle process
// (software events not counted, hardware events not supported here).
const char kIdleStat[] =
    "\n Performance counter stats for process id '26752':\n\n"
    "     <not counted> msec task-clock                                                  \n"
    "     <not counted>      context-switches                                            \n"
    "   <not supported>      cycles                                                      \n"
    "   <not supported>      L1-dcache-loads                                             \n\n"
    "       1.006008706 seconds time elapsed\n";
const char kBusyStat[] =
    "\n Performance counter stats for 'system wide':\n\n"
    "          2,006.37 msec cpu-clock                        #    1.998 CPUs utilized          \n"
    "               187      context-switches                 #   93.203 /sec                   \n"
    "   <not supported>      cycles                                                      \n"
    "     <not counted>      instructions                                                  (0.00%)\n\n"
    "       1.004183102 seconds time elapsed\n\n"
    "       0.001000000 seconds user\n"
    "       0.002000000 seconds sys\n";

TEST(PerfFindingsTest, StatCountersByWhatPerfPrinted)
{
    struct Case {
        std::string output;
        int counted;
        std::vector<std::string> notCounted;
        std::vector<std::string> notSupported;
        bool nothing;
    };
    // In the busy output the two rows with numbers count. The elapsed, user and sys lines are not
    // counters, and the (0.00%) suffix does not hide the <not counted> on the instructions row.
    // NothingCounted is true only when counter rows were printed and none had a number.
    const Case cases[] = {
        {kIdleStat, 0, {"task-clock", "context-switches"}, {"cycles", "L1-dcache-loads"}, true},
        {kBusyStat, 2, {"instructions"}, {"cycles"}, false},
        // perf printed no counter at all: that is not "counted none".
        {"usage: perf stat [<options>]\n", 0, {}, {}, false},
        {"", 0, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const PerfStatCounters counters = ReadPerfStatCounters(c.output);
        EXPECT_EQ(counters.counted, c.counted);
        EXPECT_EQ(counters.notCounted, c.notCounted);
        EXPECT_EQ(counters.notSupported, c.notSupported);
        EXPECT_EQ(counters.NothingCounted(), c.nothing);
    }
}

// A perf data file laid out as perf writes it: the 104-byte header, the
// attributes, the data, then one index entry per feature and its contents.
std::string PerfFile(uint64_t dataSize, uint64_t featureBits)
{
    // 104 bytes is the 13 eight-byte words of the header below. The attributes start right after
    // it, and the data starts right after the 16 attribute bytes, at 120.
    const uint64_t attrOffset = 104;
    const uint64_t attrSize = 16;
    const uint64_t dataOffset = attrOffset + attrSize;
    uint64_t features = 0;
    // bits &= bits - 1 clears the lowest set bit on each pass, so features counts the set bits:
    // 0x5 gives 2.
    for (uint64_t bits = featureBits; bits != 0; bits &= bits - 1) {
        ++features;
    }
    const uint64_t indexOffset = dataOffset + dataSize;
    const uint64_t contentOffset = indexOffset + 16 * features;
    // After word 0 come the header size, the attribute entry size, the attribute section's offset
    // and size, and the data section's offset and size. Two zero words follow, then featureBits in
    // word 9 with zero after it. The magic overwrites word 0 next.
    uint64_t header[13] = {0, 104, attrSize, attrOffset, attrSize, dataOffset, dataSize, 0, 0, featureBits, 0, 0, 0};
    std::memcpy(&header[0], "PERFILE2", 8);
    std::string file(reinterpret_cast<const char*>(header), sizeof(header));
    file += std::string(attrSize + dataSize, 'd');
    for (uint64_t i = 0; i < features; ++i) {
        // Each index entry gives the offset and the 8-byte size of one feature's contents; the
        // contents lie one after another right after the index.
        const uint64_t entry[2] = {contentOffset + 8 * i, 8};
        file += std::string(reinterpret_cast<const char*>(entry), sizeof(entry));
    }
    file += std::string(8 * features, 'f');
    return file;
}

TEST(PerfFindingsTest, DataFileIntactOrCutShort)
{
    // With 64 data bytes and two features, the data ends at 184, the index fills 184..216 and the
    // contents fill 216..232.
    const std::string whole = PerfFile(64, 0x5);
    struct Case {
        std::string name;
        std::string content;
        bool intact;
        std::string reason;
    };
    // cut-in-data stops at 140, inside the data; cut-in-index stops at 192, inside the first index
    // entry; cut-in-features stops 4 bytes before the end. A data size of 0 reads as unfinished,
    // while a file with data and no features is intact.
    const Case cases[] = {
        {"whole", whole, true, ""},
        {"no-features", PerfFile(64, 0), true, ""},
        {"cut-in-data", whole.substr(0, 104 + 16 + 20), false, "cut-in-data is cut short (its data section"},
        {"cut-in-features", whole.substr(0, whole.size() - 4), false,
         "cut-in-features is cut short (a header feature"},
        {"cut-in-index", whole.substr(0, 104 + 16 + 64 + 8), false, "cut-in-index is cut short (a header feature"},
        {"unfinished", PerfFile(0, 0), false, "unfinished was not finished by perf"},
        {"not-perf", "#!/bin/sh\n" + std::string(200, 'x'), false, "not-perf is not a whole perf data file"},
        {"empty", "", false, "empty is not a whole perf data file"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.content);
        std::string reason;
        EXPECT_EQ(PerfDataIntact(dir.Path() + "/" + c.name, reason), c.intact);
        // Only the start of reason is compared, so text after the opening parenthesis may vary.
        EXPECT_EQ(reason.compare(0, c.reason.size(), c.reason), 0) << reason;
    }
    std::string reason;
    EXPECT_FALSE(PerfDataIntact(dir.Path() + "/none", reason));
    // A missing file is reported by the name it was given's last component followed by the
    // system's error text.
    EXPECT_EQ(reason, "none: No such file or directory");
}

}  // namespace
