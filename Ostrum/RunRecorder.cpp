#include "RunRecorder.h"

#include <unistd.h>

#include <iostream>

#include "ReplaceFile.h"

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
    m_started = true;
    WriteFiles();
}

std::string RunRecorder::EndPeriod(int index, const std::vector<Ostrum*>& collectors)
{
    if (!m_started) {
        return std::string();
    }
    const PeriodRecord& period = m_data.EndPeriod(index, collectors);
    m_json.AddPeriod(m_data.Facts(), period);
    m_csv.AddPeriod(period);
    m_page.AddPeriod(m_data.Facts(), period);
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
        std::string error;
        if (ReplaceFile(m_dir, name, content, error)) {
            m_failing.erase(name);
        } else if (m_failing.insert(name).second) {
            std::cerr << "cannot update the run's data file " << error << "; it keeps what was last written"
                      << std::endl;
        }
    }
}
