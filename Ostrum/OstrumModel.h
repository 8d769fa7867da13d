#ifndef OSTRUM_OSTRUM_MODEL_H
#define OSTRUM_OSTRUM_MODEL_H

// What Ostrum does differently on each processor model, in one place: the
// collectors ask the model of the machine instead of comparing its name. The
// table is generated at build time from the model descriptions under models/
// (models/generate.py); a processor the table does not name gets the traits
// of models/other.json.

#include <string>
#include <vector>

#include "Ostrum.h"

// A raw core event of the model: its name and code.
struct ModelEvent {
    const char* event;
    int code;
};

struct OstrumModel {
    // The label GetQuendarProcessor gives ("" for any other processor).
    const char* name;
    // The kind of uncore device counting L3 traffic ("l3c", "uc") and the
    // name of its 64-byte transfer event, kept obfuscated in the binary.
    const char* l3Device;
    std::string (*l3Event)();
    // The prefetch events the model counts, by the names the prefetch report
    // gives them (none: the model has no prefetch mode).
    std::vector<ModelEvent> prefetch;
    // The access-locality events the model counts (none: the access report
    // has no figures).
    std::vector<ModelEvent> access;
    // The top-down collector of the model, or nullptr when it has none.
    Ostrum* (*makeTopDown)(int pid, std::string cpu, ParamMap params);
    // The programmable counters of the core PMU, the most events a counter
    // group holds (0: not known; the model cannot count grouped).
    int counters = 0;
};

extern const std::vector<OstrumModel> kOstrumModels;
extern const OstrumModel kOstrumOtherModel;

namespace OstrumModels {

// The traits of the named model (a GetQuendarProcessor label).
const OstrumModel& Of(const std::string& name);

// The access-locality code of an event of the model, or 0 when the model does
// not count it.
int AccessCodeOf(const OstrumModel& model, const std::string& event);

}  // namespace OstrumModels

#endif
