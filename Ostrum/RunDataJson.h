#ifndef OSTRUM_RUN_DATA_JSON_H
#define OSTRUM_RUN_DATA_JSON_H

// perf_info.json: one document per run. Each period is turned into text once,
// when it ends (one line per period, which the run appends to its periods
// file), and the document is written from those lines as they are read back
// from where the run keeps them: it holds none of them, so a run of hours on
// a large machine does not grow with its periods.

#include <cstddef>
#include <functional>
#include <string>

#include "Footprint.h"
#include "PeriodSummary.h"
#include "RunData.h"

struct PagePeriodReading;

class RunDataJson {
public:
    // Bumped whenever a field changes meaning or goes away.
    // 2: the periods are appended one a line to a file of their own
    // (periods_file) as they end; the document is written when the run
    // starts (no periods yet), when it ends and when it is stopped, then
    // with every period completed (written_at says which).
    static constexpr int kSchemaVersion = 2;

    // The periods a document holds, read back in order from wherever the
    // run keeps them (its periods file).
    class Periods {
    public:
        virtual ~Periods() = default;
        virtual size_t Count() const = 0;
        // Hands each period's line (PeriodText, without a line end) to
        // `take`, in order; false (errno set) when they cannot all be read
        // or `take` fails.
        virtual bool Each(const std::function<bool(const std::string& line)>& take) const = 0;
    };
    // Where the document goes, a piece at a time; false (errno set) when a
    // piece cannot be written.
    using Put = std::function<bool(const std::string& text)>;

    void SetAverage(const RunFacts& facts, const PeriodRecord& average);
    // The mean, minimum and maximum of the periods so far, beside the average.
    void SetSummary(const RunFacts& facts, const PeriodSummary& summary);
    // The tool's own cost over the periods so far, at the document's end.
    void SetOwnCostSummary(const FootprintSummary& summary);
    // The machine's context (MachineContextJsonText), recorded from the start.
    void SetContext(const std::string& contextJson) { m_context = contextJson; }
    // Whether BIOS changes waited for a restart when the run started.
    void SetBiosChangesPending(bool pending) { m_biosChangesPending = pending; }
    // The name of the periods file beside the document.
    void SetPeriodsFile(const std::string& name) { m_periodsFile = name; }
    // When the document is written: "start", "end" or "stop".
    void SetWrittenAt(const std::string& when) { m_writtenAt = when; }

    // Writes the whole document through `put`, with the periods `periods`
    // reads back, one a line; complete is false until the average is in.
    // False (errno set) when a period cannot be read or a piece written.
    bool WriteDocument(const RunFacts& facts, const Periods& periods, const Put& put) const;
    // The document up to its periods and after them, as WriteDocument
    // writes them: together, the document with its periods left out (what
    // the run's page reads, having had the periods as they ended).
    std::string DocumentHead(const RunFacts& facts, size_t periodsDone) const;
    std::string DocumentTail() const;

    // One period (or the average) as a JSON object on one line, as it goes
    // into the periods file.
    static std::string PeriodText(const RunFacts& facts, const PeriodRecord& period);
    // The same line written into `text`, in place of what it held: a run
    // keeps one text for its periods, so a line of hundreds of kilobytes
    // on a large machine does not take its memory anew every period. With
    // `page`, also the period as the run's page reads that line, taken
    // from the records rather than parsed back from the line every period.
    static void WritePeriodText(std::string& text, const RunFacts& facts, const PeriodRecord& period,
                                PagePeriodReading* page = nullptr);
    // The summary of the periods as a JSON object on one line.
    static std::string SummaryText(const RunFacts& facts, const PeriodSummary& summary);
    // The tool's own cost over the periods as a JSON object on one line.
    static std::string OwnCostSummaryText(const FootprintSummary& summary);

private:
    std::string m_average;
    std::string m_summary;
    std::string m_ownCostSummary;
    std::string m_context;
    bool m_biosChangesPending = false;
    std::string m_periodsFile;
    std::string m_writtenAt = "end";
};

#endif
