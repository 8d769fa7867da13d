#ifndef WELBRIN_FIXED_PLACE_H
#define WELBRIN_FIXED_PLACE_H

// Putting a directory that Welbrin prepared privately at a fixed, publicly
// known name in /tmp, where another user may have put something first or
// may put something while Welbrin works.

#include <string>

namespace FixedPlace {

// Moves the directory `staged` to `fixed` in one rename. Whatever stands at
// `fixed` (an older install, someone else's directory, a link, a file) is
// swapped out (or moved aside) into `asideDir` without following it, never
// written into; a name recreated in between makes the rename fail and be
// tried again. True only when `fixed` ends up being exactly the directory
// that was staged (checked on the opened directory), owned by the user
// Welbrin runs as and writable by nobody else. `asideDir` must be a private
// directory on the file system of `fixed`; the caller removes it.
bool Place(const std::string& staged, const std::string& fixed, const std::string& asideDir, std::string& reason);

// Removes the tree at `path` (a directory or anything else) without following
// any link in it, also when someone still holding a descriptor inside it
// changes it meanwhile. True when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace FixedPlace

#endif
