#ifndef PROTOCOL_BMCPIN_H
#define PROTOCOL_BMCPIN_H

#include <string>

// A BMC's public key as curl pins it: "sha256//" followed by the base64 of
// the SHA-256 of the key's DER form (44 characters, the last one '=').
// Brevane and its tool take exactly one such pin, so a typo is refused
// instead of reaching curl as a list of pins or as a file name.
bool IsBmcPin(const std::string& text);

// The pin prefix.
constexpr const char* kBmcPinPrefix = "sha256//";

#endif
