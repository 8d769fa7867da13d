// Brevane: reads hardware and BIOS information and applies BIOS settings on
// a Quendar server, locally or through its Corvel BMC, by running the
// Pellora tool that it carries inside itself.

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BmcTrust.h"
#include "Brevane.h"
#include "BrevaneActions.h"
#include "BrevaneGlobals.h"
#include "BrevaneOptions.h"
#include "ExitStatus.h"
#include "ExtractTools.h"
#include "Logger.h"
#include "PasswordPrompt.h"
#include "PrintableText.h"
#include "PrometheusTextfile.h"
#include "ScenarioDir.h"
#include "obfuscator.h"

// The utility objects and the run's state that the entry code, the help
// and the tool extraction share. The option values are references into
// the one options value that main reads (RunOptions): nothing is copied.
LinuxOperate g_lop("");
FileOperate g_fop;
String g_str;
std::vector<std::string> g_typeVec;
std::string& g_type = RunOptions().type;
std::string& g_attr = RunOptions().attr;
std::string& g_value = RunOptions().value;
bool& g_BIOSCfgFileFlag = RunOptions().cfgFlag;
std::string& g_BIOSCfgFilePath = RunOptions().cfgPath;
bool& g_usePelloraTDirect = RunOptions().direct;
std::string& g_collectPath = RunOptions().collectPath;
std::string& g_bmcIP = RunOptions().bmcIP;
std::string& g_bmcUser = RunOptions().bmcUser;
std::string& g_bmcPasswd = RunOptions().bmcPasswd;
bool g_bmcInfoFlag = false;
std::string g_bmcHelpStr;

std::vector<std::string> getTypeList()
{
    // Only *.cfg files are scenarios: -t <name> reads <name>.cfg, so any other
    // file (a README, an editor's backup) must not be offered as one.
    std::vector<std::string> types;
    for (const auto& path : g_lop.GetDirFullFiles(ScenarioDir(), {}, false, 0)) {
        const std::string name = ScenarioNameOf(path);
        if (!name.empty()) {
            types.push_back(name);
        }
    }
    return types;
}

void HelpInfo(char** argv)
{
    const std::string prog = argv[0];
    const std::string dir = ScenarioDir();
    std::printf("\n");
    std::printf("  Usage: %s [OPTIONS...] \n", prog.c_str());
    std::printf("          -t <type>                (optional)      default: speccpu\n");
    std::printf("               1) set bios by using scenario, see %s/xx.cfg\n", dir.c_str());
    std::printf("               2) support list: %s\n", g_str.transferVectoStr(g_typeVec).c_str());
    std::printf("          -A <BIOS ATTRIBUTE NAME>       (optional)  \n");
    std::printf("          -V <BIOS ATTRIBUTE VALUE>      (optional)  \n");
    std::printf("          -F <BIOS cfg file>             (optional)  \n");
    std::printf("               The file contains the attributes to be configured\n");
    std::printf("               The template cfg file: %s/common.cfg\n", dir.c_str());
    std::printf("          -D  means use pellora directly   (optional)  \n");
    if (g_bmcInfoFlag) {
        std::printf("          -H  <BMC IPV4 addresss>        (optional)  \n");
        std::printf("          -U  <BMC User>                 (optional)  \n");
        std::printf("          -P  <BMC Password>             (optional)  \n");
    }
    std::printf("          -c <save hardware info dir path>         (optional)  \n");
    std::printf("          -h <bios help info>            (optional)  \n");
    std::printf("          -v <show tool version>         (optional)  \n\n");
    const char* bmc = g_bmcHelpStr.c_str();
    std::printf("  Example1 (set parameters) : %s%s -t database\n", prog.c_str(), bmc);
    std::printf("  Example2 (set parameters) : %s%s -A CustomPowerPolicy -V Performance\n", prog.c_str(), bmc);
    std::printf("  Example3 (get bios info ) : %s%s -D getbios\n", prog.c_str(), bmc);
    std::printf("  Example4 (get bios one param details) : %s%s -D getbiosdetails -A CustomPowerPolicy\n\n",
                prog.c_str(), bmc);
    if (!g_bmcInfoFlag) {
        std::printf("\n  Tips: support -H  <BMC IPV4 addresss> -U  <BMC User> -P  <BMC Password> by using BMC ipv4 is \n\n");
    }
    std::printf("  Long options:\n");
    for (const auto& line : LongOptionHelp()) {
        std::printf("          %-24s %s\n", line.first.c_str(), line.second.c_str());
    }
    std::printf("\n  One action per run: %s.\n\n", ActionsText().c_str());
    std::fflush(stdout);
}

namespace {

// The scenario of a run that names no action.
std::string DefaultScenario()
{
    return OBFUSCATED("speccpu");
}

}  // namespace

// The option step: the options completed and checked for the run (the
// default scenario, the help and the version, the settings file, the BMC
// mode, which sets g_bmcInfoFlag). The status the run ends with at once
// (after -h, -v or a settings file that is not there), or -1 when it goes
// on: main alone decides how a run ends, removing the unpacked tool first.
int InitParams(char** argv)
{
    const BrevaneOptions& options = RunOptions();
    Logger log;
    if (options.noArguments) {
        g_type = DefaultScenario();
    } else if (options.onlyWords) {
        HelpInfo(argv);
        return -1;
    } else {
        if (options.exitOption == 'h') {
            DeleteExtractTools();
            HelpInfo(argv);
            return ExitStatus::kDone;
        }
        if (options.exitOption == 'v') {
            DeleteExtractTools();
            std::printf("Version: %s  Build Time: %s\n", "rpm", "20241214181333");
            return ExitStatus::kDone;
        }
        // --dry-run or --reboot with no action stands for the run with no
        // options: the default scenario.
        const bool action = ChooseAction(options).askedBy != nullptr;
        if (!action && (options.dryRun || options.reboot)) {
            g_type = DefaultScenario();
        }
    }
    // A directory or a device is no settings file either.
    if (g_BIOSCfgFileFlag && !g_fop.isFile(g_BIOSCfgFilePath)) {
        log.LogShow(ERROR, "%s",
                    (OBFUSCATED("no cfg file at ") + g_BIOSCfgFilePath +
                     OBFUSCATED(" (-F wants a file of Name : Value lines), exit"))
                        .c_str());
        return ExitStatus::kRefused;
    }
    // Nor is a directory whose metrics others could change: said before
    // the BIOS or the BMC is asked anything.
    std::string textfileRefusal;
    if (!options.textfileDir.empty() && !CheckTextfileDir(options.textfileDir, textfileRefusal)) {
        log.LogShow(ERROR, "%s", textfileRefusal.c_str());
        return ExitStatus::kRefused;
    }
    g_bmcInfoFlag = !g_bmcIP.empty() && !g_bmcUser.empty() && !g_bmcPasswd.empty();
    return -1;
}

namespace {

// The environment as one text, without the password variable: programs
// started with it must not inherit the password.
std::string EnvironmentText(char** words)
{
    const std::string hidden = PasswordVariable() + "=";
    std::string text;
    for (char** word = words; word != nullptr && *word != nullptr; ++word) {
        if (std::strncmp(*word, hidden.c_str(), hidden.size()) != 0) {
            text += " ";
            text += *word;
        }
    }
    return text;
}

// Reads the command line, first of all, before anything is unpacked or
// run: it overwrites the password in argv (see the README for what other
// users can see until then), and the password variable leaves the
// environment.
BrevaneOptions ReadCommandLine(int argc, char** argv)
{
    const char* envPassword = std::getenv(PasswordVariable().c_str());
    BrevaneOptions options = ReadOptions(argc, argv, envPassword);
    if (envPassword != nullptr) {
        unsetenv(PasswordVariable().c_str());
    }
    return options;
}

// The checks before any work: the processor, a command line not wholly
// understood, the password asked for on standard input, the carried tool
// unpacked and the options completed (in the order the fixed system file
// says). The status the run ends with at once, or -1 when it goes on.
int CheckRun(char** argv, char** envp)
{
    Logger log;
    BrevaneOptions& options = RunOptions();
    if (!g_lop.CheckIfQuendarProcessor()) {
        log.LogShow(ERROR, "%s", OBFUSCATED("this processor is not supported by Brevane").c_str());
        return ExitStatus::kRefused;
    }
    g_lop.m_envp = EnvironmentText(envp);
    g_typeVec = getTypeList();

    // A command line that is not wholly understood does nothing at all. Its
    // one line says what was wrong; the whole help would bury it.
    if (!options.error.empty()) {
        // It may quote the words given, which can come from a script.
        log.LogShow(ERROR, "%s", PrintableText(options.error).c_str());
        std::printf("try brevane -h\n");
        std::fflush(stdout);
        return ExitStatus::kRefused;
    }
    std::string passwordError;
    if (options.passwordFromStdin && options.exitOption == 0 &&
        !ReadBmcPassword(options.bmcUser, options.bmcIP, kLongestPassword, options.bmcPasswd, passwordError)) {
        log.LogShow(ERROR, "%s", passwordError.c_str());
        return ExitStatus::kRefused;
    }

    // The fixed system file decides whether the options are read before the
    // tool is unpacked or after.
    const bool paramsFirst =
        g_str.CheckSub(g_fop.ReadFile(g_lop.MachinePath(OBFUSCATED("/proc/sys/kernel/nmi_watchdog"))), "0");
    int ending = paramsFirst ? InitParams(argv) : -1;
    if (ending < 0 && !InitExtractTools()) {
        ending = ExitStatus::kRefused;
    }
    if (ending < 0 && !paramsFirst) {
        ending = InitParams(argv);
    }
    return ending;
}

// How the tool reaches the BIOS: the BMC's address and user, the run's
// deadline there and how its certificate is trusted, or nothing for this
// machine. Says which it is. (The password stays in the options: the
// Brevane object takes it from there.)
struct Connection {
    std::vector<std::string> toolOptions;
    int bmcDeadline = 0;
    std::vector<std::string> trustWords;
};

// False, after the ERROR line, when a file that decides the BMC's trust is
// refused.
bool ConnectionOf(const BrevaneOptions& options, Connection& connection)
{
    Logger log;
    connection = Connection{{OBFUSCATED("pellora")}, 0, {}};
    if (options.bmcKey) {
        // The address alone: nothing but the TLS handshake reaches the BMC.
        connection.toolOptions.insert(connection.toolOptions.end(), {"-H", g_bmcIP});
        connection.bmcDeadline = options.bmcDeadline != 0 ? options.bmcDeadline : kDefaultBmcDeadline;
        log.LogShow(INFO, "Asking the BMC at %s for the public key it presents", PrintableText(g_bmcIP).c_str());
        return true;
    }
    if (g_bmcInfoFlag) {
        BmcTrust trust;
        std::string why;
        if (!ChooseBmcTrust(options, BmcPinsFile(), BmcCaCopyPath(), trust, why)) {
            log.LogShow(ERROR, "%s", PrintableText(why).c_str());
            return false;
        }
        connection.trustWords = trust.toolWords;
        if (!trust.shown.empty()) {
            log.LogShow(INFO, "Trusting the BMC only if %s", PrintableText(trust.shown).c_str());
        }
        connection.toolOptions.insert(connection.toolOptions.end(), {"-H", g_bmcIP, "-U", g_bmcUser});
        connection.bmcDeadline = options.bmcDeadline != 0 ? options.bmcDeadline : kDefaultBmcDeadline;
        log.LogShow(INFO, "Setting server BIOS with Corvel ip : %s", g_bmcIP.c_str());
    } else {
        log.LogShow(INFO, "Setting server BIOS with local machine");
    }
    return true;
}

// The exit status of an action's outcome. A BMC that passed one of the
// tool's bounds ends the run with a status of its own, whatever the action
// was, unless the request was refused before any work.
int StatusOf(const ActionOutcome& outcome, const Brevane& brevane)
{
    const bool bmcLimit = !outcome.refusedBeforeWork && !brevane.BmcLimit().empty();
    return bmcLimit ? ExitStatus::kBmcLimit : outcome.status;
}

}  // namespace

// Parses the command line, checks the run, runs its one action and turns
// the outcome into the exit status; the unpacked tool is removed on every
// way out.
int main(int argc, char** argv, char** envp)
{
    BrevaneOptions& options = RunOptions();
    options = ReadCommandLine(argc, argv);
    const std::vector<std::string> commandLine = WordsWithoutPassword(argc, argv, options);
    const int ending = CheckRun(argv, envp);
    if (ending >= 0) {
        DeleteExtractTools();
        return ending;
    }
    Connection connection;
    if (!ConnectionOf(options, connection)) {
        DeleteExtractTools();
        return ExitStatus::kRefused;
    }
    const BrevaneAction& action = ChooseAction(options);
    Brevane brevane(ToolLauncherPath(), connection.toolOptions,
                    g_bmcInfoFlag && !options.bmcKey ? g_bmcPasswd : std::string(), connection.bmcDeadline,
                    connection.trustWords, action.readsBios);
    const ActionContext context{g_typeVec, commandLine, SettingsFilePath()};
    const ActionOutcome outcome = RunAction(action, brevane, options, context);
    const int status = StatusOf(outcome, brevane);
    DeleteExtractTools();
    return status;
}
