#ifndef BREVANE_BMCTRUST_H
#define BREVANE_BMCTRUST_H

// How a run through a BMC trusts the BMC's certificate. Verification is
// never switched off; what it verifies against is chosen at run time:
//   --bmc-ca=FILE  the CA bundle in FILE, for this run;
//   --bmc-pin=PIN  exactly this public key, for this run;
//   the pins file  (neither option given) one "HOST sha256//BASE64" line per
//                  BMC, HOST exactly as given to -H, for a fleet;
//   otherwise      what the carried tool trusts: a CA or pin carried in its
//                  archive, else the system's CA store.
// A CA or pins file decides whom the BMC password goes to, so each is used
// only when it is a regular file owned by root with no group or other write
// bit, checked on the opened descriptor and read through it.

#include <string>
#include <vector>

#include "BrevaneOptions.h"

// The pins file, fixed when Brevane is built (/etc/quendar/bmc-pins): no
// variable of the caller's environment moves it.
std::string BmcPinsFile();

// The largest CA bundle or pins file read.
constexpr size_t kLargestTrustFile = 1u << 20;

struct BmcTrust {
    // The tool's words for it ("--bmc-ca <copy>" or "--bmc-pin <pin>");
    // empty: the tool's own trust.
    std::vector<std::string> toolWords;
    // How the run trusts the BMC, in words; empty for the tool's own trust.
    std::string shown;
};

// The pin the pins file at `path` gives `host`: empty when there is no
// file or it does not list the host. False with `why` when the file is
// refused: another user could have written it, a line is not
// "HOST sha256//BASE64", it lists the host twice, it is too large.
bool PinOfHost(const std::string& path, const std::string& host, std::string& pin, std::string& why);

// The trust of this run. A CA bundle is copied, as it was checked, to
// `caCopy` (a new file in the run's private directory) for the tool to
// read. False with `why` when a file is refused.
bool ChooseBmcTrust(const BrevaneOptions& options, const std::string& pinsFile, const std::string& caCopy,
                    BmcTrust& trust, std::string& why);

#endif
