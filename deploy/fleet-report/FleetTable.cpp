/*
 * Builds the text of fleet.csv: a header of fixed columns, then one "step NAME" column per step
 * the fleet saw, then one column per phase and key figure. After it comes one row per host, in the
 * fleet's order, whose cells are pushed in exactly the header's order. A host missing a decision,
 * drift, step or figure gets empty cells, so every row has the header's width.
 */
#include "FleetTable.h"

#include "CsvText.h"
#include "Text.h"

namespace {

// Between the texts of a cell that lists several.
const char kListSeparator[] = "; ";

}  // namespace

std::string FleetCsvText(const Fleet& fleet)
{
    // The fixed columns must match the pushes below: host and problems, the twelve decision
    // fields, the end and start drift pairs, the changes and the outliers.
    CsvRow header = {"host",           "problems",       "decision",       "state",         "figure_before",
                     "figure_after",   "change_percent", "ci_low",         "ci_high",       "samples_before",
                     "samples_after",  "reads_as",       "reason",         "decision_detail", "drift",
                     "drift_attributes", "drift_at_start", "drift_attributes_at_start", "changed_attributes",
                     "outliers"};
    for (const std::string& step : fleet.stepNames) {
        header.push_back("step " + step);
    }
    for (const std::string& phase : fleet.phases) {
        for (const KeyFigure& figure : KeyFigures()) {
            header.push_back(FigureColumn(phase, figure));
        }
    }
    std::string out = CsvLine(header);
    for (const FleetHost& host : fleet.hosts) {
        CsvRow row = {host.name, Text::Join(host.problems, kListSeparator)};
        // A host without a decision gets twelve empty cells from a default TuneDecision, which
        // keeps the later columns in place.
        const TuneDecision tune = host.tune.value_or(TuneDecision{});
        for (const std::string* field :
             {&tune.decision, &tune.state, &tune.figureBefore, &tune.figureAfter, &tune.changePercent, &tune.ciLow,
              &tune.ciHigh, &tune.samplesBefore, &tune.samplesAfter, &tune.readsAs, &tune.reason, &tune.detail}) {
            row.push_back(*field);
        }
        // The end comes before the start to match drift, then drift_at_start. An empty count means
        // no comparison was made, while "0" means a comparison found no difference.
        for (const auto* drift : {&host.driftEnd, &host.driftStart}) {
            std::vector<std::string> texts;
            for (const BiosDifference& difference : drift->value_or(std::vector<BiosDifference>{})) {
                texts.push_back(DifferenceText(difference));
            }
            row.push_back(*drift ? std::to_string((*drift)->size()) : "");
            row.push_back(Text::Join(texts, kListSeparator));
        }
        std::vector<std::string> changed;
        for (const AttributeChange& change : host.changes) {
            changed.push_back(change.attribute + ": " + change.before + " -> " + change.after + " (" + change.kind +
                              ")");
        }
        row.push_back(Text::Join(changed, kListSeparator));
        std::vector<std::string> marked;
        for (const std::string& phase : fleet.phases) {
            const auto marks = host.outliers.find(phase);
            // Marks are indexed like KeyFigures(), so mark i names figure i's column in that
            // phase. A phase with no marks adds nothing.
            for (size_t i = 0; marks != host.outliers.end() && i < marks->second.size(); ++i) {
                if (marks->second[i]) {
                    marked.push_back(FigureColumn(phase, KeyFigures()[i]));
                }
            }
        }
        row.push_back(Text::Join(marked, kListSeparator));
        for (const std::string& name : fleet.stepNames) {
            std::vector<std::string> outcomes;
            // A step that ran more than once on a host fills one cell with each outcome, "; "
            // between, in the host's order.
            for (const StepOutcome& step : host.steps) {
                if (step.step == name) {
                    outcomes.push_back(StepText(step));
                }
            }
            row.push_back(Text::Join(outcomes, kListSeparator));
        }
        for (const std::string& phase : fleet.phases) {
            const auto measured = host.measured.find(phase);
            for (size_t i = 0; i < KeyFigures().size(); ++i) {
                // Checking both the phase lookup and the vector's size keeps a short or absent
                // measurement from being read out of range.
                const bool has = measured != host.measured.end() && i < measured->second.values.size() &&
                                 measured->second.values[i].has_value();
                row.push_back(has ? FigureText(*measured->second.values[i]) : "");
            }
        }
        out += CsvLine(row);
    }
    return out;
}
