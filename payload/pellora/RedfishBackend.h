#ifndef PELLORA_REDFISHBACKEND_H
#define PELLORA_REDFISHBACKEND_H

// A server's BIOS and hardware reached out of band through its BMC's DMTF
// Redfish service: the first computer system of the service, its Bios
// resource for the attributes and the settings resource that
// @Redfish.Settings names for changes (the BMC hands them to the BIOS at the
// next boot).

#include "Backend.h"
#include "RedfishClient.h"

class RedfishBackend : public Backend {
public:
    explicit RedfishBackend(BmcAccess access) : m_client(std::move(access)) {}

    bool Check(std::string& description, std::string& why) override;
    bool List(std::vector<Setting>& out, std::string& error) override;
    bool Details(const std::string& name, Attribute& out, std::string& error) override;
    bool Describe(const std::vector<std::string>& names, std::map<std::string, Attribute>& out,
                  std::string& error) override;
    ApplyResult Apply(const std::vector<Setting>& settings) override;
    bool Report(const std::string& which, std::string& text, std::string& error) override;
    bool Pending(PendingState& out, std::string& error) override;
    bool DiscardStaged(const std::vector<Setting>& keep, std::vector<PendingState::Change>& setBack,
                       std::string& error) override;
    bool PresentedKey(std::string& pin, std::string& error) override;
    bool Identity(BiosIdentity& out, std::string& error) override;
    bool Restart(std::string& done, std::string& error) override;
    LimitBreach Breach(std::string& why) const override { return m_client.Breach(why); }

    // The JSON text to send for `text`, typed like the attribute's current
    // value (a number goes as the user wrote it); false with `why` when the
    // text does not fit that type.
    static bool TypedValue(const Json& current, const std::string& text, std::string& out, std::string& why);
    // The text of a member of `value` (a value of `doc`) reached by a path
    // of names; "*" walks every element of an array and the pieces are
    // joined with ", ".
    static std::string FieldText(const JsonDocument& doc, const Json& value, const std::string& path);
    // Type, allowed values and bounds of every attribute of a Redfish
    // AttributeRegistry document (RegistryEntries/Attributes), by name.
    static std::map<std::string, Attribute> RegistryAttributes(const JsonDocument& registry);

private:
    bool LoadSystem(std::string& error);
    bool LoadBios(JsonDocument& bios, std::string& error);
    std::string SettingsPath(const JsonDocument& bios) const;
    // The attribute registry the Bios resource names, by attribute; empty
    // with `why` when the BMC publishes none or it cannot be read.
    std::map<std::string, Attribute> Registry(const JsonDocument& bios, std::string& why);
    // The staged values of the settings object that differ from the
    // Bios resource's values in force.
    static std::vector<PendingState::Change> Staged(const JsonDocument& bios, const JsonDocument& settings);
    bool GetMembers(const std::string& collection, std::vector<JsonDocument>& out, std::string& error);

    RedfishClient m_client;
    bool m_loaded = false;
    std::string m_systemPath;
    JsonDocument m_system;
};

#endif
