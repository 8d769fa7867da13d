#ifndef PELLORA_SETTINGCHECK_H
#define PELLORA_SETTINGCHECK_H

// A requested value judged against what the BIOS publishes about its
// attribute, before anything is written: so a caller can refuse a whole
// request when one value is outside the published ones, skip a value that
// already waits for the next restart, and tell the user which values could
// not be checked at all.

#include <string>

#include "Attribute.h"

struct SettingCheck {
    std::string name;
    std::string value;
    // "allowed", "not allowed", "ambiguous" (it matches two published
    // values only without regard to case), "unchecked" (nothing published
    // to judge by), "pending" (already waits for the next restart) or
    // "not supported" (the BIOS has no such attribute).
    std::string outcome;
    std::string reason;   // why not allowed or ambiguous, or why unchecked
    std::string allowed;  // the published values as text; empty when none
    std::string current;
    std::string pending;
    // The value in the spelling the BIOS publishes, when the one given
    // matches it only without regard to case ("disabled" for "Disabled");
    // empty otherwise. It is what an apply sends, and what is compared
    // with the value in force and the pending one.
    std::string published;
};

// The published values of an attribute as one line ("Efficiency,
// Performance", "0 - 64, step 2", "text of 1 to 32 characters"); empty
// when nothing is published.
std::string AllowedText(const Attribute& attr);

// `attr` is null when the BIOS lacks the attribute.
SettingCheck CheckSetting(const std::string& name, const std::string& value, const Attribute* attr);

// One check as one line of compact JSON, the form callers parse.
std::string SettingCheckJson(const SettingCheck& check);

#endif
