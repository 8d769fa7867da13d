// pellora: BIOS settings and hardware reports of a server, in-band through
// the kernel's firmware-attributes class or out of band through the BMC's
// Redfish service.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "AnswerLines.h"
#include "CommandLine.h"
#include "LocalBackend.h"
#include "PasswordFd.h"
#include "PelloraRun.h"
#include "PrintableText.h"
#include "RedfishBackend.h"
#include "ToolTree.h"

namespace {

// A BMC password given with -P stands on our command line; blank it in place
// once copied, so /proc/<pid>/cmdline stops showing it to other users for
// the rest of the run. Brevane hands it over with --password-fd instead.
void HidePassword(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-P") {
            std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
        }
        if (option == "-P" || option == "-H" || option == "-U" || option == "-A" || option == "-f" ||
            option == "--deadline" || option == "--password-fd" || option == "--bmc-ca" || option == "--bmc-pin") {
            ++i;  // the option's value, whatever it looks like
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ToolSettings settings = ToolTree::Apply();
    std::vector<std::string> args(argv, argv + argc);
    HidePassword(argc, argv);
    CommandLine cl;
    std::string error;
    if (!CommandLine::Parse(args, cl, error)) {
        std::fprintf(stdout, "%s%s\n", kFailureLine, PrintableText(error).c_str());
        return 2;
    }
    // The deadline counts from the start of the run.
    const BmcLimits limits = BmcLimits::StartingNow(cl.deadlineSeconds);
    if (cl.passwordFd >= 0 && !ReadPasswordFd(cl.passwordFd, cl.password, error)) {
        std::fprintf(stdout, "%s%s\n", kFailureLine, PrintableText(error).c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(CommandLine::Usage().c_str(), stdout);
        return 0;
    }
    // Trust chosen for this run replaces what the tree or the environment
    // configures, whichever of the two it is.
    if (!cl.caFile.empty() || !cl.pinnedKey.empty()) {
        settings.caFile = cl.caFile;
        settings.pinnedKey = cl.pinnedKey;
    }
    std::unique_ptr<Backend> backend;
    if (cl.Remote()) {
        backend.reset(
            new RedfishBackend({cl.host, cl.user, cl.password, settings.caFile, settings.pinnedKey, limits}));
    } else {
        backend.reset(new LocalBackend());
    }
    std::string out;
    int status = PelloraRun::Execute(cl, *backend, out);
    std::string why;
    const LimitBreach breach = backend->Breach(why);
    if (breach != LimitBreach::kNone) {
        // Whatever the sub-command made of a BMC that passed a bound is
        // not trustworthy; the one line says what happened.
        out = kFailureLine + PrintableText(why) + "\n";
        status = BreachStatus(breach);
    }
    // The BMC's names and values go out as they are to a program or a
    // file (Brevane keeps them byte for byte in its reports), and shown
    // printable on a terminal, where they could otherwise act.
    if (isatty(STDOUT_FILENO) == 1) {
        out = PrintableLines(out);
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    return status;
}
