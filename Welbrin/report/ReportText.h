#ifndef WELBRIN_REPORT_TEXT_H
#define WELBRIN_REPORT_TEXT_H

// Reading a run's result files for its report page: the files are the
// collection tools' own text, so every helper here tolerates what a tool of
// another version (or a broken run) may have written instead.

#include <map>
#include <string>
#include <vector>

namespace ReportText {

// The whole of a regular file of the run directory, or false with the
// reason. A symbolic link or anything but a regular file is refused: a run
// copied from elsewhere must not make the page show files from outside it.
bool ReadRunFile(const std::string& path, std::string& content, std::string& reason);

// As ReadRunFile, with a limit on the bytes read: a larger file is
// TooLarge (nothing read).
enum class ReadOutcome { Read, Failed, TooLarge };
ReadOutcome ReadRunFileUpTo(const std::string& path, long long maxBytes, std::string& content, std::string& reason);

// One command block of a result file: the command line after the ten '>'
// and the command's output.
struct Block {
    std::string command;
    std::string output;
};

// The blocks of a result file in order; text before the first header (a
// file that is not in the block format) gives none.
std::vector<Block> SplitBlocks(const std::string& content);

// The last block of a result file: a file that several runs wrote into
// holds one block per run, and the newest run is the one to show.
bool LastBlock(const std::string& content, Block& block);

std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string> SplitWords(const std::string& line);

// A number as the tools print it: "12.5", "1,234,567" (perf's grouping) or
// "-3"; false for anything else, including trailing text.
bool ParseNumber(std::string text, double& value);

// "12:34:56" (optionally followed by AM/PM as a separate word, which
// MergeClock folds into the first word).
bool IsClock(const std::string& word);
void MergeClock(std::vector<std::string>& words);

// The index of `name` in a header, or -1.
int ColumnOf(const std::vector<std::string>& header, const std::string& name);

}  // namespace ReportText

// Values over the samples of a run: one x label per sample and named series,
// each as long as the labels, NaN where a series had no value in a sample
// (a CPU offline, a device that appeared later).
class SampleTable {
public:
    void AddSample(const std::string& label);
    // Sets the value of `series` in the newest sample.
    void Set(const std::string& series, double value);
    // Sets the value of `series` in sample `index` (an existing sample).
    void SetAt(const std::string& series, size_t index, double value);
    // Sets the whole of `series`, one value per sample (padded with NaN).
    void SetSeries(const std::string& series, std::vector<double> values);
    size_t Samples() const { return m_labels.size(); }
    const std::vector<std::string>& Labels() const { return m_labels; }
    const std::vector<std::string>& Names() const { return m_order; }
    bool Has(const std::string& series) const { return m_values.count(series) != 0; }
    // The series padded to the number of samples (all NaN when unknown).
    std::vector<double> Values(const std::string& series) const;
    // Mean and maximum over the finite values; NaN when there are none.
    double Mean(const std::string& series) const;
    double Max(const std::string& series) const;

private:
    std::vector<std::string> m_labels;
    std::vector<std::string> m_order;
    std::map<std::string, std::vector<double>> m_values;
};

#endif
