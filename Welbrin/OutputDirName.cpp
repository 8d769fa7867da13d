/*
 * Builds the output directory name's prefix: the host name filtered to letters, digits, '.', '_'
 * and '-', then the given time formatted to whole seconds, each followed by '_'.
 */
#include "OutputDirName.h"

#include <sys/utsname.h>

#include "Time.h"
#include "obfuscator.h"

namespace OutputDirName {

std::string Prefix(const std::string& hostName, time_t when)
{
    std::string host;
    for (char c : hostName) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            host += c;
        }
    }
    return host + "_" + Time().FormatNsTimeStr(OBFUSCATED("%Y%m%d_%H%M%S"), {when, 0}) + "_";
}

std::string PrefixNow()
{
    struct utsname names {};
    // When uname fails the host is empty, so the prefix then begins with '_'.
    const std::string node = ::uname(&names) == 0 ? names.nodename : "";
    return Prefix(node, std::time(nullptr));
}

}  // namespace OutputDirName
