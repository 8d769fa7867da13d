/*
 * Decides whether a link a BMC returned may be requested with the user's credentials, and turns it
 * into a path on that BMC. An absolute path is accepted as it stands; anything else must be an
 * https URL whose authority gives the same Origin as the BMC's address.
 */
#include "RedfishLink.h"

namespace {

// Only ASCII A to Z are lowered, so hosts compare without regard to ASCII case.
std::string Lower(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Spaces and control bytes have no place in a link; curl would refuse or
// cut the URL where they stand.
bool PlainText(const std::string& text)
{
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// An absolute path of the BMC: one slash, never two (that starts another
// host), and no backslash, which some URL parsers read as a slash.
bool AbsolutePath(const std::string& text)
{
    return !text.empty() && text[0] == '/' && (text.size() == 1 || text[1] != '/') &&
           text.find('\\') == std::string::npos;
}

}  // namespace

std::string RedfishLink::Origin(const std::string& address)
{
    std::string host = address;
    std::string port = "443";
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':') {
            port = host.substr(close + 2);
            host = host.substr(0, close + 1);
        }
    } else {
        // With exactly one colon the text is host:port; with more it is a bare IPv6 address, which
        // gets brackets so that '::1' and '[::1]' both give '[::1]:443'.
        const size_t first = host.find(':');
        if (first != std::string::npos && first == host.rfind(':')) {
            port = host.substr(first + 1);
            host = host.substr(0, first);
        } else if (first != std::string::npos) {
            host = "[" + host + "]";  // a bare IPv6 address
        }
    }
    // Leading zeros name the same port.
    const size_t digits = port.find_first_not_of('0');
    port = digits == std::string::npos ? "0" : port.substr(digits);
    return Lower(host) + ":" + port;
}

bool RedfishLink::PathOnBmc(const std::string& bmc, const std::string& link, std::string& path, std::string& why)
{
    const std::string origin = "https://" + Origin(bmc);
    auto refuse = [&](const std::string& reason) {
        why = "refusing the BMC's link '" + link + "': " + reason + " (only links on " + origin + " are followed)";
        return false;
    };
    if (!PlainText(link)) {
        return refuse("it holds spaces or control characters");
    }
    if (AbsolutePath(link)) {
        path = link;
        return true;
    }
    const size_t scheme = link.find("://");
    if (scheme == std::string::npos || link.find_first_of("/?#") < scheme) {
        return refuse("it is neither a path on the BMC nor a URL");
    }
    if (Lower(link.substr(0, scheme)) != "https") {
        return refuse("it does not use https");
    }
    const size_t start = scheme + 3;
    const size_t end = link.find_first_of("/?#", start);
    const std::string authority = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos) {
        return refuse("it names a user");
    }
    if (authority.empty() || Origin(authority) != Origin(bmc)) {
        return refuse("it leads to another server");
    }
    std::string rest = end == std::string::npos ? "/" : link.substr(end);
    if (rest[0] != '/') {
        rest = "/" + rest;
    }
    if (!AbsolutePath(rest)) {
        return refuse("its path starts another server");
    }
    path = rest;
    return true;
}
