#ifndef PELLORA_BIOSEXPORT_H
#define PELLORA_BIOSEXPORT_H

// The current BIOS attributes as a scenario file that Brevane's -F reads
// back: "name : value" lines under a header of comments saying where and
// when they were taken. A value the format cannot carry exactly is left
// out and named in the header, so applying the file never sets a value
// other than the one read.

#include <string>
#include <vector>

#include "Backend.h"

class BiosExport {
public:
    // The file's text; `left` receives the names left out.
    static std::string Text(const BiosIdentity& who, const std::string& date, const std::vector<Setting>& attrs,
                            std::vector<std::string>& left);
    // Empty when name and value survive being written and read back;
    // otherwise why not.
    static std::string WhyNotCarried(const std::string& name, const std::string& value);
    // Writes the text whole or not at all: a new private file beside
    // `path` (O_EXCL, never through a link), every write checked and
    // flushed, then renamed onto `path`.
    static bool Write(const std::string& path, const std::string& text, std::string& error);
};

#endif
