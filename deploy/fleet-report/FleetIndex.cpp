/*
 * Builds the results directory's index page. IndexRuns lists the subdirectories that hold a
 * fleet.html and sorts them by name in descending order. It then fills host, decision and trouble
 * counts from the fleet.csv of only the first kSummarisedRuns of them. FleetIndexHtml turns that
 * list into one table row per run. Summarise reads each CSV through ReadResultFile under a size
 * cap and records a problem text instead of counts when it cannot, and LinkPart makes each run's
 * name usable as a relative link.
 */
#include "FleetIndex.h"

#include <algorithm>

#include "CsvText.h"
#include "HtmlText.h"
#include "PrintableText.h"
#include "ResultFiles.h"

namespace {

// fleet-report's own CSV: a thousand hosts with every column stay far below.
constexpr uint64_t kFleetCsvCap = 8ull << 20;
// Passed to SubDirectories as its bound on the entries read from the results directory.
constexpr size_t kRunDirectories = 100000;

// Counts come only from rows with as many fields as the header; summarised is set only when the
// file read and parsed with at least a header row, and otherwise problem holds why.
void Summarise(const std::string& resultsDir, IndexedRun& entry)
{
    const std::string path = resultsDir + "/" + entry.run + "/fleet.csv";
    std::string text;
    std::string error;
    std::vector<CsvRow> rows;
    if (!ReadResultFile(path, kFleetCsvCap, text, error)) {
        entry.problem = error;
        return;
    }
    // An empty file parses to no rows, so its reason reads "empty" rather than the parser's
    // reason.
    if (!ParseCsv(text, rows, error) || rows.empty()) {
        entry.problem = PrintableLine(path) + ": not CSV: " + (rows.empty() ? "empty" : error);
        return;
    }
    const CsvRow& header = rows[0];
    // A column the header lacks yields header.size(), which no counted row's index reaches: with
    // the header run,host (size 2), column("decision") is 2, so decision < row.size() fails for
    // every row and nothing is counted.
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const size_t decision = column("decision");
    const size_t problems = column("problems");
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& row = rows[i];
        if (row.size() != header.size()) {
            continue;
        }
        ++entry.hosts;
        if (decision < row.size() && !row[decision].empty()) {
            ++entry.decisions[row[decision]];
        }
        // A host counts as troubled when its problems cell holds any text at all.
        if (problems < row.size() && !row[problems].empty()) {
            ++entry.troubled;
        }
    }
    entry.summarised = true;
}

// A run's name as a relative link: every byte but letters, digits, - _ ~
// percent-encoded (dots too: "%2e." would still be a parent), so that no
// name can leave the results directory or become a scheme.
std::string LinkPart(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // For example '.' is 0x2E, so c >> 4 is 2 and c & 15 is 14, giving %2E: the name a.b
            // becomes a%2Eb.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::vector<IndexedRun> IndexRuns(const std::string& resultsDir)
{
    std::vector<IndexedRun> out;
    // Only directories that already hold a fleet.html are listed, so a run whose page was never
    // written is left out.
    for (const std::string& name : SubDirectories(resultsDir, kRunDirectories)) {
        if (IsRegularFile(resultsDir + "/" + name + "/fleet.html")) {
            out.push_back(IndexedRun{});
            out.back().run = name;
        }
    }
    // Descending byte order of the names; the loop below relies on it to summarise the first
    // kSummarisedRuns entries.
    std::sort(out.begin(), out.end(), [](const IndexedRun& a, const IndexedRun& b) { return a.run > b.run; });
    for (size_t i = 0; i < out.size() && i < kSummarisedRuns; ++i) {
        Summarise(resultsDir, out[i]);
    }
    return out;
}

std::string FleetIndexHtml(const std::string& resultsDir, const std::vector<IndexedRun>& runs)
{
    std::string body = "<h1>Fleet runs</h1>\n<p>" + std::to_string(runs.size()) + " run" +
                       (runs.size() == 1 ? "" : "s") + " in " + HtmlEscape(resultsDir) +
                       ", newest first: each run's page and CSV.</p>\n<table class=\"runs\"><tr><th>Run</th>"
                       "<th>Hosts</th><th>Decisions</th><th>Hosts with files that could not be read</th>"
                       "<th>CSV</th></tr>\n";
    for (const IndexedRun& entry : runs) {
        // The encoded name goes into each href and the escaped name into the text and data-run, so
        // both links of the row point inside the run's own directory.
        const std::string link = LinkPart(entry.run);
        body += "<tr data-run=\"" + HtmlEscape(entry.run) + "\"><th><a href=\"" + link + "/fleet.html\">" +
                HtmlEscape(entry.run) + "</a></th>";
        if (entry.summarised) {
            std::string decisions;
            for (const auto& [decision, count] : entry.decisions) {
                // Decisions come out in the map's key order, and the joined list is escaped once
                // when placed in the cell.
                decisions += (decisions.empty() ? "" : ", ") + decision + ": " + std::to_string(count);
            }
            body += "<td class=\"num\">" + std::to_string(entry.hosts) + "</td><td>" + HtmlEscape(decisions) +
                    "</td><td class=\"num" + (entry.troubled > 0 ? " failed" : "") + "\">" +
                    std::to_string(entry.troubled) + "</td>";
        } else {
            // An empty problem means the run was past the summarised limit, not that reading
            // failed, so only a non-empty problem gets the failed class.
            body += "<td colspan=\"3\"" + std::string(entry.problem.empty() ? "" : " class=\"failed\"") + ">" +
                    HtmlEscape(entry.problem.empty() ? "not summarised here (only the newest " +
                                                           std::to_string(kSummarisedRuns) + " runs are)"
                                                     : entry.problem) +
                    "</td>";
        }
        body += "<td><a href=\"" + link + "/fleet.csv\">fleet.csv</a></td></tr>\n";
    }
    body += "</table>\n";
    return HtmlPage("Fleet runs", body);
}
