#ifndef BREVANE_BREVANEOPTIONS_H
#define BREVANE_BREVANEOPTIONS_H

#include <string>
#include <utility>
#include <vector>

// Brevane's command line, read once, first thing in main, before anything
// is unpacked or run: a command line with an unknown or ambiguous option, a
// missing value or two actions is refused as a whole, so a typo can never
// change where or what is applied, and no action is dropped unseen.
//
// Short options take their value attached or as the next word (-tdatabase,
// -t database). Long options whose short form takes a value take it only
// attached (--type=database); -D's long form --directly takes none (the
// words for the tool travel in the command line), and --collect takes its
// directory either way.
struct BrevaneOptions {
    std::string type;         // -t
    std::string attr;         // -A
    std::string value;        // -V
    bool cfgFlag = false;     // -F was given
    std::string cfgPath;      // -F
    bool direct = false;      // -D: the command line goes to the tool
    std::string collectPath;  // -c
    std::string bmcIP;        // -H
    std::string bmcUser;      // -U
    std::string bmcPasswd;    // -P, or the password variable
    bool passwordFromStdin = false;  // -P -: read it from standard input
    // Long options only. --export, --pending and --textfile-dir are actions
    // of their own;
    // --dry-run and --reboot change how an applying action (-t, -F, -A/-V,
    // or the default scenario) ends.
    bool dryRun = false;        // --dry-run: show what would change, apply nothing
    bool exportFlag = false;    // --export=FILE was given
    std::string exportPath;     // --export
    bool pending = false;       // --pending: what waits for the next restart
    // --textfile-dir=DIR: the BIOS state as metrics for node_exporter, in
    // DIR/quendar_brevane.prom; an action of its own, applying nothing.
    std::string textfileDir;
    bool reboot = false;        // --reboot: restart after a successful apply
    bool rebootLocal = false;   // --reboot=local: this machine, locally
    // --bmc-deadline=SECONDS: how long the whole run may spend on the BMC
    // (0: kDefaultBmcDeadline); only with -H.
    int bmcDeadline = 0;
    // What an apply does with settings staged for the next restart that it
    // does not ask for: without either it is refused.
    bool withStaged = false;     // --with-staged: apply on top of them
    bool discardStaged = false;  // --discard-staged: set them back first
    // How the BMC's certificate is trusted in this run (only with -H):
    // a CA bundle or the one public key; neither: the pins file, else
    // what the carried tool trusts.
    std::string bmcCaFile;       // --bmc-ca=FILE
    std::string bmcPin;          // --bmc-pin=sha256//BASE64
    bool bmcKey = false;         // --bmc-key: show the key the BMC presents
    char exitOption = 0;      // 'h' or 'v', whichever came first
    bool noArguments = false; // the program name alone: the default scenario
    bool onlyWords = false;   // arguments but no option at all
    // argv indices of the words that carried the password (-P and its
    // value); they never reach the tool with the rest of the command line.
    std::vector<int> passwordWords;
    // argv index of the --bmc-deadline word (-1: none): Brevane's own, it
    // reaches the tool as the tool's --deadline instead.
    int deadlineWord = -1;
    // argv indices of the --bmc-ca and --bmc-pin words: they reach the tool
    // in its own form, with every call.
    std::vector<int> trustWords;
    std::string error;        // why the command line is refused; empty when accepted
};

// The run's one options value: main reads the command line into it once,
// the actions take it from main, and the entry code's named option globals
// refer into it.
BrevaneOptions& RunOptions();

// The actions of which a run takes one, as the help and the refusal name
// them: "-c, --export, ... or -F".
std::string ActionsText();
// The long options as the help lists them: each form and what it does.
std::vector<std::pair<std::string, std::string>> LongOptionHelp();

// The environment variable that may hold the BMC password; it counts as a
// given -P.
std::string PasswordVariable();
// How long a run may spend on the BMC without --bmc-deadline, and the
// longest deadline accepted, in seconds.
constexpr int kDefaultBmcDeadline = 600;
constexpr int kLongestBmcDeadline = 24 * 3600;

// The longest BMC password accepted.
constexpr size_t kLongestPassword = 4096;

// Reads the command line. Every password given with -P is overwritten in
// argv itself, so /proc/<pid>/cmdline stops showing it; envPassword is the
// password variable's value (null when unset).
BrevaneOptions ReadOptions(int argc, char** argv, const char* envPassword);

// The words of argv without the ones that carried the password, the
// --bmc-deadline word and the --bmc-ca and --bmc-pin words.
std::vector<std::string> WordsWithoutPassword(int argc, char** argv, const BrevaneOptions& options);

#endif
