#include "OstrumModel.h"

namespace {

struct ModeOffer {
    const char* mode;
    bool (*offered)(const OstrumModel& model);
};

// Bandwidth and the miss ratios count the architectural events and the L3
// devices every description names; the other reports exist where the
// model's description gives their events or a top-down variant.
const ModeOffer kModeOffers[] = {
    {"bandwidth", [](const OstrumModel&) { return true; }},
    {"cache-miss", [](const OstrumModel&) { return true; }},
    {"access", [](const OstrumModel& model) { return !model.access.empty(); }},
    {"prefetch", [](const OstrumModel& model) { return !model.prefetch.empty(); }},
    {"topdown", [](const OstrumModel& model) { return model.makeTopDown != nullptr; }},
};

}  // namespace

namespace OstrumModels {

const OstrumModel& Of(const std::string& name)
{
    for (const OstrumModel& model : kOstrumModels) {
        if (name == model.name) {
            return model;
        }
    }
    return kOstrumOtherModel;
}

int AccessCodeOf(const OstrumModel& model, const std::string& event)
{
    for (const ModelEvent& entry : model.access) {
        if (event == entry.event) {
            return entry.code;
        }
    }
    return 0;
}

std::vector<std::string> ModesOf(const OstrumModel& model)
{
    std::vector<std::string> modes;
    for (const ModeOffer& offer : kModeOffers) {
        if (offer.offered(model)) {
            modes.emplace_back(offer.mode);
        }
    }
    return modes;
}

bool Measures(const OstrumModel& model, const std::string& mode)
{
    for (const ModeOffer& offer : kModeOffers) {
        if (mode == offer.mode) {
            return offer.offered(model);
        }
    }
    return false;
}

}  // namespace OstrumModels
