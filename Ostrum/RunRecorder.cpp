#include "RunRecorder.h"

#include <unistd.h>

#include <cstring>
#include <iostream>

#include "MachineContext.h"
#include "MachineContextJson.h"
#include "ReplaceFile.h"

namespace {

// What a failed replacement of a data file says: the file, the step, the reason.
std::string FailureText(const std::string& path, const ReplaceFailure& failure)
{
    const char* step = "cannot write";
    switch (failure.step) {
    case ReplaceStep::OpenDirectory: step = "cannot open the results directory"; break;
    case ReplaceStep::ForeignDirectory: step = "the results directory is not a directory of this user"; break;
    case ReplaceStep::Create: step = "cannot create a temporary file"; break;
    case ReplaceStep::ForeignFile: step = "the temporary file is not the one created"; break;
    case ReplaceStep::Write: step = "cannot write"; break;
    case ReplaceStep::Sync: step = "cannot sync"; break;
    case ReplaceStep::Rename: step = "cannot replace"; break;
    }
    return path + ": " + step + ": " + std::strerror(failure.error);
}

}  // namespace

const char* const RunRecorder::kJsonName = "perf_info.json";
const char* const RunRecorder::kCsvName = "perf_info.csv";
const char* const RunRecorder::kPageName = "perf_info.html";

void RunRecorder::SetOptions(const ModeMap& modes, const PrivilegeMap& privileges, int pid, const std::string& cpu,
                             const std::string& keyword, const ParamMap& params)
{
    m_data.SetOptions(modes, privileges, pid, cpu, keyword, params);
}

void RunRecorder::Start(const std::vector<Ostrum*>& collectors, const std::string& resultsFile, int interval,
                        int times)
{
    const size_t slash = resultsFile.rfind('/');
    m_dir = slash == std::string::npos ? "." : resultsFile.substr(0, slash);
    m_data.Start(collectors, m_dir, interval, times);
    m_json.SetContext(MachineContextJsonText(ReadMachineContext()));
    m_started = true;
    WriteFiles();
}

std::string RunRecorder::EndPeriod(int index, const std::vector<Ostrum*>& collectors, double cutShortSeconds)
{
    if (!m_started) {
        return std::string();
    }
    const PeriodRecord& period = m_data.EndPeriod(index, collectors, cutShortSeconds);
    m_json.AddPeriod(m_data.Facts(), period);
    m_csv.AddPeriod(period);
    m_page.AddPeriod(m_data.Facts(), period);
    // The periods' mean, minimum and maximum are kept up to date after every
    // period, so a run stopped before its average still has them.
    m_summary.AddPeriod(period);
    m_json.SetSummary(m_data.Facts(), m_summary);
    m_csv.SetSummary(m_data.Facts().started, m_summary);
    m_page.SetSummary(m_summary);
    WriteFiles();
    return RunData::MultiplexNote(period);
}

void RunRecorder::EndAverage(const std::vector<Ostrum*>& collectors)
{
    if (!m_started) {
        return;
    }
    const PeriodRecord& average = m_data.EndAverage(collectors);
    m_json.SetAverage(m_data.Facts(), average);
    m_csv.AddPeriod(average);
    m_complete = true;
    WriteFiles();
}

void RunRecorder::Discard()
{
    if (!m_started) {
        return;
    }
    for (const char* name : {kJsonName, kCsvName, kPageName}) {
        ::unlink((m_dir + "/" + name).c_str());
    }
    m_discarded = true;
}

void RunRecorder::WriteFiles()
{
    if (m_discarded) {
        return;
    }
    const std::pair<const char*, std::string> files[] = {
        {kJsonName, m_json.Document(m_data.Facts())},
        {kCsvName, m_csv.Text()},
        {kPageName, m_page.Render(m_data.Facts(), m_complete)},
    };
    for (const auto& [name, content] : files) {
        ReplaceFailure failure;
        if (ReplaceFile(m_dir, name, content, true, failure)) {
            m_failing.erase(name);
        } else if (m_failing.insert(name).second) {
            std::cerr << "cannot update the run's data file " << FailureText(m_dir + "/" + name, failure) << "; it keeps what was last written"
                      << std::endl;
        }
    }
}
