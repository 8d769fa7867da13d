// Folding of `perf script` text, one line at a time: the samples' stacks,
// root first, with what they weigh. Only the distinct stacks are kept, so the
// memory a folding needs grows with the profile's variety, not its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FrameName.h"

namespace folder {

struct FoldOptions {
    bool rootPid = false;  // root frame "name-pid"
    bool rootTid = false;  // root frame "name-pid/tid"
    FrameMarks marks;
    std::string event;     // the event to fold; empty: the first one seen
    bool allEvents = false;
    bool offCpuTime = false;
    std::string process;   // only this process's tasks; empty: all
};

// What a stack weighs: a whole count while it fits 64 bits, else (periods
// beyond any counter) a floating figure, as the folded text always showed.
struct Weight {
    uint64_t whole = 0;
    double real = 0;
    bool isReal = false;

    void Add(uint64_t n);
    void Add(const Weight& w);
    std::string Text() const;
};

class PerfScriptFolder {
public:
    PerfScriptFolder(FoldOptions options, FILE* warnings);

    // One line of the text, without its line feed.
    void Line(std::string_view line);
    // The end of the input: tasks still switched out weigh their count.
    void Finish();

    // The folded lines, sorted, as "frame;frame count".
    std::vector<std::pair<std::string_view, std::string>> Sorted() const;
    // The figures of an off-CPU folding, sorted by name.
    std::vector<std::pair<std::string, uint64_t>> Figures() const;

private:
    struct Away {
        std::string stack;
        int64_t ns;
    };

    void StartSample(std::string_view line);
    void EndSample();
    void FrameLine(std::string_view line);
    void Fold(const std::string& stack, const Weight& weight);

    FoldOptions options_;
    FILE* warnings_;
    std::unordered_map<std::string, Weight> folded_;

    // The sample being read.
    bool inSample_ = false;  // a header was read and no blank line since
    bool wanted_ = false;
    bool java_ = false;
    Weight weight_;
    std::string root_;
    std::string pid_;
    std::string tid_;
    bool hasTime_ = false;
    int64_t ns_ = 0;
    std::string frames_;               // the frame names, leaf first, end to end
    std::vector<size_t> frameEnds_;    // where each one ends in frames_
    std::string key_;                  // the folded stack being built
    std::string scratch_;

    std::string filter_;
    bool warned_ = false;

    // Off-CPU time: per task switched out and not yet back, its stack and
    // when it left the CPU.
    std::unordered_map<std::string, Away> away_;
    uint64_t switchesWeighed_ = 0;
    uint64_t tasksWeighedByCount_ = 0;
    uint64_t samplesWeighedByCount_ = 0;
    uint64_t samplesOfOtherProcesses_ = 0;
};

}  // namespace folder
