#include "WelbrinInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CarriedArchive.h"
#include "FileOperate.h"
#include "FixedPlace.h"
#include "LinuxOperate.h"
#include "Logger.h"
#include "TrustedPath.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

// One carried bundle: the archive's top directory and where it goes.
struct Bundle {
    std::string top;    // the archive's top directory, e.g. WelbrinBin
    std::string fixed;  // its place in /tmp
};

bool Refuse(const std::string& what)
{
    log.LogShow(ERROR, "%s", (OBFUSCATED("cannot install the carried tools: ") + what).c_str());
    return false;
}

// The archives are written and unpacked in a directory only root can enter,
// so nothing of a fixed name in /tmp is ever opened for writing or unpacked
// into.
std::string PrivateDirectory()
{
    const std::string pattern = OBFUSCATED("/tmp/welbrin_install_XXXXXX");
    std::string dir = pattern;
    if (!CarriedUnpack::MakePrivateDirectory(dir)) {
        Refuse(OBFUSCATED("no private directory like ") + pattern);
        return "";
    }
    return dir;
}

// Unpacks one carried archive into the private directory; true when what
// tar made of the bundle is Welbrin's own all the way down.
bool UnpackBundle(const std::string& work, const Bundle& bundle, const CarriedArchive& archive, std::string& reason)
{
    const std::string staged = work + "/" + bundle.top;
    return CarriedUnpack::Unpack(work, archive,
                                 [&staged](std::string& why) { return TrustedPath::IsOwnTree(staged, why); }, reason);
}

// Opens what tar made in the private directory to every user (a JVM of
// another user loads the profiler's library from there), then renames it
// into place.
bool PlaceBundle(const std::string& work, const Bundle& bundle)
{
    const std::string staged = work + "/" + bundle.top;
    std::string reason;
    if (::chmod(staged.c_str(), 0755) != 0) {
        return Refuse(staged + OBFUSCATED(": cannot set mode 0755"));
    }
    if (!FixedPlace::Place(staged, bundle.fixed, work, reason)) {
        return Refuse(reason);
    }
    return true;
}

}  // namespace

// The fixed names stay because the carried sar has /tmp/WelbrinBin compiled
// in and a JVM of another user must find the profiler. They are safe as root:
// each is filled in a private mkdtemp directory, moved to the name by rename,
// and trusted only after the whole path is checked by descriptor (root's,
// not writable by others); the profiler is run only by this exact path.
std::string JavaProfilerPath()
{
    return OBFUSCATED("/tmp/async-profiler-3.0-linux-x64/bin/asprof");
}

bool InstallCarriedTools(const WelbrinPayload& payload)
{
    FileOperate files;
    // Every written file takes this file's owner, mode (rwxr-xr-x) and times.
    const std::string templateFile = OBFUSCATED("/usr/bin/env");
    // Fixed names, placed race-free (see above): never unpacked into directly.
    const Bundle tools{OBFUSCATED("WelbrinBin"), OBFUSCATED("/tmp/WelbrinBin")};
    const Bundle java{OBFUSCATED("async-profiler-3.0-linux-x64"), OBFUSCATED("/tmp/async-profiler-3.0-linux-x64")};
    const std::string work = PrivateDirectory();
    if (work.empty()) {
        return false;
    }

    std::string reason;
    bool placed = UnpackBundle(work, tools,
                               {payload.toolArchive.data, payload.toolArchive.length,
                                OBFUSCATED("WelbrinBin.tar.gz"), templateFile},
                               reason);
    if (placed) {
        // The carried top reads its settings from the bundle's own
        // configuration directory, never from the administrator's ~/.toprc
        // or ~/.config.
        const std::string topDir = work + "/" + tools.top + OBFUSCATED("/etc/procps");
        ::mkdir((work + "/" + tools.top + OBFUSCATED("/etc")).c_str(), 0755);
        ::mkdir(topDir.c_str(), 0755);
        files.WriteBlock(topDir + "/toprc", payload.topConfig.data, payload.topConfig.length, templateFile);
        placed = UnpackBundle(work, java,
                              {payload.javaArchive.data, payload.javaArchive.length,
                               OBFUSCATED("async-profiler.tar.gz"), templateFile},
                              reason);
    }
    if (!placed) {
        Refuse(reason);
    }
    placed = placed && PlaceBundle(work, tools) && PlaceBundle(work, java);
    // The private directory also holds whatever stood at the fixed places.
    if (!FixedPlace::RemoveTree(work)) {
        log.LogShow(WARN, "%s", (OBFUSCATED("could not remove all of ") + work).c_str());
    }
    if (!placed) {
        return false;
    }
    // The places the commands run from, once more from "/" down.
    for (const std::string& path : {tools.fixed + OBFUSCATED("/bin"), JavaProfilerPath()}) {
        if (!TrustedPath::IsTrusted(path, reason)) {
            return Refuse(reason);
        }
    }
    return true;
}
