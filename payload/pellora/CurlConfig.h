#ifndef PELLORA_CURLCONFIG_H
#define PELLORA_CURLCONFIG_H

// The configuration text handed to curl on its standard input (curl -K -):
// every request detail, the credentials included, travels there and never
// on curl's command line.

#include <cstddef>
#include <string>

#include "BmcLimits.h"

struct HttpRequest {
    std::string method;   // "GET" or "PATCH"
    std::string url;
    std::string body;     // JSON text for PATCH
    std::string user;
    std::string password;
    std::string caFile;   // trust this CA bundle instead of the system's
    std::string pinnedKey;  // "sha256//..." : trust exactly this public key
    // Bounds of this request: its whole time, the answer's size, and the
    // speed below which it is abandoned.
    int maxSeconds = BmcLimits::kRequestSeconds;
    size_t maxAnswerBytes = BmcLimits::kMaxAnswerBytes;
    int lowSpeedBytes = BmcLimits::kLowSpeedBytes;
    int lowSpeedSeconds = BmcLimits::kLowSpeedSeconds;
};

class CurlConfig {
public:
    // A value as a double-quoted curl config string.
    static std::string Quote(const std::string& value);
    // The whole config; the answer ends with two lines: the URL a redirect
    // pointed to (empty when none) and the HTTP status.
    static std::string Build(const HttpRequest& request);
    // The config that learns the public key a server at `url` presents and
    // sends nothing else: no credentials, no request. curl pins a key no
    // server has, so it ends the connection right after the handshake,
    // having shown the presented key's pin among its verbose lines
    // ("public key hash: sha256//...") on standard error.
    static std::string KeyProbe(const std::string& url, int maxSeconds);
    // A pin no key has: 32 zero bytes.
    static const char* const kNobodysPin;
};

#endif
