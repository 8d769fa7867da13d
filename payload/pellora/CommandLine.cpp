/*
 * Turns pellora's argument vector into a CommandLine in two passes. The first pass routes each
 * option to its field and collects the bare words. The second checks that the sub-command is known
 * and that its required file or attribute, its credentials and its trust options fit together.
 * Help skips every check after the scan. `out` is assigned only when all checks pass. The command
 * tables also answer IsReport and Reports.
 */
#include "CommandLine.h"

#include "BmcPin.h"

namespace {

// The hardware report sub-commands; Reports returns this vector and IsReport searches it.
const std::vector<std::string> kReports = {"getbios", "getcpu", "getmemory", "getsyseth",
                                           "getpdisk", "getraid", "getpsu"};

const std::vector<std::string> kOtherCommands = {"getattr",    "setbios",    "checkbios", "getbiosdetails", "check",
                                                 "exportbios", "getpending", "restart",   "help",
                                                 "discardstaged", "getbmckey"};

// A hand-written list used only in error messages, apart from the two vectors above, so a new
// sub-command must be added both here and there.
const std::string kAccepted =
    "getattr, getbiosdetails, setbios, checkbios, exportbios, getpending, discardstaged, restart, check, getbmckey, "
    "getbios, getcpu, getmemory, getsyseth, getpdisk, getraid, getpsu";

// True when the word appears in either table; the search is a linear scan of both.
bool Known(const std::string& command)
{
    for (const auto& c : kReports) {
        if (c == command) {
            return true;
        }
    }
    for (const auto& c : kOtherCommands) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

}  // namespace

const std::vector<std::string>& CommandLine::Reports()
{
    return kReports;
}

bool CommandLine::IsReport(const std::string& command)
{
    for (const auto& c : kReports) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

std::string CommandLine::Usage()
{
    return "Usage: pellora [-H <BMC address> -U <user> -P <password>|--password-fd <n>] [--deadline <seconds>]\n"
           "               <sub-command> [options]\n"
           "  getattr                     every BIOS attribute, one 'name : value' line each\n"
           "  getbiosdetails -A <name>    type, allowed values, current and pending value of one attribute\n"
           "  setbios -f <settings.json>  apply the attributes of a JSON object {\"name\" : \"value\", ...}\n"
           "  checkbios -f <settings.json>\n"
           "                              judge each value against what the BIOS publishes; writes nothing\n"
           "  getbios getcpu getmemory getsyseth getpdisk getraid getpsu\n"
           "                              hardware reports\n"
           "  exportbios -f <file>        write every current attribute as 'name : value' lines that\n"
           "                              Brevane's -F reads back (values it cannot carry are named)\n"
           "  getpending                  what waits for the next restart\n"
           "  discardstaged -f <settings.json>\n"
           "                              set what waits for the next restart back to the values in force,\n"
           "                              but what the file asks for (through a BMC)\n"
           "  restart                     ask for a graceful restart of the machine\n"
           "  check                       succeeds when the BIOS can be reached this way\n"
           "  getbmckey                   the pin of the public key the BMC presents (-H alone; nothing is\n"
           "                              sent, no credentials)\n"
           "  --bmc-ca <file>             trust the BMC's certificate through this CA bundle\n"
           "  --bmc-pin sha256//<base64>  trust exactly this public key of the BMC\n"
           "  --deadline <seconds>        end the run when its BMC work takes longer (default " +
           std::to_string(BmcLimits::kDefaultDeadlineSeconds) + ")\n"
           "  -b                          batch run (accepted for compatibility; pellora never prompts)\n"
           "Without -H the machine pellora runs on is used, through /sys/class/firmware-attributes.\n";
}

bool CommandLine::Parse(const std::vector<std::string>& args, CommandLine& out, std::string& error)
{
    CommandLine cl;
    std::vector<std::string> words;
    // Starts at 1: args[0] is the program's name and is skipped.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options that take a string only set `target`; the shared code after the chain then
        // checks for a value and consumes it. Options that `continue` consume their own value.
        std::string* target = nullptr;
        if (a == "-H") {
            target = &cl.host;
        } else if (a == "-U") {
            target = &cl.user;
        } else if (a == "-P") {
            target = &cl.password;
        } else if (a == "-A") {
            target = &cl.attribute;
        } else if (a == "-f") {
            target = &cl.file;
        } else if (a == "--bmc-ca") {
            target = &cl.caFile;
        } else if (a == "--bmc-pin") {
            target = &cl.pinnedKey;
        } else if (a == "--password-fd") {
            // The descriptor must be only digits, six at most, so std::stoi cannot overflow. "3"
            // is accepted; "-1" and "3a" are rejected.
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].size() > 6 ||
                args[i + 1].find_first_not_of("0123456789") != std::string::npos) {
                error = "--password-fd needs the number of an open descriptor";
                return false;
            }
            cl.passwordFd = std::stoi(args[++i]);
            continue;
        } else if (a == "--deadline") {
            // ParseDeadline writes deadlineSeconds only when the text is valid; ++i then consumes
            // that value.
            if (i + 1 >= args.size() || !BmcLimits::ParseDeadline(args[i + 1], cl.deadlineSeconds)) {
                error = "--deadline needs whole seconds from 1 to " +
                        std::to_string(BmcLimits::kLongestDeadlineSeconds);
                return false;
            }
            ++i;
            continue;
        } else if (a == "-h" || a == "--help") {
            cl.help = true;
            continue;
        } else if (a == "-b") {
            continue;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option '" + a +
                    "'; accepted: -H -U -P --password-fd --deadline --bmc-ca --bmc-pin -A -f -b -h";
            return false;
        } else {
            words.push_back(a);
            continue;
        }
        // Only an option given last lacks a value. A value may begin with '-': "-P -x" takes "-x"
        // as the password.
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return false;
        }
        *target = args[++i];
    }
    if (!words.empty()) {
        cl.command = words[0];
    }
    // Help succeeds before any further check, so "-h" combined with an unknown sub-command still
    // returns true.
    if (cl.command == "help") {
        cl.help = true;
    }
    if (cl.help) {
        out = cl;
        return true;
    }
    if (cl.command.empty()) {
        error = "no sub-command given; accepted: " + kAccepted;
        return false;
    }
    if (!Known(cl.command)) {
        error = "unknown sub-command '" + cl.command + "'; accepted: " + kAccepted;
        return false;
    }
    // setbios takes its file as a second word only when -f is absent: "setbios a.json" sets the
    // file, while "setbios -f a.json b.json" fails on 'b.json'.
    if (cl.command == "setbios" && cl.file.empty() && words.size() == 2) {
        cl.file = words[1];
    } else if (words.size() > 1) {
        error = "unexpected word '" + words[1] + "' after " + cl.command;
        return false;
    }
    if (cl.command == "exportbios" && cl.file.empty()) {
        error = "exportbios needs the file to write: exportbios -f <file>";
        return false;
    }
    if ((cl.command == "setbios" || cl.command == "checkbios" || cl.command == "discardstaged") && cl.file.empty()) {
        error = cl.command + " needs the settings file: " + cl.command + " -f <settings.json>";
        return false;
    }
    if (cl.command == "getbiosdetails" && cl.attribute.empty()) {
        error = "getbiosdetails needs the attribute: getbiosdetails -A <name>";
        return false;
    }
    // The password may come from -P or from --password-fd, not both.
    if (!cl.password.empty() && cl.passwordFd >= 0) {
        error = "give the BMC password once: -P <password> or --password-fd <n>";
        return false;
    }
    const bool password = !cl.password.empty() || cl.passwordFd >= 0;
    if (cl.command == "getbmckey") {
        // Only the address: the key is learnt before anything is sent.
        if (cl.host.empty() || !cl.user.empty() || password) {
            error = "getbmckey takes the BMC address alone (-H <address>); it sends no credentials";
            return false;
        }
    } else {
        // Either all three of address, user and password are given, or none is; none means the
        // local machine, where Remote() is false.
        const bool any = !cl.host.empty() || !cl.user.empty() || password;
        if (any && (cl.host.empty() || cl.user.empty() || !password)) {
            error = "-H, -U and -P go together: give the BMC address, user and password";
            return false;
        }
    }
    // The trust options need -H, and getbmckey rejects them because it trusts no certificate.
    if ((!cl.caFile.empty() || !cl.pinnedKey.empty()) && (cl.host.empty() || cl.command == "getbmckey")) {
        error = "--bmc-ca and --bmc-pin choose how a BMC's certificate is trusted: give them with -H, -U and -P";
        return false;
    }
    if (!cl.caFile.empty() && !cl.pinnedKey.empty()) {
        error = "give one of --bmc-ca and --bmc-pin";
        return false;
    }
    // The pin's form is judged by IsBmcPin.
    if (!cl.pinnedKey.empty() && !IsBmcPin(cl.pinnedKey)) {
        error = "--bmc-pin needs one pin sha256//<base64 of the key's SHA-256, 44 characters>";
        return false;
    }
    out = cl;
    return true;
}
