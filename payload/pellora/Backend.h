#ifndef PELLORA_BACKEND_H
#define PELLORA_BACKEND_H

// The way to one machine's BIOS: in-band through the kernel, or out of band
// through the BMC. Every operation reports failure through its result and a
// one-line reason; nothing is printed here.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Attribute.h"
#include "BmcLimits.h"

using Setting = std::pair<std::string, std::string>;

// The outcome of applying a set of settings: the names written, the
// settings refused with the reason (a setting left unwritten because
// another was refused is refused too, with that reason), plus a reason that
// concerns the whole call (the BIOS unreachable, say).
struct ApplyResult {
    std::vector<std::pair<std::string, std::string>> failed;  // name, reason
    std::string error;
    std::vector<std::string> applied;
    bool Ok() const { return failed.empty() && error.empty(); }
};

// What waits for the next restart. A backend that keeps staged values says
// which attributes change; one that only knows whether something waits
// (the kernel's pending_reboot) leaves `settings` empty and sets `waiting`.
struct PendingState {
    struct Change {
        std::string name;
        std::string current;
        std::string pending;
    };
    std::vector<Change> settings;
    bool waiting = false;
    bool knowsWhich = true;
};

// Who a BIOS belongs to, for the header of an exported file.
struct BiosIdentity {
    std::string host;
    std::string biosVersion;
};

class Backend {
public:
    virtual ~Backend() = default;

    // True when the BIOS can be reached; otherwise `why` says what is missing.
    virtual bool Check(std::string& description, std::string& why) = 0;
    virtual bool List(std::vector<Setting>& out, std::string& error) = 0;
    virtual bool Details(const std::string& name, Attribute& out, std::string& error) = 0;
    // What the BIOS publishes about each of `names` that it has (type,
    // allowed values, value in force and pending), read once for all of
    // them; a name the BIOS lacks is absent from `out`.
    virtual bool Describe(const std::vector<std::string>& names, std::map<std::string, Attribute>& out,
                          std::string& error) = 0;
    // All or nothing as far as the backend can tell: settings are checked
    // first and nothing is written when one of them is refused.
    virtual ApplyResult Apply(const std::vector<Setting>& settings) = 0;
    // One hardware report as text; `which` is a report sub-command.
    virtual bool Report(const std::string& which, std::string& text, std::string& error) = 0;
    virtual bool Pending(PendingState& out, std::string& error) = 0;
    // Sets every staged value back to the value in force, but those that
    // `keep` names with their staged value, then reads the staged values
    // again: false with `error` when one could not be set back or another
    // is staged meanwhile. `setBack` lists what was set back (its `pending`
    // is the staged value dropped).
    virtual bool DiscardStaged(const std::vector<Setting>& keep, std::vector<PendingState::Change>& setBack,
                               std::string& error)
    {
        (void)keep;
        setBack.clear();
        error = "this BIOS interface cannot set staged settings back";
        return false;
    }
    // The pin ("sha256//<base64>") of the public key the BMC presents,
    // learnt without sending any credentials or request; false with
    // `error` for a BIOS not reached through a BMC.
    virtual bool PresentedKey(std::string& pin, std::string& error)
    {
        pin.clear();
        error = "the BIOS is reached in-band here: only a BMC (-H <address>) presents a key";
        return false;
    }
    virtual bool Identity(BiosIdentity& out, std::string& error) = 0;
    // Asks for a graceful restart of the machine; `done` says how.
    virtual bool Restart(std::string& done, std::string& error) = 0;
    // The bound a BMC passed during the run, if any (`why` says it): the
    // run then ends on that alone.
    virtual LimitBreach Breach(std::string& why) const
    {
        why.clear();
        return LimitBreach::kNone;
    }
};

#endif
