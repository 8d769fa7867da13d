/*
 * Drives a BMC's Redfish service through m_client for BIOS settings, staging, restarts and
 * hardware reports. LoadSystem walks from the service root to the first listed computer system and
 * caches it in m_system and m_systemPath behind m_loaded. LoadBios fetches the Bios resource on
 * each call, and SettingsPath derives from it where pending values live. Apply and DiscardStaged
 * check values against the attribute registry found by Registry, then send one PATCH to the
 * settings object. Reports walk links from the system resource and print fields chosen by
 * label-and-path tables, which FieldText resolves.
 */
#include "RedfishBackend.h"

#include <strings.h>

#include <algorithm>

#include "FirmwareAttributes.h"
#include "JsonQuote.h"
#include "ReportText.h"

namespace {

const char* const kServiceRoot = "/redfish/v1/";

// A field to print: `label` is the printed name, and `path` is a FieldText path of slash-separated
// members, where "*" stands for each element of an array.
struct MemberField {
    const char* label;
    const char* path;
};

// Reports over a collection that the computer system links to.
struct CollectionReport {
    // The sub-command name that Report matches against.
    const char* which;
    const char* title;
    const char* link;  // member of the ComputerSystem naming the collection
    std::vector<MemberField> fields;
};

// Each entry names the system's link to a collection; Report fetches every member and prints the
// listed fields under a section titled with `title`.
const std::vector<CollectionReport> kCollectionReports = {
    {"getcpu", "Processor", "Processors",
     {{"Socket", "Socket"}, {"Type", "ProcessorType"}, {"Manufacturer", "Manufacturer"}, {"Model", "Model"},
      {"Architecture", "ProcessorArchitecture"}, {"Cores", "TotalCores"}, {"Threads", "TotalThreads"},
      {"Max Speed MHz", "MaxSpeedMHz"}, {"State", "Status/State"}, {"Health", "Status/Health"}}},
    {"getmemory", "Memory", "Memory",
     {{"Name", "Name"}, {"Capacity MiB", "CapacityMiB"}, {"Type", "MemoryDeviceType"},
      {"Module", "BaseModuleType"}, {"Speed MHz", "OperatingSpeedMhz"}, {"Manufacturer", "Manufacturer"},
      {"Part Number", "PartNumber"}, {"Serial", "SerialNumber"}, {"State", "Status/State"},
      {"Health", "Status/Health"}}},
    {"getsyseth", "Network Interface", "EthernetInterfaces",
     {{"Description", "Description"}, {"MAC Address", "MACAddress"}, {"Link", "LinkStatus"},
      {"Speed Mbps", "SpeedMbps"}, {"IPv4", "IPv4Addresses/*/Address"}, {"IPv6", "IPv6Addresses/*/Address"},
      {"State", "Status/State"}, {"Health", "Status/Health"}}},
};

// The header fields that getbios prints from the computer system.
const std::vector<MemberField> kSystemFields = {
    {"Manufacturer", "Manufacturer"}, {"Model", "Model"}, {"Serial", "SerialNumber"},
    {"BIOS Version", "BiosVersion"}, {"Power State", "PowerState"}, {"Health", "Status/Health"},
};

const std::vector<MemberField> kDriveFields = {
    {"Model", "Model"}, {"Manufacturer", "Manufacturer"}, {"Serial", "SerialNumber"},
    {"Capacity Bytes", "CapacityBytes"}, {"Media", "MediaType"}, {"Protocol", "Protocol"},
    {"State", "Status/State"}, {"Health", "Status/Health"},
};

// The Drives path lists the @odata.id of each linked drive, joined with commas.
const std::vector<MemberField> kVolumeFields = {
    {"RAID Type", "RAIDType"}, {"Capacity Bytes", "CapacityBytes"}, {"Drives", "Links/Drives/*/@odata.id"},
    {"State", "Status/State"}, {"Health", "Status/Health"},
};

const std::vector<MemberField> kPowerSupplyFields = {
    {"Model", "Model"}, {"Manufacturer", "Manufacturer"}, {"Serial", "SerialNumber"},
    {"Firmware", "FirmwareVersion"}, {"Type", "PowerSupplyType"}, {"Capacity W", "PowerCapacityWatts"},
    {"Output W", "LastPowerOutputWatts"}, {"State", "Status/State"}, {"Health", "Status/Health"},
};

// Returns the @odata.id of `member` on the resource's root, or an empty string when there is no
// such link.
std::string Link(const JsonDocument& resource, const std::string& member)
{
    return RedfishBackend::FieldText(resource, resource.Root(), member + "/@odata.id");
}

// Combines Id and Name. For example, Id "CPU1" with Name "Processor" gives "CPU1 (Processor)". An
// empty Id, or one equal to the Name, gives the Name alone, and an empty Name gives the Id alone.
std::string NameOf(const JsonDocument& doc, const Json& member)
{
    std::string name = RedfishBackend::FieldText(doc, member, "Name");
    std::string id = RedfishBackend::FieldText(doc, member, "Id");
    if (id.empty() || id == name) {
        return name;
    }
    return name.empty() ? id : id + " (" + name + ")";
}

std::string NameOf(const JsonDocument& doc)
{
    return NameOf(doc, doc.Root());
}

// Adds one report line per field, in table order.
void Fields(ReportText& out, const JsonDocument& doc, const Json& value, const std::vector<MemberField>& fields)
{
    for (const auto& f : fields) {
        out.Line(f.label, RedfishBackend::FieldText(doc, value, f.path));
    }
}

// Lower-cases ASCII letters only; other bytes pass through unchanged.
std::string Lower(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::string RedfishBackend::FieldText(const JsonDocument& doc, const Json& value, const std::string& path)
{
    if (path.empty()) {
        if (value.is_array()) {
            std::string joined;
            for (const auto& item : value) {
                std::string t = FieldText(doc, item, "");
                if (!t.empty()) {
                    joined += (joined.empty() ? "" : ", ") + t;
                }
            }
            return joined;
        }
        return doc.Text(value);
    }
    // Splits at the first slash. Without a slash, `rest` is empty, which ends the recursion one
    // level down.
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    if (head == "*") {
        if (!value.is_array()) {
            return std::string();
        }
        std::string joined;
        for (const auto& item : value) {
            std::string t = FieldText(doc, item, rest);
            if (!t.empty()) {
                joined += (joined.empty() ? "" : ", ") + t;
            }
        }
        return joined;
    }
    const Json* member = JsonMember(value, head);
    return member != nullptr ? FieldText(doc, *member, rest) : std::string();
}

// Picks the JSON form to send from the type of the value in force. A number must parse as a number
// and re-serialise to exactly the given text, so " 42" is refused because its compact form is
// "42". Booleans are matched case-insensitively and sent in lower case, so "TRUE" is sent as true.
bool RedfishBackend::TypedValue(const Json& current, const std::string& text, std::string& out, std::string& why)
{
    if (current.is_number()) {
        JsonDocument parsed;
        std::string ignored;
        // Exactly a number, sent as the user wrote it: no spaces or other
        // text around it.
        if (!JsonDocument::Parse(text, parsed, ignored) || !parsed.Root().is_number() ||
            parsed.Compact(parsed.Root()) != text) {
            why = "'" + text + "' is not a number";
            return false;
        }
        out = text;
        return true;
    }
    if (current.is_boolean()) {
        if (strcasecmp(text.c_str(), "true") == 0 || strcasecmp(text.c_str(), "false") == 0) {
            out = Lower(text);
            return true;
        }
        why = "'" + text + "' is not true or false";
        return false;
    }
    // Any other type in force, string included, sends the text as a quoted JSON string.
    out = JsonQuoted(text);
    return true;
}

// Once one load succeeds, later calls return at once. m_loaded is set only at the end, so a failed
// load is retried on the next call. Only the first member of Systems is used.
bool RedfishBackend::LoadSystem(std::string& error)
{
    if (m_loaded) {
        return true;
    }
    JsonDocument root;
    JsonDocument systems;
    if (!m_client.Get(kServiceRoot, root, error)) {
        return false;
    }
    std::string systemsPath = Link(root, "Systems");
    if (systemsPath.empty() || !m_client.Get(systemsPath, systems, error)) {
        // The generic message is used only when the failing step left `error` empty, such as when
        // the Systems link is missing.
        if (error.empty()) {
            error = "the BMC's Redfish service lists no computer systems";
        }
        return false;
    }
    const Json* members = JsonMember(systems.Root(), "Members");
    if (members == nullptr || !members->is_array() || members->empty()) {
        error = "the BMC's Redfish service lists no computer systems";
        return false;
    }
    m_systemPath = FieldText(systems, members->front(), "@odata.id");
    if (m_systemPath.empty() || !m_client.Get(m_systemPath, m_system, error)) {
        if (error.empty()) {
            error = "the BMC's first computer system has no address";
        }
        return false;
    }
    m_loaded = true;
    return true;
}

// The Bios resource is fetched fresh on each call, so values are current. Success guarantees that
// Attributes is an object, which List, Describe, Apply, Staged and DiscardStaged then dereference
// without a null check.
bool RedfishBackend::LoadBios(JsonDocument& bios, std::string& error)
{
    if (!LoadSystem(error)) {
        return false;
    }
    std::string path = Link(m_system, "Bios");
    if (path.empty()) {
        error = "the BMC publishes no Bios resource for " + m_systemPath;
        return false;
    }
    if (!m_client.Get(path, bios, error)) {
        return false;
    }
    const Json* attrs = JsonMember(bios.Root(), "Attributes");
    if (attrs == nullptr || !attrs->is_object()) {
        error = "the BMC's Bios resource holds no Attributes";
        return false;
    }
    return true;
}

// Example: a Bios resource at /redfish/v1/Systems/1/Bios without the annotation gives
// /redfish/v1/Systems/1/Bios/Settings.
std::string RedfishBackend::SettingsPath(const JsonDocument& bios) const
{
    std::string path = FieldText(bios, bios.Root(), "@Redfish.Settings/SettingsObject/@odata.id");
    if (!path.empty()) {
        return path;
    }
    // Services that omit the annotation keep pending values at Bios/Settings.
    return FieldText(bios, bios.Root(), "@odata.id") + "/Settings";
}

// A collection with no Members array counts as success with nothing added. The first member that
// has no link, or that cannot be fetched, stops the walk with false, keeping the members already
// appended.
bool RedfishBackend::GetMembers(const std::string& collection, std::vector<JsonDocument>& out,
                                std::string& error)
{
    JsonDocument list;
    if (!m_client.Get(collection, list, error)) {
        return false;
    }
    const Json* members = JsonMember(list.Root(), "Members");
    if (members == nullptr || !members->is_array()) {
        return true;
    }
    for (const auto& m : *members) {
        std::string path = FieldText(list, m, "@odata.id");
        JsonDocument member;
        if (path.empty() || !m_client.Get(path, member, error)) {
            return false;
        }
        out.push_back(std::move(member));
    }
    return true;
}

// Success means the system and a Bios resource with Attributes could both be read.
bool RedfishBackend::Check(std::string& description, std::string& why)
{
    JsonDocument bios;
    if (!LoadBios(bios, why)) {
        return false;
    }
    description = "Redfish BIOS of " + m_systemPath;
    return true;
}

// Replaces `out` with every attribute in force, each value rendered by bios.Text.
bool RedfishBackend::List(std::vector<Setting>& out, std::string& error)
{
    JsonDocument bios;
    if (!LoadBios(bios, error)) {
        return false;
    }
    out.clear();
    for (const auto& m : JsonMember(bios.Root(), "Attributes")->items()) {
        out.emplace_back(m.key(), bios.Text(m.value()));
    }
    return true;
}

// Turns registry entries into Attribute records keyed by name. Entries without an AttributeName
// are skipped, and a later entry with the same name replaces an earlier one. The type decides
// which limits are filled. An enumeration without values, or an unknown type, gets an
// `unpublished` reason, which makes Apply skip registry validation for that attribute.
std::map<std::string, Attribute> RedfishBackend::RegistryAttributes(const JsonDocument& registry)
{
    std::map<std::string, Attribute> out;
    const Json* entries = JsonMemberPath(registry.Root(), "RegistryEntries/Attributes");
    if (entries == nullptr || !entries->is_array()) {
        return out;
    }
    for (const auto& entry : *entries) {
        Attribute a;
        a.name = FieldText(registry, entry, "AttributeName");
        if (a.name.empty()) {
            continue;
        }
        a.type = FieldText(registry, entry, "Type");
        if (a.type == "Enumeration") {
            const Json* values = JsonMember(entry, "Value");
            for (size_t i = 0; values != nullptr && values->is_array() && i < values->size(); ++i) {
                const std::string v = FieldText(registry, (*values)[i], "ValueName");
                if (!v.empty()) {
                    a.allowed.push_back(v);
                }
            }
            if (a.allowed.empty()) {
                a.unpublished = "the BMC's attribute registry lists no values for it";
            }
        } else if (a.type == "Integer") {
            a.lower = FieldText(registry, entry, "LowerBound");
            a.upper = FieldText(registry, entry, "UpperBound");
            a.step = FieldText(registry, entry, "ScalarIncrement");
        } else if (a.type == "String") {
            a.lower = FieldText(registry, entry, "MinLength");
            a.upper = FieldText(registry, entry, "MaxLength");
        } else if (a.type == "Boolean") {
            a.allowed = {"true", "false"};
        } else {
            a.unpublished = "the BMC's attribute registry gives it the type '" + a.type + "', which pellora cannot check";
        }
        out[a.name] = a;
    }
    return out;
}

// On every failure it returns an empty map and puts the reason in `why`; callers go on without
// registry checks.
std::map<std::string, Attribute> RedfishBackend::Registry(const JsonDocument& bios, std::string& why)
{
    const std::string name = FieldText(bios, bios.Root(), "AttributeRegistry");
    if (name.empty()) {
        why = "the BMC names no attribute registry for its BIOS";
        return {};
    }
    JsonDocument root;
    JsonDocument registries;
    std::string error;
    // The service root is fetched again here; if that fetch fails, the collection path stays empty
    // and the failure is reported with the fetch's error.
    const std::string collection = m_client.Get(kServiceRoot, root, error) ? Link(root, "Registries") : "";
    if (collection.empty() || !m_client.Get(collection, registries, error)) {
        why = "the BMC publishes no registries" + (error.empty() ? "" : " (" + error + ")");
        return {};
    }
    // The registry file of that name: its member is usually named after
    // it; otherwise each member says which registry it holds.
    const Json* members = JsonMember(registries.Root(), "Members");
    std::vector<std::string> paths;
    for (size_t i = 0; members != nullptr && members->is_array() && i < members->size(); ++i) {
        const std::string path = FieldText(registries, (*members)[i], "@odata.id");
        const std::string last = path.substr(path.find_last_of('/') + 1);
        // A member whose last path segment equals the registry name is tried first. For example,
        // with name "X", a member ending in "/Registries/X" moves to the front, and the others
        // keep their order behind it.
        paths.insert(last == name ? paths.begin() : paths.end(), path);
    }
    for (const auto& path : paths) {
        JsonDocument file;
        if (path.empty() || !m_client.Get(path, file, error)) {
            continue;
        }
        // A registry file counts only if its Registry or its Id equals the wanted name.
        if (FieldText(file, file.Root(), "Registry") != name && FieldText(file, file.Root(), "Id") != name) {
            continue;
        }
        // Only a copy the BMC itself serves: a publication address lies on
        // another origin, where the credentials must not go.
        const Json* locations = JsonMember(file.Root(), "Location");
        // Locations are tried in order, and the first Uri that can be fetched decides the result.
        // A registry with no attributes is still returned, with `why` set.
        for (size_t i = 0; locations != nullptr && locations->is_array() && i < locations->size(); ++i) {
            const std::string uri = FieldText(file, (*locations)[i], "Uri");
            JsonDocument registry;
            if (!uri.empty() && m_client.Get(uri, registry, error)) {
                auto attributes = RegistryAttributes(registry);
                if (attributes.empty()) {
                    why = "the BMC's attribute registry " + name + " describes no attributes";
                }
                return attributes;
            }
        }
        // The first matching file ends the search even when none of its locations can be read;
        // later members are not tried.
        why = "the BMC's attribute registry " + name + " cannot be read" + (error.empty() ? "" : ": " + error);
        return {};
    }
    why = "the BMC does not publish its attribute registry " + name;
    return {};
}

// Builds an Attribute for each requested name the BIOS holds, and silently leaves out names it
// does not hold. A missing registry is not a failure: it only fills `unpublished`. The pending
// value is set only when the staged value differs from the one in force.
bool RedfishBackend::Describe(const std::vector<std::string>& names, std::map<std::string, Attribute>& out,
                              std::string& error)
{
    JsonDocument bios;
    if (!LoadBios(bios, error)) {
        return false;
    }
    JsonDocument settings;
    if (!m_client.Get(SettingsPath(bios), settings, error)) {
        return false;
    }
    std::string unpublished;
    const std::map<std::string, Attribute> registry = Registry(bios, unpublished);
    out.clear();
    for (const auto& name : names) {
        const Json* current = JsonMember(*JsonMember(bios.Root(), "Attributes"), name);
        if (current == nullptr) {
            continue;
        }
        Attribute a;
        const auto published = registry.find(name);
        if (published != registry.end()) {
            a = published->second;
        } else {
            // Without a registry entry the value in force hints at the type.
            a.type = current->is_number() ? "Integer" : current->is_boolean() ? "Boolean" : "String";
            // Distinguishes a registry that could not be had at all (its own reason is passed on)
            // from one that exists but lacks this name.
            a.unpublished = registry.empty() ? unpublished : "the BMC's attribute registry does not describe it";
        }
        a.name = name;
        a.current = bios.Text(*current);
        const Json* pending = JsonMemberPath(settings.Root(), "Attributes/" + name);
        // Comparing compact JSON means formatting alone never counts as a pending change; an equal
        // staged value leaves `pending` empty.
        if (pending != nullptr && settings.Compact(*pending) != bios.Compact(*current)) {
            a.pending = settings.Text(*pending);
        }
        out[name] = a;
    }
    return true;
}

// Describe leaves out an unknown name, so an absent key here means the BIOS has no such attribute.
bool RedfishBackend::Details(const std::string& name, Attribute& out, std::string& error)
{
    std::map<std::string, Attribute> described;
    if (!Describe({name}, described, error)) {
        return false;
    }
    if (described.count(name) == 0) {
        error = "the BIOS has no attribute named '" + name + "'";
        return false;
    }
    out = described[name];
    return true;
}

// All or nothing. Each setting must name an attribute in force, fit its JSON type, and pass
// registry validation when the registry publishes the attribute. If any one is refused, nothing is
// sent. Otherwise every change goes in one PATCH to the settings object, in registry spelling,
// with a repeated name sending only its last value.
ApplyResult RedfishBackend::Apply(const std::vector<Setting>& settings)
{
    ApplyResult result;
    JsonDocument bios;
    if (!LoadBios(bios, result.error)) {
        return result;
    }
    const Json* attrs = JsonMember(bios.Root(), "Attributes");
    std::string unpublished;
    const std::map<std::string, Attribute> registry = Registry(bios, unpublished);
    // Name and JSON text of each change, once per name (a later value of
    // the same name takes the earlier one's place).
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& s : settings) {
        const Json* current = JsonMember(*attrs, s.first);
        if (current == nullptr) {
            result.failed.emplace_back(s.first, "the BIOS has no such attribute");
            continue;
        }
        std::string typed;
        std::string why;
        if (!TypedValue(*current, s.second, typed, why)) {
            result.failed.emplace_back(s.first, why);
            continue;
        }
        const auto published = registry.find(s.first);
        std::string canonical;
        // Validation runs only for attributes the registry describes without an `unpublished`
        // note. `why` is reused to hold the refusal.
        if (published != registry.end() && published->second.unpublished.empty() &&
            !(why = FirmwareAttributes::Validate(published->second, s.second, canonical)).empty()) {
            result.failed.emplace_back(s.first, why);
            continue;
        }
        // A value given in another case than the registry's goes in the
        // published spelling: the BMC may compare exactly.
        if (!canonical.empty() && canonical != s.second) {
            // The return value is ignored: the canonical spelling is re-encoded in the JSON type
            // of the value in force.
            TypedValue(*current, canonical, typed, why);
        }
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [&s](const std::pair<std::string, std::string>& c) { return c.first == s.first; });
        if (same != changes.end()) {
            same->second = typed;
        } else {
            changes.emplace_back(s.first, typed);
        }
    }
    // Refused names come first, followed by every accepted change marked as not sent. For example,
    // with A refused and B and C valid, B and C each get "not sent: A was refused".
    if (!result.failed.empty()) {
        const std::string refused = result.failed.front().first;
        for (const auto& c : changes) {
            result.failed.emplace_back(c.first, "not sent: " + refused + " was refused");
        }
        return result;
    }
    // This happens only for an empty settings list: the result is empty and no request is sent.
    if (changes.empty()) {
        return result;
    }
    // Example body: {"Attributes":{"A":1,"B":"x"}}, with each value already in its JSON form.
    std::string body = "{\"Attributes\":{";
    for (size_t i = 0; i < changes.size(); ++i) {
        body += (i ? "," : "") + JsonQuoted(changes[i].first) + ":" + changes[i].second;
    }
    body += "}}";
    int status = 0;
    std::string error;
    if (!m_client.Patch(SettingsPath(bios), body, status, error)) {
        // A BMC that answers 4xx refused the values (the whole PATCH: none
        // of them is staged); anything else is a failure of the call.
        if (status >= 400 && status <= 499 && status != 401) {
            for (const auto& c : changes) {
                result.failed.emplace_back(c.first, error);
            }
        } else {
            result.error = error;
        }
        return result;
    }
    // A successful PATCH only stages values; every sent name counts as applied.
    for (const auto& c : changes) {
        result.applied.push_back(c.first);
    }
    return result;
}

// getbios prints the system fields and then every attribute. The table reports print collection
// members, getpdisk and getraid walk storage controllers, and getpsu reads the first chassis's
// Power resource. A missing link gives a "none reported by the BMC" line rather than an error.
bool RedfishBackend::Report(const std::string& which, std::string& text, std::string& error)
{
    if (!LoadSystem(error)) {
        return false;
    }
    ReportText out;
    if (which == "getbios") {
        out.Section("System");
        Fields(out, m_system, m_system.Root(), kSystemFields);
        std::vector<Setting> attrs;
        out.Section("BIOS Attributes");
        // List loads the Bios resource again through LoadBios.
        if (!List(attrs, error)) {
            return false;
        }
        for (const auto& a : attrs) {
            out.Always(a.first, a.second);
        }
        text = out.Text();
        return true;
    }
    for (const auto& r : kCollectionReports) {
        if (which != r.which) {
            continue;
        }
        std::vector<JsonDocument> members;
        std::string path = Link(m_system, r.link);
        // A system without this link is not an error: `members` stays empty and the report says
        // none were reported.
        if (!path.empty() && !GetMembers(path, members, error)) {
            return false;
        }
        for (const auto& m : members) {
            out.Section(std::string(r.title) + " " + NameOf(m));
            Fields(out, m, m.Root(), r.fields);
        }
        if (members.empty()) {
            out.Always(r.title, "none reported by the BMC");
        }
        text = out.Text();
        return true;
    }
    if (which == "getpdisk" || which == "getraid") {
        std::vector<JsonDocument> controllers;
        std::string storage = Link(m_system, "Storage");
        if (!storage.empty() && !GetMembers(storage, controllers, error)) {
            return false;
        }
        int shown = 0;
        for (const auto& c : controllers) {
            if (which == "getpdisk") {
                const Json* drives = JsonMember(c.Root(), "Drives");
                for (size_t i = 0; drives != nullptr && drives->is_array() && i < drives->size(); ++i) {
                    JsonDocument drive;
                    // Each drive is fetched separately, and the first one that cannot be read
                    // fails the whole report.
                    if (!m_client.Get(FieldText(c, (*drives)[i], "@odata.id"), drive, error)) {
                        return false;
                    }
                    out.Section("Disk " + NameOf(drive));
                    Fields(out, drive, drive.Root(), kDriveFields);
                    ++shown;
                }
            } else {
                std::vector<JsonDocument> volumes;
                std::string path = Link(c, "Volumes");
                if (!path.empty() && !GetMembers(path, volumes, error)) {
                    return false;
                }
                for (const auto& v : volumes) {
                    out.Section("RAID Volume " + NameOf(v));
                    Fields(out, v, v.Root(), kVolumeFields);
                    ++shown;
                }
            }
        }
        // Older services describe plain disks only through SimpleStorage.
        std::string simple = Link(m_system, "SimpleStorage");
        // SimpleStorage is used only for getpdisk when no drive at all came from Storage. For
        // getraid the link is looked up but not used.
        if (which == "getpdisk" && shown == 0 && !simple.empty()) {
            std::vector<JsonDocument> simples;
            if (!GetMembers(simple, simples, error)) {
                return false;
            }
            for (const auto& s : simples) {
                const Json* devices = JsonMember(s.Root(), "Devices");
                for (size_t i = 0; devices != nullptr && devices->is_array() && i < devices->size(); ++i) {
                    const Json& d = (*devices)[i];
                    out.Section("Disk " + FieldText(s, d, "Name"));
                    // Drive fields are read from each device object within the SimpleStorage
                    // resource.
                    Fields(out, s, d, kDriveFields);
                    ++shown;
                }
            }
        }
        if (shown == 0) {
            out.Always(which == "getpdisk" ? "Disk" : "RAID Volume", "none reported by the BMC");
        }
        text = out.Text();
        return true;
    }
    if (which == "getpsu") {
        std::string chassis = FieldText(m_system, m_system.Root(), "Links/Chassis/*/@odata.id");
        // FieldText joins all chassis links with ", ", so cutting at the first comma keeps only
        // the first. For example, "/c/1, /c/2" becomes "/c/1".
        chassis = chassis.substr(0, chassis.find(','));
        JsonDocument ch;
        int shown = 0;
        if (!chassis.empty() && m_client.Get(chassis, ch, error)) {
            std::string power = Link(ch, "Power");
            JsonDocument p;
            if (!power.empty() && m_client.Get(power, p, error)) {
                const Json* supplies = JsonMember(p.Root(), "PowerSupplies");
                for (size_t i = 0; supplies != nullptr && supplies->is_array() && i < supplies->size(); ++i) {
                    const Json& s = (*supplies)[i];
                    out.Section("Power Supply " + FieldText(p, s, "MemberId") + " " + FieldText(p, s, "Name"));
                    Fields(out, p, s, kPowerSupplyFields);
                    ++shown;
                }
            }
        }
        // A failed fetch of the chassis or of its Power resource leaves its message in `error`,
        // which fails the report. A link that is only missing falls through to "none reported".
        if (!error.empty()) {
            return false;
        }
        if (shown == 0) {
            out.Always("Power Supply", "none reported by the BMC");
        }
        text = out.Text();
        return true;
    }
    error = "no report named '" + which + "'";
    return false;
}

// Lists staged attributes whose value differs from the value in force. For example, staged
// {"A":1,"B":2} against {"A":1,"B":3} in force gives only B, with current 3 and staged 2. A staged
// name with no value in force gets an empty current.
std::vector<PendingState::Change> RedfishBackend::Staged(const JsonDocument& bios, const JsonDocument& settings)
{
    std::vector<PendingState::Change> changes;
    const Json* staged = JsonMember(settings.Root(), "Attributes");
    if (staged == nullptr || !staged->is_object()) {
        return changes;
    }
    // A settings object may repeat values already in force; only a value
    // that differs waits for the restart.
    const Json* current = JsonMember(bios.Root(), "Attributes");
    for (const auto& m : staged->items()) {
        const Json* now = JsonMember(*current, m.key());
        if (now != nullptr && bios.Compact(*now) == settings.Compact(m.value())) {
            continue;
        }
        changes.push_back({m.key(), now != nullptr ? bios.Text(*now) : std::string(), settings.Text(m.value())});
    }
    return changes;
}

// `waiting` is true exactly when at least one staged value differs from the value in force.
bool RedfishBackend::Pending(PendingState& out, std::string& error)
{
    JsonDocument bios;
    if (!LoadBios(bios, error)) {
        return false;
    }
    JsonDocument settings;
    if (!m_client.Get(SettingsPath(bios), settings, error)) {
        return false;
    }
    out = PendingState();
    out.settings = Staged(bios, settings);
    out.waiting = !out.settings.empty();
    return true;
}

// Order: load the Bios and settings objects, put the values to keep in registry spelling, collect
// the value in force for each other staged change, refuse outright if any of them has no value in
// force, send one PATCH, then read the settings object again to confirm that only kept values
// remain.
bool RedfishBackend::DiscardStaged(const std::vector<Setting>& keep, std::vector<PendingState::Change>& setBack,
                                   std::string& error)
{
    setBack.clear();
    JsonDocument bios;
    JsonDocument settings;
    if (!LoadBios(bios, error) || !m_client.Get(SettingsPath(bios), settings, error)) {
        return false;
    }
    // What the request itself asks for may stay staged; its values count
    // in the registry's spelling, as an apply sends them.
    std::string unpublished;
    const std::map<std::string, Attribute> registry = Registry(bios, unpublished);
    std::vector<Setting> asked;
    for (const auto& s : keep) {
        const auto published = registry.find(s.first);
        std::string canonical = s.second;
        // A value the registry cannot judge, or one that fails validation, is compared as written.
        // Validate may have changed `canonical`, so it is reset here.
        if (published == registry.end() || !published->second.unpublished.empty() ||
            !FirmwareAttributes::Validate(published->second, s.second, canonical).empty()) {
            canonical = s.second;
        }
        asked.emplace_back(s.first, canonical);
    }
    // Both the name and the staged value must match. Asking to keep A=Enabled while A is staged as
    // Disabled still sets A back.
    auto kept = [&asked](const PendingState::Change& c) {
        return std::any_of(asked.begin(), asked.end(),
                           [&c](const Setting& s) { return s.first == c.name && s.second == c.pending; });
    };
    const Json* current = JsonMember(bios.Root(), "Attributes");
    std::string body;
    std::string unknown;
    for (const auto& change : Staged(bios, settings)) {
        if (kept(change)) {
            continue;
        }
        const Json* now = JsonMember(*current, change.name);
        if (now == nullptr) {
            unknown += (unknown.empty() ? "" : ", ") + change.name;
            continue;
        }
        // The value in force goes back exactly as the BMC gave it (its
        // JSON type included).
        body += (body.empty() ? "" : ",") + JsonQuoted(change.name) + ":" + bios.Compact(*now);
        setBack.push_back(change);
    }
    // Nothing is sent, and setBack is emptied so that no change is reported as set back.
    if (!unknown.empty()) {
        setBack.clear();
        error = "staged settings the BIOS does not hold in force cannot be set back: " + unknown;
        return false;
    }
    if (setBack.empty()) {
        return true;
    }
    int status = 0;
    // The status is not examined: any failure of the PATCH clears setBack and fails the call.
    if (!m_client.Patch(SettingsPath(bios), "{\"Attributes\":{" + body + "}}", status, error)) {
        setBack.clear();
        error = "the staged settings could not be set back: " + error;
        return false;
    }
    // Nothing else may be staged now: a BMC that kept a value, or someone
    // staging meanwhile, would otherwise slip into the next restart.
    JsonDocument after;
    // From here on, failures keep setBack filled, because the PATCH has already gone out and the
    // caller prints what was set back.
    if (!m_client.Get(SettingsPath(bios), after, error)) {
        return false;
    }
    std::string left;
    for (const auto& change : Staged(bios, after)) {
        if (!kept(change)) {
            left += (left.empty() ? "" : ", ") + change.name;
        }
    }
    if (!left.empty()) {
        error = "still staged after setting them back: " + left;
        return false;
    }
    return true;
}

// Delegates to the client without loading any resource.
bool RedfishBackend::PresentedKey(std::string& pin, std::string& error)
{
    return m_client.PresentedKey(pin, error);
}

// Combines the system's HostName with the client's host. For example, "node7" with host "bmc7"
// gives "node7 (BMC bmc7)". Without a HostName, only the client's host is used, and a missing
// BiosVersion becomes "unknown".
bool RedfishBackend::Identity(BiosIdentity& out, std::string& error)
{
    if (!LoadSystem(error)) {
        return false;
    }
    const std::string name = FieldText(m_system, m_system.Root(), "HostName");
    out.host = name.empty() ? m_client.Host() : name + " (BMC " + m_client.Host() + ")";
    out.biosVersion = FieldText(m_system, m_system.Root(), "BiosVersion");
    if (out.biosVersion.empty()) {
        out.biosVersion = "unknown";
    }
    return true;
}

bool RedfishBackend::Restart(std::string& done, std::string& error)
{
    if (!LoadSystem(error)) {
        return false;
    }
    const std::string target = FieldText(m_system, m_system.Root(), "Actions/#ComputerSystem.Reset/target");
    if (target.empty()) {
        error = "the BMC offers no ComputerSystem.Reset action for " + m_systemPath;
        return false;
    }
    // A service that lists the reset types it takes must take this one;
    // one that lists none is asked anyway.
    const Json* allowed =
        JsonMemberPath(m_system.Root(), "Actions/#ComputerSystem.Reset/ResetType@Redfish.AllowableValues");
    if (allowed != nullptr && allowed->is_array()) {
        bool offered = false;
        for (const auto& v : *allowed) {
            // Each allowed value's text is compared exactly, case included.
            offered = offered || m_system.Text(v) == "GracefulRestart";
        }
        if (!offered) {
            error = "the BMC does not offer a GracefulRestart of " + m_systemPath;
            return false;
        }
    }
    const std::string body = "{" + JsonQuoted("ResetType") + ":" + JsonQuoted("GracefulRestart") + "}";
    int status = 0;
    // Success means the BMC accepted the POST; the restart itself is not waited for.
    if (!m_client.Post(target, body, status, error)) {
        return false;
    }
    done = "the BMC accepted a graceful restart of " + m_systemPath;
    return true;
}
