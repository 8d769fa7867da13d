#ifndef FLEET_RESULT_FILES_H
#define FLEET_RESULT_FILES_H

// Reading a playbook's results directory on the control node. Everything in
// it came from the hosts (archives unpacked, exports fetched), and the
// report is often made as root: a file is opened without following a link,
// must be a regular file and is read only up to a cap; a directory is walked
// without following links, to a bounded depth and number of entries.

#include <cstdint>
#include <string>
#include <vector>

// Reads `path` (its last component not followed when a link) into `text`,
// at most `cap` bytes; false with one line in `error` saying why not.
bool ReadResultFile(const std::string& path, uint64_t cap, std::string& text, std::string& error);

// The entries of `dir` that are directories (not links), sorted by name;
// at most `limit` of them.
std::vector<std::string> SubDirectories(const std::string& dir, size_t limit);

// The directories under `root` (itself included, `depth` levels down, links
// never followed) that hold a regular file named `name`, sorted by path.
std::vector<std::string> DirectoriesHolding(const std::string& root, const std::string& name, int depth);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsLink(const std::string& path);

#endif
