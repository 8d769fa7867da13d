#include "RunDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "JsonLimits.h"
#include "MachineContextJson.h"
#include "PrintableText.h"
#include "RegularFileRead.h"

namespace {

const char kDocumentName[] = "perf_info.json";

// Closes a descriptor when the reading is over, whichever way it ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Reads `name` inside the run directory: never through a link, a regular
// file only, at most kRunDocumentCap bytes.
bool ReadRunFile(int dirFd, const std::string& shown, const std::string& name, std::string& text, std::string& error)
{
    RegularFileRead read = ReadRegularFile(dirFd, name, kRunDocumentCap);
    const std::string where = shown + "/" + PrintableText(name);
    const std::string holds = std::string("; a run directory of Ostrum holds its own ") + kDocumentName + " and periods";
    switch (read.outcome) {
        case RegularFileOutcome::Read:
            text = std::move(read.text);
            return true;
        case RegularFileOutcome::Link:
            error = where + ": is a symbolic link, which is not followed" + holds;
            return false;
        case RegularFileOutcome::Missing:
            error = where + ": cannot be read: " + std::strerror(read.cause) + holds;
            return false;
        case RegularFileOutcome::NotRegular:
            error = where + ": not a regular file" + holds;
            return false;
        case RegularFileOutcome::TooLarge:
            error = where + ": larger than " + std::to_string(kRunDocumentCap >> 20) +
                    " MiB, more than any run of Ostrum writes";
            return false;
        case RegularFileOutcome::Failed:
            break;
    }
    error = where + ": cannot be read: " + std::strerror(read.cause);
    return false;
}

// What reading one run holds: the document being built, the periods kept
// in it, and what the reader of the periods keeps, against the budget of
// the run's files.
class RunReading {
public:
    RunReading(const std::string& shown, uint64_t documentBytes, RunPeriodReader* reader)
        : m_shown(shown), m_budget(documentBytes), m_reader(reader)
    {
    }

    JsonMemoryBudget& Budget() { return m_budget; }
    RunPeriodReader* Reader() const { return m_reader; }

    // Hands a period to the reader, and counts what it now keeps instead
    // of the period (`periodBytes`, no longer held).
    void Hand(const nlohmann::ordered_json& period, uint64_t periodBytes)
    {
        m_reader->AddPeriod(period);
        m_budget.Give(periodBytes);
        const uint64_t kept = m_reader->KeptBytes();
        if (kept > m_kept) {
            m_budget.Take(kept - m_kept);
        } else {
            m_budget.Give(m_kept - kept);
        }
        m_kept = kept;
    }

    // The one line for a file past a limit.
    std::string Refusal(const std::string& file, const std::string& problem) const
    {
        return m_shown + "/" + PrintableText(file) + ": " + problem + "; no run of Ostrum writes such a file";
    }

private:
    std::string m_shown;
    JsonMemoryBudget m_budget;
    RunPeriodReader* m_reader;
    uint64_t m_kept = 0;
};

// A run whose document was last written at its start (a run still going,
// or one killed outright) has its periods only in the periods file, one
// JSON object a line, appended as each ended; a last line cut short by the
// kill is left out. A document written at the end or at a stop holds every
// period itself, and is read alone (as when it is copied on its own).
// With a reader, the periods taken from the file are handed to it instead
// of kept; `fed` says whether the document's own periods already were.
bool TakePeriodsFile(int dirFd, const std::string& shown, nlohmann::ordered_json& doc, std::string& error,
                     RunReading& reading, bool fed)
{
    using Json = nlohmann::ordered_json;
    if (!doc.contains("periods_file") || !doc["periods_file"].is_string() ||
        doc.value("written_at", Json()) != "start") {
        return true;
    }
    const std::string name = doc["periods_file"].get<std::string>();
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        error = shown + "/" + kDocumentName + ": its periods_file is not a file name of the run directory";
        return false;
    }
    std::string text;
    if (!ReadRunFile(dirFd, shown, name, text, error)) {
        return false;
    }
    JsonMemoryBudget& budget = reading.Budget();
    budget.AllowFor(text.size());
    // The file's periods stand for the run when it has more than the
    // document; a reader handed them one at a time gets either those or
    // the document's, never both.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const bool fromFile = !fed && lines > doc["periods"].size();
    Json periods = Json::array();
    size_t read = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            break;  // the line being written when the run ended
        }
        const std::string lineName = "line " + std::to_string(read + 1);
        const uint64_t before = budget.Held();
        Json period;
        std::string problem;
        const JsonReadOutcome outcome =
            ReadJsonWithin(std::string_view(text).substr(begin, end - begin), budget, period, problem);
        if (outcome == JsonReadOutcome::TooDeep || outcome == JsonReadOutcome::TooLarge) {
            error = reading.Refusal(name, lineName + " " + problem);
            return false;
        }
        if (!period.is_object()) {
            error = shown + "/" + PrintableText(name) + ": " + lineName + " is not a period's JSON object";
            return false;
        }
        const uint64_t periodBytes = budget.Held() - before;
        ++read;
        if (fromFile && reading.Reader() != nullptr) {
            reading.Hand(period, periodBytes);
        } else if (fromFile) {
            budget.Take(JsonItemFootprint(period) - periodBytes);
            periods.push_back(std::move(period));
        } else {
            budget.Give(periodBytes);
        }
        if (budget.Passed()) {
            error = reading.Refusal(name, budget.Problem());
            return false;
        }
        begin = end + 1;
    }
    if (fromFile) {
        budget.Give(JsonFootprint(doc["periods"]));
        doc["periods"] = std::move(periods);
        doc["periods_done"] = read;
    }
    return true;
}

}  // namespace

bool LoadRunDocument(const std::string& directory, RunDocument& run, std::string& error, RunPeriodReader* reader)
{
    run = RunDocument();
    run.directory = directory;
    const std::string shown = PrintableText(directory);
    Descriptor dir;
    dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) {
        error = shown + ": not a run directory of Ostrum (" + std::strerror(errno) +
                "); give the results directories that hold perf_info.json";
        return false;
    }
    std::string text;
    if (!ReadRunFile(dir.fd, shown, kDocumentName, text, error)) {
        return false;
    }
    // The document is read as a stream of its values, never through the
    // library's callback parser (whose work grows with the square of an
    // array's items). A reader of the periods is handed each as it is
    // read, and it is dropped, unless the document was written at the
    // run's start (its periods, if any, may yet give way to the periods
    // file's).
    using Json = nlohmann::ordered_json;
    RunReading reading(shown, text.size(), reader);
    JsonMemoryBudget& budget = reading.Budget();
    bool fed = false;
    const JsonItemsHandedOn<Json> periods{"periods", [&](Json& period) {
        const auto writtenAt = run.document.find("written_at");
        if (reader == nullptr || (writtenAt != run.document.end() && *writtenAt == "start")) {
            return false;
        }
        reading.Hand(period, 0);  // what it held is given back once it is taken
        fed = true;
        return true;
    }};
    std::string problem;
    const JsonReadOutcome outcome = ReadJsonWithin(text, budget, run.document, problem, &periods);
    text = std::string();
    if (outcome == JsonReadOutcome::TooDeep || outcome == JsonReadOutcome::TooLarge) {
        error = reading.Refusal(kDocumentName, problem);
        return false;
    }
    const auto& doc = run.document;
    const bool isRun = doc.is_object() && doc.contains("tool") && doc["tool"].is_object() &&
                       doc["tool"].value("name", Json()) == "ostrum" && doc.contains("schema_version") &&
                       doc["schema_version"].is_number_integer() && doc.contains("periods") &&
                       doc["periods"].is_array();
    if (!isRun) {
        error = shown + "/" + kDocumentName + ": not the data file of an Ostrum run (a JSON document of tool ostrum with "
                "schema_version and periods)";
        return false;
    }
    if (!TakePeriodsFile(dir.fd, shown, run.document, error, reading, fed)) {
        return false;
    }
    if (reader != nullptr && !run.document["periods"].empty()) {
        // The document's periods kept for the periods file (written at the
        // start) and not given way to it.
        Json kept = std::move(run.document["periods"]);
        run.document["periods"] = Json::array();
        for (const Json& period : kept) {
            reading.Hand(period, JsonItemFootprint(period));
        }
    }
    if (!doc.contains("context") || doc["context"].is_null()) {
        run.contextProblem = "records no machine context";
    } else {
        // The context read is held beside its record: counted as much again.
        budget.Take(JsonFootprint(doc["context"]));
        std::string problem;
        run.context = MachineContextFromJson(doc["context"], problem);
        if (!run.context) {
            run.contextProblem = "its machine context does not read: " + problem;
        }
    }
    if (budget.Passed()) {
        error = reading.Refusal(kDocumentName, budget.Problem());
        run = RunDocument();
        return false;
    }
    return true;
}
