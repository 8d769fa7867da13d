/*
 * Converts a MachineContext to and from ordered JSON. Writing walks kContextFields, placing each
 * field at the top level or under its group object, then adds sysctls as an object and firmware
 * interfaces as an array. Reading walks the same table, so both directions share one layout. The
 * Take helpers read null as unknown, reject a wrong type with a message naming its dotted path,
 * and reading stops at the first error. ParseMachineContextJson bounds depth and memory before any
 * field is checked.
 */
#include "MachineContextJson.h"

#include <limits>

#include "JsonLimits.h"
#include "PrintableText.h"

namespace {

using Json = nlohmann::ordered_json;

// The text as a JSON string that any later dump accepts: bytes that are not
// UTF-8 become U+FFFD here, not an exception when the run's file is written.
Json TextJson(const std::string& text)
{
    // The replace handler turns invalid UTF-8 into U+FFFD while dumping. Parsing that dump back
    // yields a string holding only valid UTF-8.
    const std::string dumped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(dumped);
}

Json ValueJson(const ContextValue& value)
{
    // An empty optional becomes JSON null, not an empty string, so unknown and empty stay
    // distinct.
    return value ? TextJson(*value) : Json();
}

Json NamedValuesJson(const std::vector<std::pair<std::string, ContextValue>>& values)
{
    Json out = Json::object();
    for (const auto& named : values) {
        // Keys are cleaned the same way as values. Two names that clean to the same key leave one
        // member, holding the later value.
        out[TextJson(named.first).get<std::string>()] = ValueJson(named.second);
    }
    return out;
}

// Reading: every helper names the field it found wrong.
bool TakeText(const Json& json, const std::string& where, ContextValue& out, std::string& error)
{
    // Null resets the field, so a missing member reads back as unknown.
    if (json.is_null()) {
        out.reset();
        return true;
    }
    if (!json.is_string()) {
        error = "machine context field " + where + " is not text or null";
        return false;
    }
    out = json.get<std::string>();
    return true;
}

bool TakeCount(const Json& json, const std::string& where, std::optional<long>& out, std::string& error)
{
    if (json.is_null()) {
        out.reset();
        return true;
    }
    // An unsigned number is accepted only up to the largest long. A floating-point number such as
    // 3.0 fails both tests and is refused.
    const bool fits = json.is_number_unsigned()
                          ? json.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long>::max())
                          : json.is_number_integer();
    if (!fits) {
        error = "machine context field " + where + " is not a whole number or null";
        return false;
    }
    out = json.get<long>();
    return true;
}

// The member `key` of `json`, or null when it is missing.
const Json& Member(const Json& json, const std::string& key)
{
    // The static null lets a missing key return a reference that outlives the call. find on a
    // non-object returns end, so the result is null there too.
    static const Json kNull;
    const auto at = json.find(key);
    return at == json.end() ? kNull : *at;
}

bool TakeNamedValues(const Json& json, const std::string& where,
                     std::vector<std::pair<std::string, ContextValue>>& out, std::string& error)
{
    // Clearing first means a null or absent object leaves an empty list rather than earlier
    // entries.
    out.clear();
    if (json.is_null()) {
        return true;
    }
    if (!json.is_object()) {
        error = "machine context field " + where + " is not an object";
        return false;
    }
    for (const auto& item : json.items()) {
        ContextValue value;
        // Only the error path shows the key made printable; the stored name keeps its raw bytes.
        if (!TakeText(item.value(), where + "." + PrintableLine(item.key()), value, error)) {
            return false;
        }
        out.emplace_back(item.key(), value);
    }
    return true;
}

bool TakeInterface(const Json& json, const std::string& where, FirmwareInterface& out, std::string& error)
{
    if (!json.is_object()) {
        error = "machine context field " + where + " is not an object";
        return false;
    }
    // device is required text. pending_reboot and attributes may be absent, because Member turns a
    // missing key into null.
    const Json& device = Member(json, "device");
    if (!device.is_string()) {
        error = "machine context field " + where + ".device is not text";
        return false;
    }
    out.device = device.get<std::string>();
    const Json& pending = Member(json, "pending_reboot");
    if (pending.is_boolean()) {
        out.pendingReboot = pending.get<bool>();
    } else if (pending.is_null()) {
        out.pendingReboot.reset();
    } else {
        error = "machine context field " + where + ".pending_reboot is not true, false or null";
        return false;
    }
    return TakeNamedValues(Member(json, "attributes"), where + ".attributes", out.attributes, error);
}

}  // namespace

nlohmann::ordered_json MachineContextToJson(const MachineContext& context)
{
    Json out = Json::object();
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        const ContextField& field = kContextFields[i];
        // An empty group string marks a top-level field. out[group] creates the group object the
        // first time a field of that group is placed.
        Json& place = *field.group == '\0' ? out[field.key] : out[field.group][field.key];
        // Each table entry points at either a count member or a text member of MachineContext, so
        // the non-null count pointer selects the number path.
        if (field.count != nullptr) {
            const std::optional<long>& count = context.*field.count;
            place = count ? Json(*count) : Json();
        } else {
            place = ValueJson(context.*field.text);
        }
    }
    out["sysctls"] = NamedValuesJson(context.sysctls);
    Json interfaces = Json::array();
    for (const FirmwareInterface& interface : context.firmwareInterfaces) {
        Json item;
        item["device"] = TextJson(interface.device);
        // An unknown reboot state is written as null, not false.
        item["pending_reboot"] = interface.pendingReboot ? Json(*interface.pendingReboot) : Json();
        item["attributes"] = NamedValuesJson(interface.attributes);
        interfaces.push_back(item);
    }
    out["firmware_attributes"] = interfaces;
    return out;
}

std::optional<MachineContext> MachineContextFromJson(const nlohmann::ordered_json& json, std::string& error)
{
    if (!json.is_object()) {
        error = "the machine context is not a JSON object";
        return std::nullopt;
    }
    MachineContext context;
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        const ContextField& field = kContextFields[i];
        const bool top = *field.group == '\0';
        const std::string where = top ? field.key : std::string(field.group) + "." + field.key;
        // A missing group reads as null, and every field inside it then becomes unknown.
        const Json& group = top ? json : Member(json, field.group);
        if (!group.is_null() && !group.is_object()) {
            error = "machine context field " + std::string(field.group) + " is not an object";
            return std::nullopt;
        }
        // When the group is null, value refers to that same null, so the Take helper resets the
        // field.
        const Json& value = group.is_null() ? group : Member(group, field.key);
        const bool taken = field.count != nullptr ? TakeCount(value, where, context.*field.count, error)
                                                  : TakeText(value, where, context.*field.text, error);
        if (!taken) {
            return std::nullopt;
        }
    }
    if (!TakeNamedValues(Member(json, "sysctls"), "sysctls", context.sysctls, error)) {
        return std::nullopt;
    }
    const Json& interfaces = Member(json, "firmware_attributes");
    if (!interfaces.is_null() && !interfaces.is_array()) {
        error = "machine context field firmware_attributes is not a list";
        return std::nullopt;
    }
    // An absent firmware_attributes leaves the list empty.
    if (interfaces.is_array()) {
        for (size_t i = 0; i < interfaces.size(); ++i) {
            FirmwareInterface interface;
            // The index goes into the error path, for example "firmware_attributes[2].device is
            // not text".
            if (!TakeInterface(interfaces[i], "firmware_attributes[" + std::to_string(i) + "]", interface, error)) {
                return std::nullopt;
            }
            context.firmwareInterfaces.push_back(interface);
        }
    }
    return context;
}

std::string MachineContextJsonText(const MachineContext& context)
{
    // The replace handler keeps the dump from throwing on invalid UTF-8 in any text.
    return MachineContextToJson(context).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<MachineContext> ParseMachineContextJson(const std::string& text, std::string& error)
{
    // A context comes from another machine: read within the depth and
    // memory limits of every such document.
    JsonMemoryBudget budget(text.size());
    Json json;
    std::string problem;
    switch (ReadJsonWithin(text, budget, json, problem)) {
        case JsonReadOutcome::Read:
            // Only a fully read document reaches the field checks.
            return MachineContextFromJson(json, error);
        case JsonReadOutcome::TooDeep:
            error = "the machine context is " + problem;
            return std::nullopt;
        case JsonReadOutcome::TooLarge:
            error = "the machine context " + problem;
            return std::nullopt;
        case JsonReadOutcome::NotJson:
            // Documents that are not JSON leave the switch here and get the shared message below.
            break;
    }
    error = "the machine context is not valid JSON";
    return std::nullopt;
}
