/*
 * Looks up processor-model traits: Of returns the table entry with a matching name or the
 * other-model entry, and AccessCodeOf returns an event's code or 0.
 */
#include "OstrumModel.h"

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

}  // namespace OstrumModels
