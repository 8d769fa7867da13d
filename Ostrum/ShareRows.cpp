/*
 * Builds three share tables (miss ratios, access localities, prefetch rates), each once on first
 * call, from the compiled row arrays. Each table copies every row's label, share and blank-line
 * fields and its event names, and the access and prefetch tables also take their named formula
 * sums. MissRatios and MissRatioCodes read the same MissRatioEvents, so a table name and its raw
 * code sit at the same position.
 */
#include "ShareRows.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "AccessRows.h"
#include "MissRatios.h"
#include "PrefetchRates.h"

namespace ShareRows {

namespace {

// Names and codes of the miss-ratio events, each once, in row order (misses
// first).
struct MissRatioNames {
    FormulaNames names;
    std::vector<int> codes;
};

const MissRatioNames& MissRatioEvents()
{
    // Built on the first call. An event already listed is skipped, so it keeps its first position;
    // rows (A, B) and (C, B) give A, B, C.
    static const MissRatioNames events = [] {
        MissRatioNames made;
        for (const MissRatioRow& row : kMissRatioRows) {
            for (const MissRatioEvent& event : {row.miss, row.references}) {
                if (std::find(made.names.begin(), made.names.end(), event.event) == made.names.end()) {
                    made.names.emplace_back(event.event);
                    made.codes.push_back(event.code);
                }
            }
        }
        return made;
    }();
    return events;
}

template <typename Sum, size_t N>
FormulaSums SumsOf(const Sum (&sums)[N])
{
    FormulaSums made;
    for (const Sum& sum : sums) {
        made.emplace_back(sum.name, sum.formula);
    }
    return made;
}

}  // namespace

const ShareTable& MissRatios()
{
    static const ShareTable table = [] {
        ShareTable made;
        for (const MissRatioRow& row : kMissRatioRows) {
            // Miss-ratio rows are never optional.
            made.rows.push_back({row.label, row.share, false, row.blankAfter});
        }
        made.names = MissRatioEvents().names;
        return made;
    }();
    return table;
}

const std::vector<int>& MissRatioCodes()
{
    return MissRatioEvents().codes;
}

const ShareTable& AccessLocality()
{
    static const ShareTable table = [] {
        ShareTable made;
        for (const AccessRow& row : kAccessRows) {
            made.rows.push_back({row.label, row.share, row.optional, row.blankAfter});
        }
        // The access names come straight from the event array, with no deduplication.
        made.names.assign(std::begin(kAccessEvents), std::end(kAccessEvents));
        made.sums = SumsOf(kAccessSums);
        return made;
    }();
    return table;
}

const ShareTable& PrefetchRates()
{
    static const ShareTable table = [] {
        ShareTable made;
        for (const PrefetchRate& rate : kPrefetchRates) {
            // Prefetch rows are never optional and never followed by a blank line.
            made.rows.push_back({rate.label, rate.share, false, false});
        }
        made.names.assign(std::begin(kPrefetchEvents), std::end(kPrefetchEvents));
        made.sums = SumsOf(kPrefetchSums);
        return made;
    }();
    return table;
}

}  // namespace ShareRows
