#include "CurlConfig.h"

const char* const CurlConfig::kNobodysPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

std::string CurlConfig::Quote(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string CurlConfig::Build(const HttpRequest& r)
{
    std::string c;
    auto option = [&c](const std::string& name, const std::string& value) {
        c += name + " = " + Quote(value) + "\n";
    };
    option("url", r.url);
    option("request", r.method);
    option("user", r.user + ":" + r.password);
    // Only HTTPS, no redirects followed (they would carry the credentials
    // elsewhere; the caller sees where one pointed), and no proxy from
    // anybody's environment.
    option("proto", "=https");
    option("noproxy", "*");
    option("header", "Accept: application/json");
    option("header", "OData-Version: 4.0");
    option("user-agent", "pellora");
    option("connect-timeout", "20");
    option("max-time", std::to_string(r.maxSeconds));
    // curl refuses an answer that announces a larger size before reading
    // it; one that does not announce it is cut by our own reading.
    option("max-filesize", std::to_string(r.maxAnswerBytes));
    option("speed-limit", std::to_string(r.lowSpeedBytes));
    option("speed-time", std::to_string(r.lowSpeedSeconds));
    c += "silent\nshow-error\n";
    if (!r.pinnedKey.empty()) {
        // The pin replaces the chain check: BMC certificates are commonly
        // self-signed for a name the BMC is not reached by.
        option("pinnedpubkey", r.pinnedKey);
        c += "insecure\n";
    } else if (!r.caFile.empty()) {
        option("cacert", r.caFile);
    }
    if (r.method == "PATCH" || r.method == "POST") {
        option("header", "Content-Type: application/json");
        option("data-raw", r.body);
    }
    option("write-out", "\n%{redirect_url}\n%{http_code}");
    return c;
}

std::string CurlConfig::KeyProbe(const std::string& url, int maxSeconds)
{
    std::string c;
    auto option = [&c](const std::string& name, const std::string& value) {
        c += name + " = " + Quote(value) + "\n";
    };
    option("url", url);
    option("proto", "=https");
    option("noproxy", "*");
    option("connect-timeout", "20");
    option("max-time", std::to_string(maxSeconds));
    // The certificate is only looked at, never trusted: the pin below
    // matches no key, so the connection ends at the handshake, before any
    // request could go out.
    c += "silent\nverbose\ninsecure\n";
    option("pinnedpubkey", kNobodysPin);
    return c;
}
