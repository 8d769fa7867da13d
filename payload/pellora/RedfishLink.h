#ifndef PELLORA_REDFISHLINK_H
#define PELLORA_REDFISHLINK_H

// The links a BMC hands out (@odata.id, Location) are followed only on the
// BMC's own origin: the same scheme (https), host and port the user named
// with -H. The credentials go along with every request, so a link to any
// other place ("@host:port/...", "//host/...", "https://other/...") must
// never be requested.

#include <string>

class RedfishLink {
public:
    // bmc: the address given with -H ("host", "host:port", "[v6]:port" or a
    // bare IPv6 address). On success `path` is the absolute path (with any
    // query) to request on the BMC; otherwise `why` says where the link
    // leads and it must not be followed.
    static bool PathOnBmc(const std::string& bmc, const std::string& link, std::string& path, std::string& why);

    // "host:port" of an address as compared: host lowered, IPv6 in
    // brackets, the HTTPS port 443 when none is given.
    static std::string Origin(const std::string& address);
};

#endif
