#include "PeriodsFile.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

// Every line read back, or the failure's errno.
struct ReadBack {
    bool ok = false;
    int error = 0;
    std::vector<std::string> lines;
};

ReadBack Read(const PeriodsFile& file)
{
    ReadBack back;
    errno = 0;
    back.ok = file.Each([&back](const std::string& line) {
        back.lines.push_back(line);
        return true;
    });
    back.error = back.ok ? 0 : errno;
    return back;
}

std::vector<std::string> Lines(size_t count, size_t length)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line = "{\"period\":" + std::to_string(i) + ",\"x\":\"";
        line += std::string(length > line.size() + 2 ? length - line.size() - 2 : 0, static_cast<char>('a' + i % 26));
        lines.push_back(line + "\"}");
    }
    return lines;
}

// Lines come back as they were appended, however they fall across the reads
// of the file: none, one, lines longer than a read, many short ones.
TEST(PeriodsFile, ReadsBackEveryLineAppended)
{
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"none", {}},
        {"one", Lines(1, 300)},
        {"longer than a read", Lines(3, 200000)},
        {"many short ones", Lines(2000, 97)},
        {"an empty object", {"{}"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        PeriodsFile file;
        ReplaceFailure failure;
        ASSERT_TRUE(file.Create(dir.Path(), "perf_info_periods.jsonl", failure)) << c.what;
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(file.Append(line)) << c.what;
        }
        EXPECT_EQ(file.Count(), c.lines.size()) << c.what;
        const ReadBack back = Read(file);
        EXPECT_TRUE(back.ok) << c.what;
        EXPECT_TRUE(back.lines == c.lines) << c.what << ": " << back.lines.size() << " lines back";
    }
}

// The file is read back through the descriptor the run created it with, and
// must hold what the run appended: a file changed behind the run's back is
// refused, not read as periods; a file replaced at its name is not read at all.
TEST(PeriodsFile, RefusesAFileThatIsNotWhatTheRunAppended)
{
    const struct {
        const char* what;
        void (*change)(const std::string& path);
        bool ok;
    } cases[] = {
        {"a line added", [](const std::string& path) { std::ofstream(path, std::ios::app) << "{\"period\":9}\n"; },
         true},
        {"cut short", [](const std::string& path) { ::truncate(path.c_str(), 100); }, false},
        {"a line break added inside",
         [](const std::string& path) {
             std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(5);
             out << '\n';
         },
         false},
        {"replaced at its name",
         [](const std::string& path) {
             ::unlink(path.c_str());
             std::ofstream(path) << "{\"period\":7}\n";
         },
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        PeriodsFile file;
        ReplaceFailure failure;
        ASSERT_TRUE(file.Create(dir.Path(), "perf_info_periods.jsonl", failure)) << c.what;
        const std::vector<std::string> lines = Lines(3, 150);
        for (const std::string& line : lines) {
            ASSERT_TRUE(file.Append(line)) << c.what;
        }
        c.change(dir.Sub("perf_info_periods.jsonl"));
        const ReadBack back = Read(file);
        EXPECT_EQ(back.ok, c.ok) << c.what;
        if (c.ok) {
            // What lies beyond the run's own lines, or at the name, is not read.
            EXPECT_TRUE(back.lines == lines) << c.what;
        } else {
            EXPECT_EQ(back.error, EIO) << c.what;
        }
    }
}

// A line the disk stops part way (the file size limit stands in for a full
// disk), wherever it stops: before the line, inside it, or between the line
// and its line end. None of it stays, it is not counted, and the next line
// lands after the last whole one.
TEST(PeriodsFile, ALineThatDoesNotLandLeavesNothingOfItself)
{
    const std::vector<std::string> lines = Lines(3, 5000);
    const struct {
        const char* what;
        size_t room;  // bytes the second line may take
    } cases[] = {
        {"no room at all", 0},
        {"room for part of the line", 1000},
        {"room for the line without its line end", 5000},
    };
    for (const auto& c : cases) {
        TempDir dir;
        PeriodsFile file;
        ReplaceFailure failure;
        ASSERT_TRUE(file.Create(dir.Path(), "perf_info_periods.jsonl", failure)) << c.what;
        ASSERT_TRUE(file.Append(lines[0])) << c.what;
        {
            FileSizeLimit full(lines[0].size() + 1 + c.room);
            ASSERT_TRUE(full.Set()) << c.what;
            errno = 0;
            EXPECT_FALSE(file.Append(lines[1])) << c.what;
            EXPECT_EQ(errno, EFBIG) << c.what;
        }
        EXPECT_EQ(file.Count(), 1u) << c.what;
        EXPECT_EQ(TempDir::Read(dir.Sub("perf_info_periods.jsonl")), lines[0] + "\n") << c.what;
        ASSERT_TRUE(file.Append(lines[2])) << c.what;
        const ReadBack back = Read(file);
        EXPECT_TRUE(back.ok) << c.what;
        EXPECT_TRUE(back.lines == std::vector<std::string>({lines[0], lines[2]})) << c.what;
    }
}

}  // namespace
