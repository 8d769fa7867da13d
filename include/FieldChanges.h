#ifndef QUENDAR_FIELDCHANGES_H
#define QUENDAR_FIELDCHANGES_H

// What changed between runs, field by field, as both tools' comparisons show
// it first: the machine's context (BIOS attributes included) and the
// options. A page shows it as one table, a JSON document as one list.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MachineContext.h"

// One field that differs between the runs; one value per run (nothing when
// that run does not record it).
struct FieldChange {
    std::string field;
    std::vector<std::optional<std::string>> values;
};

// The fields of the machine's context that differ in some run from the
// first, named as CompareContexts names them and in its order (first run
// against the second, then what later runs add). A field that differs in
// any run is shown for all: a run that does not differ holds the first run's
// value. `contexts` holds one entry per run, null for a run that recorded no
// context (its values stay empty); nothing is compared without the first's.
std::vector<FieldChange> CompareRunContexts(const std::vector<const MachineContext*>& contexts);

// [{"field": text, "values": [text or null, ...]}, ...]
nlohmann::ordered_json FieldChangesJson(const std::vector<FieldChange>& changes);

// The changes as a table with id `id`: the field, then one column per run
// headed by `runHeaders`; a value that differs from the first run's is
// marked (class "changed"). Every text is escaped; a value not recorded reads
// as kContextNotAvailable.
std::string FieldChangeTableHtml(const std::string& id, const std::vector<FieldChange>& changes,
                                 const std::vector<std::string>& runHeaders);

#endif
