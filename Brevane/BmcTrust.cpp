/*
 * Chooses what a run through a BMC verifies the BMC's certificate against, and reads the per-host
 * pins file. ChooseBmcTrust tries an explicit pin first, then a CA file, then the pins file looked
 * up by the -H host, and leaves the trust empty when none applies. CA and pins files pass through
 * ReadTrusted, which accepts only files no one but root could write. A CA bundle is then copied by
 * WriteNew so the tool reads exactly the checked bytes. Every result and refusal travels back as a
 * bool plus a why text.
 */
#include "BmcTrust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "BmcPin.h"
#include "ConfigFileTrust.h"
#include "obfuscator.h"

#ifndef BREVANE_BMC_PINS
#define BREVANE_BMC_PINS "/etc/quendar/bmc-pins"
#endif

namespace {

// The file's text, when no one but root could have written it.
bool ReadTrusted(const std::string& path, std::string& text, bool& missing, std::string& why)
{
    const ConfigFileTrust file(path, ConfigFileTrust::Writers::kRootOnly);
    // Missing is taken before Usable so the caller can tell an absent file from a refused one;
    // both make this function return false.
    missing = file.Missing();
    std::string wrong;
    if (!file.Usable(wrong) || !file.ReadAll(kLargestTrustFile, text, wrong)) {
        why = path + ": " + wrong;
        return false;
    }
    return true;
}

// Writes text to a new file at path, readable by its owner only.
bool WriteNew(const std::string& path, const std::string& text, std::string& why)
{
    // O_EXCL with O_NOFOLLOW makes the create fail if anything, a symlink included, already sits
    // at path, so an existing file is never overwritten or followed. Mode 0600 keeps the copy
    // private.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried. A zero-byte write counts as failure, so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The partial copy is closed and removed, so the tool never reads a truncated bundle.
            why = "cannot write " + path + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // close can report a deferred write error, and the file is removed in that case too.
    if (::close(fd) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string BmcPinsFile()
{
    return OBFUSCATED(BREVANE_BMC_PINS);
}

bool PinOfHost(const std::string& path, const std::string& host, std::string& pin, std::string& why)
{
    pin.clear();
    std::string text;
    bool missing = false;
    // An absent file returns true with an empty pin. Any other refusal returns false with why
    // already filled by ReadTrusted.
    if (!ReadTrusted(path, text, missing, why)) {
        // No pins file at all: the host is simply not listed.
        return missing;
    }
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream words(line);
        std::string name;
        std::string key;
        std::string extra;
        // The line is split on whitespace into at most three words; a third word makes the line
        // malformed.
        words >> name >> key >> extra;
        // Blank lines are skipped, and so are lines whose first word starts with #, so a comment
        // needs # at the start of its first word.
        if (name.empty() || name[0] == '#') {
            continue;
        }
        // Every listed line is validated, not only the host's, so one malformed line anywhere
        // refuses the whole file.
        if (key.empty() || !extra.empty() || !IsBmcPin(key)) {
            why = path + ": line " + std::to_string(number) + " is not 'HOST " + kBmcPinPrefix + "BASE64'";
            pin.clear();
            return false;
        }
        // The host must match the -H text byte for byte; no name resolution is done.
        if (name != host) {
            continue;
        }
        // The same host listed twice with the same pin is accepted; two different pins refuse the
        // file.
        if (!pin.empty() && pin != key) {
            why = path + ": it lists " + host + " twice with different pins";
            pin.clear();
            return false;
        }
        pin = key;
    }
    return true;
}

bool ChooseBmcTrust(const BrevaneOptions& options, const std::string& pinsFile, const std::string& caCopy,
                    BmcTrust& trust, std::string& why)
{
    // The trust is reset first so a refused choice leaves no words from an earlier call.
    trust = BmcTrust();
    // --bmc-pin wins over --bmc-ca, and either one skips the pins file entirely.
    if (!options.bmcPin.empty()) {
        trust.toolWords = {"--bmc-pin", options.bmcPin};
        trust.shown = "its public key must be " + options.bmcPin + " (--bmc-pin)";
        return true;
    }
    if (!options.bmcCaFile.empty()) {
        std::string text;
        bool missing = false;
        if (!ReadTrusted(options.bmcCaFile, text, missing, why)) {
            why = "refusing the CA file " + why;
            return false;
        }
        // Only the presence of a PEM header is checked here.
        if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            why = "refusing the CA file " + options.bmcCaFile + ": it holds no PEM certificate";
            return false;
        }
        if (!WriteNew(caCopy, text, why)) {
            return false;
        }
        // The tool is pointed at the copy, not the user's path, so a file changed after the check
        // does not reach it.
        trust.toolWords = {"--bmc-ca", caCopy};
        trust.shown = "its certificate must verify against " + options.bmcCaFile + " (--bmc-ca)";
        return true;
    }
    std::string pin;
    if (!PinOfHost(pinsFile, options.bmcIP, pin, why)) {
        why = "refusing the BMC pins file " + why;
        return false;
    }
    // No pin for the host leaves the trust empty, so the tool's own trust applies and the result
    // is still true.
    if (!pin.empty()) {
        trust.toolWords = {"--bmc-pin", pin};
        trust.shown = "its public key must be " + pin + " (" + pinsFile + ")";
    }
    return true;
}
