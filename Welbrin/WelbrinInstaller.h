#ifndef WELBRIN_INSTALLER_H
#define WELBRIN_INSTALLER_H

// Puts the carried tools where the collection commands find them:
// /tmp/WelbrinBin (the tools, with the top configuration in its etc/procps)
// and /tmp/async-profiler-3.0-linux-x64 (the Java profiler). Each is unpacked
// into a private directory, checked, and renamed into place as a whole, so
// no other user can slip anything into what root then runs. They stay there
// after the run; a later run puts fresh copies in their place.

#include <string>

#include "WelbrinPayload.h"

// False (after an ERROR line saying why) when the tools could not be put in
// place as Welbrin's own; nothing may then be run from those places.
bool InstallCarriedTools(const WelbrinPayload& payload);

// The Java profiler's launcher, at its fixed place.
std::string JavaProfilerPath();

#endif
