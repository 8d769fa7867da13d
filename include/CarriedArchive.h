#ifndef QUENDAR_CARRIED_ARCHIVE_H
#define QUENDAR_CARRIED_ARCHIVE_H

// The tools a program carries inside itself (Welbrin's collection tools and
// Java profiler, Brevane's BIOS tool) travel as compressed tar archives.
// They are unpacked as root, so always in a directory only the running user
// can enter (made with mkdtemp), by tar started with an argument vector and
// a fixed search path (never through a shell), with --no-same-owner so that
// what is made belongs to the running user; each tool then checks what was
// made before it trusts it, and decides itself where the tree ends up.

#include <functional>
#include <string>

struct CarriedArchive {
    const unsigned char* bytes;
    unsigned long length;
    // The archive's file in the private directory, e.g. tools.tar.xz.
    std::string fileName;
    // The written file takes this file's owner, mode and times.
    std::string templateFile;
};

// A tool's demand on what was unpacked: true when it may be used, otherwise
// false with `reason` in the tool's own words.
using UnpackedCheck = std::function<bool(std::string& reason)>;

namespace CarriedUnpack {

// Makes a new directory of mode 0700 from the mkdtemp pattern in `path`
// (ending in XXXXXX) and leaves its name there; false with errno set when
// none could be made (`path` then holds what mkdtemp left of the pattern).
bool MakePrivateDirectory(std::string& path);

// Writes `archive` into the private directory `dir` and unpacks it there
// (xz or gzip, told by the archive's first bytes), then asks `check`. What
// goes wrong on the way (a failed write, tar missing or failing) is reported
// as it happens and left for the check to judge, since only what was made
// counts. The result is the check's, with its reason.
bool Unpack(const std::string& dir, const CarriedArchive& archive, const UnpackedCheck& check, std::string& reason);

// The tar option that unpacks an archive beginning with these bytes: -xJf
// for xz, -xzf for gzip, -xf (tar's own guess) for anything else.
std::string TarExtractOption(const unsigned char* bytes, unsigned long length);

}  // namespace CarriedUnpack

#endif
