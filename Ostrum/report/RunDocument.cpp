#include "RunDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// A run whose document was last written at its start (a run still going,
// or one killed outright) has its periods only in the periods file, one
// JSON object a line, appended as each ended; a last line cut short by the
// kill is left out. A document written at the end or at a stop holds every
// period itself, and is read alone (as when it is copied on its own).
// With eachPeriod, the periods taken from the file are handed to it instead
// of kept; `fed` says whether the document's own periods already were.
bool TakePeriodsFile(int dirFd, const std::string& shown, nlohmann::ordered_json& doc, std::string& error,
                     const RunPeriodReader& eachPeriod, bool fed)
{
    if (!doc.contains("periods_file") || !doc["periods_file"].is_string() ||
        doc.value("written_at", nlohmann::ordered_json()) != "start") {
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
    // The file's periods stand for the run when it has more than the
    // document; a reader handed them one at a time gets either those or
    // the document's, never both.
    size_t lines = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++lines;
    }
    const bool fromFile = !fed && lines > doc["periods"].size();
    nlohmann::ordered_json periods = nlohmann::ordered_json::array();
    size_t read = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            break;  // the line being written when the run ended
        }
        auto period = nlohmann::ordered_json::parse(text.substr(begin, end - begin), nullptr, false);
        if (!period.is_object()) {
            error = shown + "/" + PrintableText(name) + ": line " + std::to_string(read + 1) +
                    " is not a period's JSON object";
            return false;
        }
        ++read;
        if (fromFile && eachPeriod) {
            eachPeriod(period);
        } else if (fromFile) {
            periods.push_back(std::move(period));
        }
        begin = end + 1;
    }
    if (fromFile) {
        doc["periods"] = std::move(periods);
        doc["periods_done"] = read;
    }
    return true;
}

}  // namespace

bool LoadRunDocument(const std::string& directory, RunDocument& run, std::string& error,
                     const RunPeriodReader& eachPeriod)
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
    // A reader of the periods is handed each as it is parsed, and it is
    // dropped, unless the document was written at the run's start (its
    // periods, if any, may yet give way to the periods file's).
    using Json = nlohmann::ordered_json;
    bool inPeriods = false;
    bool writtenAtStart = false;
    bool fed = false;
    std::string key;
    const Json::parser_callback_t feed = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) {
            key = parsed.is_string() ? parsed.get<std::string>() : std::string();
        } else if (depth == 1 && event == Json::parse_event_t::value && key == "written_at") {
            writtenAtStart = parsed == "start";
        } else if (depth == 1 && event == Json::parse_event_t::array_start) {
            inPeriods = key == "periods";
        } else if (depth == 1 && event == Json::parse_event_t::array_end) {
            inPeriods = false;
        } else if (inPeriods && depth == 2 && !writtenAtStart &&
                   (event == Json::parse_event_t::object_end || event == Json::parse_event_t::value)) {
            eachPeriod(parsed);
            fed = true;
            return false;
        }
        return true;
    };
    run.document = eachPeriod ? Json::parse(text, feed, false) : Json::parse(text, nullptr, false);
    text = std::string();
    const auto& doc = run.document;
    const bool isRun = doc.is_object() && doc.contains("tool") && doc["tool"].is_object() &&
                       doc["tool"].value("name", nlohmann::ordered_json()) == "ostrum" &&
                       doc.contains("schema_version") && doc["schema_version"].is_number_integer() &&
                       doc.contains("periods") && doc["periods"].is_array();
    if (!isRun) {
        error = shown + "/" + kDocumentName + ": not the data file of an Ostrum run (a JSON document of tool ostrum with "
                "schema_version and periods)";
        return false;
    }
    if (!TakePeriodsFile(dir.fd, shown, run.document, error, eachPeriod, fed)) {
        return false;
    }
    if (eachPeriod && !run.document["periods"].empty()) {
        // The document's periods kept for the periods file (written at the
        // start) and not given way to it.
        for (const Json& period : run.document["periods"]) {
            eachPeriod(period);
        }
        run.document["periods"] = Json::array();
    }
    if (!doc.contains("context") || doc["context"].is_null()) {
        run.contextProblem = "records no machine context";
    } else {
        std::string problem;
        run.context = MachineContextFromJson(doc["context"], problem);
        if (!run.context) {
            run.contextProblem = "its machine context does not read: " + problem;
        }
    }
    return true;
}
