/*
 * Gathers the context fields that differ across several runs, each run set against the first, and
 * shows them as JSON or as an HTML table. CompareRunContexts keeps one FieldChange per field, in
 * order of first appearance, with one value slot per run. FieldChangesJson and
 * FieldChangeTableHtml read those slots, and the table marks every value that differs from the
 * first run's.
 */
#include "FieldChanges.h"

#include <map>

#include "ContextComparison.h"
#include "HtmlText.h"

std::vector<FieldChange> CompareRunContexts(const std::vector<const MachineContext*>& contexts)
{
    std::vector<FieldChange> out;
    const size_t count = contexts.size();
    // Without a first context there is no base, so nothing is compared.
    if (count == 0 || contexts[0] == nullptr) {
        return out;
    }
    std::vector<std::string> order;
    std::map<std::string, FieldChange> changes;
    std::map<std::string, std::vector<bool>> set;
    for (size_t i = 1; i < count; ++i) {
        // A run without a context is skipped, and its slot stays missing in every field.
        if (contexts[i] == nullptr) {
            continue;
        }
        for (const ContextDifference& difference : CompareContexts(*contexts[0], *contexts[i])) {
            // try_emplace creates the entry only the first time a field differs in any run. order
            // keeps that first-seen order, which the map alone would lose.
            auto [at, added] = changes.try_emplace(difference.field);
            if (added) {
                order.push_back(difference.field);
                at->second.field = difference.field;
                at->second.values.assign(count, std::nullopt);
                set[difference.field].assign(count, false);
            }
            // Every difference carries the same base value, so writing slot 0 again changes
            // nothing.
            at->second.values[0] = difference.a;
            at->second.values[i] = difference.b;
            set[difference.field][i] = true;
        }
    }
    // A run that was compared but did not differ on a field matches the base, so the base value is
    // filled in. For example, with three runs and a field differing only in run 2, the values
    // become base, base, run-2 value.
    for (const std::string& field : order) {
        FieldChange change = changes[field];
        for (size_t i = 1; i < count; ++i) {
            if (!set[field][i] && contexts[i] != nullptr) {
                change.values[i] = change.values[0];
            }
        }
        out.push_back(std::move(change));
    }
    return out;
}

nlohmann::ordered_json FieldChangesJson(const std::vector<FieldChange>& changes)
{
    using Json = nlohmann::ordered_json;
    Json out = Json::array();
    for (const FieldChange& change : changes) {
        Json values = Json::array();
        for (const std::optional<std::string>& value : change.values) {
            // A missing value becomes JSON null.
            values.push_back(value ? Json(*value) : Json());
        }
        out.push_back(Json{{"field", change.field}, {"values", std::move(values)}});
    }
    return out;
}

namespace {

std::string ValueCell(const std::optional<std::string>& value, bool changed)
{
    return std::string("<td") + (changed ? " class=\"changed\"" : "") + ">" +
           HtmlEscape(value ? *value : kContextNotAvailable) + "</td>";
}

}  // namespace

std::string FieldChangeTableHtml(const std::string& id, const std::vector<FieldChange>& changes,
                                 const std::vector<std::string>& runHeaders)
{
    std::string html = "<div class=\"wide\"><table id=\"" + id + "\"><tr><th>field</th>";
    for (const std::string& header : runHeaders) {
        html += "<th>" + HtmlEscape(header) + "</th>";
    }
    html += "</tr>\n";
    for (const FieldChange& change : changes) {
        html += "<tr><th>" + HtmlEscape(change.field) + "</th>";
        for (size_t i = 0; i < change.values.size(); ++i) {
            // The first column is the base and is never marked. A missing value compares unequal
            // to a present one, so it is marked.
            html += ValueCell(change.values[i], i > 0 && change.values[i] != change.values[0]);
        }
        html += "</tr>\n";
    }
    return html + "</table></div>\n";
}
