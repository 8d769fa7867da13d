#include "RunRecorder.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "MachineContext.h"
#include "MachineContextJson.h"
#include "PrometheusTextfile.h"
#include "ReplaceFile.h"
#include "RunMetrics.h"
#include "RunPage.h"

namespace {

// What a failed replacement of a data file says: the file, the step, the reason.
std::string FailureText(const std::string& path, const ReplaceFailure& failure)
{
    return path + ": " + ReplaceFailureText(failure);
}

}  // namespace

const char* const RunRecorder::kJsonName = "perf_info.json";
const char* const RunRecorder::kPeriodsName = "perf_info_periods.jsonl";
const char* const RunRecorder::kCsvName = "perf_info.csv";
const char* const RunRecorder::kPageName = "perf_info.html";
const char* const RunRecorder::kMetricsName = "quendar_ostrum";

RunRecorder::RunRecorder()
    : m_page(std::make_unique<RunPageSummary>()), m_pageReading(std::make_unique<PagePeriodReading>())
{
}

RunRecorder::~RunRecorder() = default;

void RunRecorder::SetOptions(const std::vector<std::string>& modes, const PrivilegeMap& privileges, int pid,
                             const std::string& cpu,
                             const std::string& keyword, const ParamMap& params)
{
    m_data.SetOptions(modes, privileges, pid, cpu, keyword, params);
}

void RunRecorder::Watch(const std::string& textfileDir, bool keepFiles)
{
    m_textfileDir = textfileDir;
    m_keepFiles = keepFiles;
}

void RunRecorder::Start(const RunShape& shape, const std::string& resultsFile, int interval,
                        int times)
{
    if (!m_keepFiles) {
        m_data.Start(shape, std::string(), interval, times);
        m_started = true;
        return;
    }
    const size_t slash = resultsFile.rfind('/');
    m_dir = slash == std::string::npos ? "." : resultsFile.substr(0, slash);
    m_data.Start(shape, m_dir, interval, times);
    const MachineContext context = ReadMachineContext();
    m_biosChangesPending = PendingBiosChanges(context);
    m_json.SetContext(MachineContextJsonText(context));
    m_json.SetBiosChangesPending(m_biosChangesPending);
    m_json.SetPeriodsFile(kPeriodsName);
    if (m_biosChangesPending) {
        m_csv.AddNote(m_data.Facts().started, "BIOS changes pending", kBiosChangesPendingLine);
    }
    m_started = true;
    const auto create = [this](auto& file, const char* name) {
        ReplaceFailure failure;
        if (!file.Create(m_dir, name, failure) && m_failing.insert(name).second) {
            std::cerr << "cannot create the run's data file " << FailureText(m_dir + "/" + name, failure) << std::endl;
        }
    };
    create(m_periodsFile, kPeriodsName);
    create(m_csvFile, kCsvName);
    Append(m_csvFile, kCsvName, m_csv.TakeRows());
    WriteWhole("start");
}

std::string RunRecorder::EndPeriod(int index, std::vector<ReportRecord> reports, double cutShortSeconds,
                                   Footprint* ownCost)
{
    if (!m_started || m_discarded) {
        // Nothing to record it in, but the period ends all the same.
        if (ownCost != nullptr) {
            m_lastOwnCost = ownCost->EndPeriod();
        }
        return std::string();
    }
    const PeriodRecord* recorded = &m_data.EndPeriod(index, std::move(reports), cutShortSeconds);
    if (ownCost != nullptr) {
        // Ended after the period's figures were taken, so each period's cost
        // runs from the previous one's end to here, and the work of writing
        // a period's data counts in the next one.
        m_lastOwnCost = ownCost->EndPeriod();
        m_ownCostSummary.Add(m_lastOwnCost);
        recorded = &m_data.SetOwnCost(m_lastOwnCost);
    }
    const PeriodRecord& period = *recorded;
    WriteMetrics(period);
    if (!m_keepFiles) {
        return RunData::MultiplexNote(period);
    }
    RunDataJson::WritePeriodText(m_line, m_data.Facts(), period, m_pageReading.get());
    if (m_periodsFile.IsOpen()) {
        ReportWrite(kPeriodsName, m_periodsFile.Append(m_line));
    }
    m_page->AddPeriod(*m_pageReading);
    m_csv.AddPeriod(period);
    Append(m_csvFile, kCsvName, m_csv.TakeRows());
    m_summary.AddPeriod(period);
    return RunData::MultiplexNote(period);
}

void RunRecorder::EndAverage(std::vector<ReportRecord> reports)
{
    if (!m_started || !m_keepFiles || m_discarded || m_complete || m_stopped) {
        return;
    }
    const PeriodRecord& average = m_data.EndAverage(std::move(reports));
    m_json.SetAverage(m_data.Facts(), average);
    m_csv.AddPeriod(average);
    m_complete = true;
    WriteWhole("end");
}

void RunRecorder::Stop()
{
    if (!m_started || !m_keepFiles || m_discarded || m_complete || m_stopped) {
        return;
    }
    m_stopped = true;
    WriteWhole("stop");
}

void RunRecorder::Discard()
{
    if (!m_started || !m_keepFiles) {
        return;
    }
    m_periodsFile.Close();
    m_csvFile.Close();
    for (const char* name : {kJsonName, kPeriodsName, kCsvName, kPageName}) {
        ::unlink((m_dir + "/" + name).c_str());
    }
    m_discarded = true;
}

void RunRecorder::WriteMetrics(const PeriodRecord& period)
{
    if (m_textfileDir.empty()) {
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    const double end = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
    std::string why;
    const bool ok = WriteTextfile(m_textfileDir, kMetricsName, RunMetrics(m_data.Facts(), period, end), why);
    // Said once until a write succeeds again; the run goes on, and the
    // collector keeps the last file written whole.
    if (ok) {
        m_failing.erase(kMetricsName);
    } else if (m_failing.insert(kMetricsName).second) {
        std::cerr << "cannot update the metrics file: " << why << "; it keeps what was last written" << std::endl;
    }
}

void RunRecorder::Report(const std::string& name, bool ok, const std::string& why)
{
    if (ok) {
        m_failing.erase(name);
    } else if (m_failing.insert(name).second) {
        std::cerr << "cannot update the run's data file " << why << "; it keeps what was last written" << std::endl;
    }
}

void RunRecorder::ReportWrite(const char* name, bool ok)
{
    const int cause = errno;
    Report(name, ok, ok ? std::string() : m_dir + "/" + name + ": cannot write: " + std::strerror(cause));
}

void RunRecorder::Append(AppendedFile& file, const char* name, const std::string& text)
{
    if (m_discarded || !file.IsOpen() || text.empty()) {
        return;
    }
    ReportWrite(name, file.Append(text));
}

void RunRecorder::WriteWhole(const char* when)
{
    if (m_discarded) {
        return;
    }
    const bool atStart = std::strcmp(when, "start") == 0;
    const RunFacts& facts = m_data.Facts();
    if (!atStart) {
        // The periods' mean, minimum and maximum close the CSV and stand in
        // the document and on the page.
        m_json.SetSummary(facts, m_summary);
        m_json.SetOwnCostSummary(m_ownCostSummary);
        m_csv.SetSummary(facts.started, m_summary);
        Append(m_csvFile, kCsvName, m_csv.TakeRows() + m_csv.SummaryRows());
    }
    m_json.SetWrittenAt(when);
    // The document's periods are the periods file's lines, read back from
    // it as the document is written: the run holds none of them.
    ReplaceFailure failure;
    bool ok = ReplaceFileWith(m_dir, kJsonName, true, failure, [&](int fd) {
        return m_json.WriteDocument(facts, m_periodsFile, [fd](const std::string& text) { return WriteAll(fd, text); });
    });
    Report(kJsonName, ok, ok ? std::string() : FailureText(m_dir + "/" + kJsonName, failure));
    if (atStart) {
        return;
    }
    // The page is drawn from the document just as ostrum-report draws it
    // from the file, so both give the same page; its periods were fed to the
    // page's summary as they ended, so it reads the document without them.
    using Json = nlohmann::ordered_json;
    const Json::parser_callback_t withoutPeriods = [](int depth, Json::parse_event_t event, Json& parsed) {
        return !(depth == 1 && event == Json::parse_event_t::key && parsed == "periods");
    };
    const Json document =
        Json::parse(m_json.DocumentHead(facts, m_periodsFile.Count()) + m_json.DocumentTail(), withoutPeriods, false);
    ok = ReplaceFile(m_dir, kPageName, m_page->PageText(document), true, failure);
    Report(kPageName, ok, ok ? std::string() : FailureText(m_dir + "/" + kPageName, failure));
    // Some filesystems report a full disk only at the close; the periods
    // file stays open until the document has read its periods back.
    if (m_periodsFile.IsOpen()) {
        ReportWrite(kPeriodsName, m_periodsFile.Close());
    }
    if (m_csvFile.IsOpen()) {
        ReportWrite(kCsvName, m_csvFile.Close());
    }
}
