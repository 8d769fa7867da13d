/*
 * Judges one requested BIOS value against its attribute before anything is written, and renders
 * the verdict as JSON. CheckSetting tries the outcomes in a fixed order: not supported, pending,
 * unchecked, then the published values through FirmwareAttributes. It fills in current, pending
 * and allowed for every attribute that exists.
 */
#include "SettingCheck.h"

#include "FirmwareAttributes.h"
#include "JsonQuote.h"
#include "Text.h"

std::string AllowedText(const Attribute& attr)
{
    // An enumerated list wins over bounds; a missing bound leaves its side empty, as in ' - 64'.
    if (!attr.allowed.empty()) {
        return Text::Join(attr.allowed, ", ");
    }
    if (attr.type == "Integer" && (!attr.lower.empty() || !attr.upper.empty())) {
        return attr.lower + " - " + attr.upper + (attr.step.empty() ? "" : ", step " + attr.step);
    }
    if (attr.type == "String" && (!attr.lower.empty() || !attr.upper.empty())) {
        return "text of " + attr.lower + " to " + attr.upper + " characters";
    }
    return std::string();
}

SettingCheck CheckSetting(const std::string& name, const std::string& value, const Attribute* attr)
{
    SettingCheck check;
    check.name = name;
    check.value = value;
    if (attr == nullptr) {
        check.outcome = "not supported";
        check.reason = "the BIOS has no such attribute";
        return check;
    }
    check.current = attr->current;
    check.pending = attr->pending;
    check.allowed = AllowedText(*attr);
    // A value that already waits for the restart was taken once; sending
    // it again changes nothing but the BMC's task list.
    if (!attr->pending.empty() && attr->pending == value && attr->current != value) {
        check.outcome = "pending";
        return check;
    }
    if (!attr->unpublished.empty()) {
        check.outcome = "unchecked";
        check.reason = attr->unpublished;
        return check;
    }
    std::string canonical;
    // An empty reason means Validate accepted the value and set canonical; a refused value
    // matching two published values without regard to case is called ambiguous.
    check.reason = FirmwareAttributes::Validate(*attr, value, canonical);
    if (!check.reason.empty()) {
        check.outcome = FirmwareAttributes::CaseMatches(*attr, value).size() > 1 ? "ambiguous" : "not allowed";
        return check;
    }
    check.published = canonical != value ? canonical : std::string();
    // In the published spelling the value may be the pending one.
    const bool pending = !attr->pending.empty() && attr->pending == canonical && attr->current != canonical;
    check.outcome = pending ? "pending" : "allowed";
    return check;
}

std::string SettingCheckJson(const SettingCheck& check)
{
    const std::pair<const char*, const std::string*> fields[] = {
        {"name", &check.name},       {"value", &check.value},     {"outcome", &check.outcome},
        {"reason", &check.reason},   {"allowed", &check.allowed}, {"current", &check.current},
        {"pending", &check.pending}, {"published", &check.published},
    };
    std::string json = "{";
    for (const auto& f : fields) {
        // After the opening brace the text has size 1, so only the first field goes without a
        // comma; every field is written, empty ones as "".
        json += (json.size() > 1 ? "," : "") + JsonQuoted(f.first) + ":" + JsonQuoted(*f.second);
    }
    return json + "}";
}
