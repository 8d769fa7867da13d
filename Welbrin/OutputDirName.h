#ifndef WELBRIN_OUTPUT_DIR_NAME_H
#define WELBRIN_OUTPUT_DIR_NAME_H

// The output directory's name tells the directories of many servers and runs
// apart: welbrin_<host>_<yyyymmdd>_<hhmmss>_<keyword>.

#include <ctime>
#include <string>

namespace OutputDirName {

// "<host>_<local date>_<local time>_": the host name keeps only the
// characters that need no quoting anywhere (letters, digits, '.', '_', '-').
std::string Prefix(const std::string& hostName, time_t when);

// The same for this machine's node name, now.
std::string PrefixNow();

}  // namespace OutputDirName

#endif
