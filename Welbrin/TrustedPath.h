#ifndef WELBRIN_TRUSTED_PATH_H
#define WELBRIN_TRUSTED_PATH_H

// Welbrin runs as root and runs programs from /tmp, a directory every user
// may write to. These checks tell whether what sits at a path is Welbrin's
// own, looking at what was opened (never following a link) rather than at
// the name.

#include <string>

namespace TrustedPath {

// True when every component of the absolute `path`, from "/" down, is
// owned by root or by the user Welbrin runs as, and no other user can
// replace it: a directory on the way may be writable by others only when it
// is sticky (as /tmp is), the last component not at all. A symbolic link
// anywhere on the way is refused. On refusal `reason` names the component
// and what was wrong with it.
bool IsTrusted(const std::string& path, std::string& reason);

// True when `path` is a directory (not a link) owned by the user Welbrin
// runs as and writable by nobody else.
bool IsOwnDirectory(const std::string& path, std::string& reason);

// True when the directory `path` (not a link) and everything below it
// (links themselves aside) is owned by the user Welbrin runs as and
// writable by nobody else.
bool IsOwnTree(const std::string& path, std::string& reason);

}  // namespace TrustedPath

#endif
