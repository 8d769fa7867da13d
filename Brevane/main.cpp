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

#include "Brevane.h"
#include "BrevaneGlobals.h"
#include "BrevaneOptions.h"
#include "ExitStatus.h"
#include "ExtractTools.h"
#include "Logger.h"
#include "PasswordPrompt.h"
#include "PrintableText.h"
#include "ScenarioDir.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

LinuxOperate g_lop("");
FileOperate g_fop;
String g_str;
std::vector<std::string> g_typeVec;
std::string g_type;
std::string g_attr;
std::string g_value;
bool g_BIOSCfgFileFlag = false;
std::string g_BIOSCfgFilePath;
bool g_usePelloraTDirect = false;
std::string g_collectPath;
std::string g_bmcIP;
std::string g_bmcUser;
std::string g_bmcPasswd;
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

// The command line as read first thing in main.
BrevaneOptions g_options;

int InitParams(int argc, char** argv)
{
    (void)argc;
    if (g_options.noArguments) {
        g_type = OBFUSCATED("speccpu");
    } else if (g_options.onlyWords) {
        HelpInfo(argv);
        return 0;
    } else {
        if (g_options.exitOption == 'h') {
            DeleteExtractTools();
            HelpInfo(argv);
            ExitRun(0);
        }
        if (g_options.exitOption == 'v') {
            DeleteExtractTools();
            std::printf("Version: %s  Build Time: %s\n", "rpm", "20241214181333");
            ExitRun(0);
        }
        g_type = g_options.type;
        g_attr = g_options.attr;
        g_value = g_options.value;
        g_BIOSCfgFileFlag = g_options.cfgFlag;
        g_BIOSCfgFilePath = g_options.cfgPath;
        g_usePelloraTDirect = g_options.direct;
        g_collectPath = g_options.collectPath;
        g_bmcIP = g_options.bmcIP;
        g_bmcUser = g_options.bmcUser;
        g_bmcPasswd = g_options.bmcPasswd;
        // --dry-run or --reboot with no action stands for the run with no
        // options: the default scenario.
        const bool action = !g_options.collectPath.empty() || !g_options.value.empty() || g_options.direct ||
                            !g_options.type.empty() || g_options.cfgFlag || g_options.exportFlag ||
                            g_options.pending;
        if (!action && (g_options.dryRun || g_options.reboot)) {
            g_type = OBFUSCATED("speccpu");
        }
    }
    // A directory or a device is no settings file either.
    if (g_BIOSCfgFileFlag && !g_fop.isFile(g_BIOSCfgFilePath)) {
        log.LogShow(ERROR, "%s",
                    (OBFUSCATED("no cfg file at ") + g_BIOSCfgFilePath +
                     OBFUSCATED(" (-F wants a file of Name : Value lines), exit"))
                        .c_str());
        ExitRun(ExitStatus::kRefused);
    }
    if (!g_bmcIP.empty() && !g_bmcUser.empty() && !g_bmcPasswd.empty()) {
        g_bmcInfoFlag = true;
        return 1;
    }
    return 0;
}

namespace {

// The directory for the report files, created when missing, as an absolute
// path with links resolved. Done without a shell: the path is the user's text.
std::string PrepareCollectDir(std::string path)
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(path, error);
    if (!error) {
        std::filesystem::create_directories(dir, error);
    }
    if (!error && !std::filesystem::is_directory(dir, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) {
        dir = std::filesystem::canonical(dir, error);
    }
    if (error) {
        log.LogShow(ERROR, "cannot use %s as the report directory: %s (-c wants a directory path)", path.c_str(),
                    error.message().c_str());
        ExitRun(ExitStatus::kRefused);
    }
    return dir.string();
}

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

}  // namespace

int main(int argc, char** argv, char** envp)
{
    // First of all, before anything is unpacked or run: read the command
    // line, which overwrites the password in argv (see the README for what
    // other users can see until then).
    const char* envPassword = std::getenv(PasswordVariable().c_str());
    g_options = ReadOptions(argc, argv, envPassword);
    if (envPassword != nullptr) {
        unsetenv(PasswordVariable().c_str());
    }
    if (!g_lop.CheckIfQuendarProcessor()) {
        log.LogShow(ERROR, "%s", OBFUSCATED("this processor is not supported by Brevane").c_str());
        return ExitStatus::kRefused;
    }
    g_lop.m_envp = EnvironmentText(envp);
    const std::vector<std::string> commandLine = WordsWithoutPassword(argc, argv, g_options);
    g_typeVec = getTypeList();

    // A command line that is not wholly understood does nothing at all. Its
    // one line says what was wrong; the whole help would bury it.
    if (!g_options.error.empty()) {
        // It may quote the words given, which can come from a script.
        log.LogShow(ERROR, "%s", PrintableText(g_options.error).c_str());
        std::printf("try brevane -h\n");
        std::fflush(stdout);
        return ExitStatus::kRefused;
    }
    std::string passwordError;
    if (g_options.passwordFromStdin && g_options.exitOption == 0 &&
        !ReadBmcPassword(g_options.bmcUser, g_options.bmcIP, kLongestPassword, g_options.bmcPasswd, passwordError)) {
        log.LogShow(ERROR, "%s", passwordError.c_str());
        return ExitStatus::kRefused;
    }

    // The fixed system file decides whether the options are read before the
    // tool is unpacked or after.
    if (g_str.CheckSub(g_fop.ReadFile(g_lop.MachinePath(OBFUSCATED("/proc/sys/kernel/nmi_watchdog"))), "0")) {
        InitParams(argc, argv);
        InitExtractTools();
    } else {
        InitExtractTools();
        InitParams(argc, argv);
    }

    std::vector<std::string> toolOption = {OBFUSCATED("pellora")};
    std::string password;
    int bmcDeadline = 0;
    if (g_bmcInfoFlag) {
        bmcDeadline = g_options.bmcDeadline != 0 ? g_options.bmcDeadline : kDefaultBmcDeadline;
        toolOption.insert(toolOption.end(), {"-H", g_bmcIP, "-U", g_bmcUser});
        password = g_bmcPasswd;
        log.LogShow(INFO, "Setting server BIOS with Corvel ip : %s", g_bmcIP.c_str());
    } else {
        log.LogShow(INFO, "Setting server BIOS with local machine");
    }

    Brevane* brevane = new Brevane(ToolLauncherPath(), toolOption, password, bmcDeadline);
    // A BMC that passed one of the tool's bounds ends the run with a status
    // of its own, whatever the action was.
    auto finalStatus = [brevane](int status) {
        return brevane->BmcLimit().empty() ? status : ExitStatus::kBmcLimit;
    };
    // The settings actions judge values against the listing; without it
    // every attribute would look unsupported.
    auto requireListing = [brevane, &finalStatus]() {
        if (!brevane->ListingError().empty()) {
            log.LogShow(ERROR, "cannot read the BIOS attributes: %s", brevane->ListingError().c_str());
            const int status = finalStatus(ExitStatus::kNoListing);
            delete brevane;
            ExitRun(status);
        }
    };
    int status = ExitStatus::kDone;
    if (!g_collectPath.empty()) {
        g_collectPath = PrepareCollectDir(g_collectPath);
        if (!brevane->GetHardWareInfo(g_collectPath)) {
            status = ExitStatus::kNoReport;
        }
    } else if (g_options.exportFlag) {
        if (!brevane->ExportSettings(std::filesystem::absolute(g_options.exportPath).string())) {
            status = ExitStatus::kNoReport;
        }
    } else if (g_options.pending) {
        if (!brevane->ShowPending()) {
            status = ExitStatus::kNoListing;
        }
    } else if (!g_value.empty()) {
        requireListing();
        brevane->SetOneParam(g_attr, g_value);
    } else if (g_usePelloraTDirect) {
        if (brevane->Pellora(commandLine) != 0) {
            status = ExitStatus::kToolFailed;
        }
    } else if (!g_type.empty()) {
        if (!g_str.CheckSub(g_typeVec, g_type)) {
            const std::string create = ScenarioDir() + "/%s.cfg";
            log.LogShow(ERROR, ("%s is not support, you can create " + create).c_str(), g_type.c_str(),
                        g_type.c_str());
            delete brevane;
            ExitRun(ExitStatus::kRefused);
        }
        requireListing();
        if (brevane->SetTypeParam(ScenarioFile(g_type)) != 0) {
            status = ExitStatus::kRefused;
        }
    } else if (!g_BIOSCfgFilePath.empty()) {
        requireListing();
        if (brevane->SetTypeParam(g_BIOSCfgFilePath) != 0) {
            status = ExitStatus::kRefused;
        }
    }

    const bool applying = g_collectPath.empty() && !g_options.exportFlag && !g_options.pending &&
                          !g_usePelloraTDirect;
    // Before anything is applied (or a dry run shows it): values outside
    // the published ones refuse the request, pending ones need no sending.
    if (applying && status == ExitStatus::kDone && !brevane->CheckQueued(SettingsFilePath())) {
        status = ExitStatus::kRefused;
    }
    if (applying && g_options.dryRun && (status == ExitStatus::kDone || !brevane->m_preview.empty())) {
        // A dry run ends here, before anything is handed over to be applied.
        brevane->ShowPreview();
        if (status == ExitStatus::kDone) {
            status = !brevane->m_unsupported.empty() ? ExitStatus::kCannotApplyAll
                     : brevane->m_hasParamToSet    ? ExitStatus::kWouldChange
                                                   : ExitStatus::kDone;
        }
    } else {
        const bool queued = status == ExitStatus::kDone && brevane->m_hasParamToSet;
        if (queued && !brevane->PelloraSetJsonFile(SettingsFilePath()) && !brevane->ApplyError().empty() &&
            brevane->Applied() == 0) {
            // The tool could not take the settings at all.
            status = ExitStatus::kNotApplied;
        }
        const bool counted = applying && status == ExitStatus::kDone;
        if (counted && brevane->Applied() < brevane->Needed()) {
            brevane->ShowShortfall();
            status = brevane->Applied() == 0 ? ExitStatus::kNoneApplied : ExitStatus::kPartlyApplied;
        }
        // A restart only after settings were applied: never after a
        // failed or partial apply, nor for one that changed nothing.
        if (applying && g_options.reboot) {
            if (status == ExitStatus::kPartlyApplied) {
                log.LogShow(INFO, "Not every setting was applied: no restart requested");
            } else if (status != ExitStatus::kDone) {
                log.LogShow(INFO, "The settings were not applied: no restart requested");
            } else if (!queued) {
                log.LogShow(INFO, "Nothing was changed: no restart requested");
            } else if (!brevane->RequestRestart()) {
                status = ExitStatus::kNoRestart;
            }
        }
    }
    status = finalStatus(status);
    DeleteExtractTools();
    delete brevane;
    return status;
}
