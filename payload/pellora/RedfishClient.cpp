/*
 * Talks to a BMC's Redfish service by running curl as a child process, with its options fed on
 * standard input, and turns curl's exit status and output into an HTTP status, an answer body and
 * readable error text. Request is the shared core: it checks the address, keeps every path on the
 * BMC's origin, bounds each run by the shared deadline and answer size, and splits the two lines
 * curl writes after the body (the redirect target, then the HTTP status) from the body. Get parses
 * the answer as JSON, while Patch and Post go through Send, which also turns per-property refusals
 * into errors. A breached limit is stored, and every later Request or PresentedKey then fails at
 * once with the same reason, which Breach reads back. PresentedKey runs a separate TLS probe to
 * read the public-key hash curl reports for the BMC.
 */
#include "RedfishClient.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "BmcPin.h"
#include "ChildProcess.h"
#include "CurlConfig.h"
#include "RedfishLink.h"

namespace {

// Searched in this order by FindCurl; PATH is not consulted.
const char* const kCurlPaths[] = {"/usr/bin/curl", "/bin/curl", "/usr/local/bin/curl"};

// curl's exit codes that users meet with BMCs, in words.
struct CurlFailure {
    int code;
    const char* what;
};
// Request and PresentedKey look up curl's exit status here; a status not listed falls back to a
// generic message or to the child's failure text.
const CurlFailure kCurlFailures[] = {
    {6, "cannot resolve the BMC address"},
    {7, "cannot connect to the BMC"},
    {28, "the BMC did not answer in time"},
    {35, "the TLS handshake with the BMC failed"},
    {51, "the BMC's certificate does not match its address"},
    {60, "the BMC's certificate is not trusted (see etc/bmc-ca.pem and etc/bmc-pin in the tool's README)"},
    {77, "the CA file for the BMC cannot be read"},
    {90, "the BMC's public key does not match the pinned key"},
};

// Letters, digits, '.', '-', '_', and ':' and brackets for ports and IPv6; anything else, such as
// '/', '@' or a space, makes Validate reject the address.
bool ValidHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']' || c == '_';
}

}  // namespace

// Returns the first executable entry of kCurlPaths, or an empty string when none is found, which
// Validate reports.
std::string RedfishClient::FindCurl()
{
    for (const char* path : kCurlPaths) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

// Returns the first problem found, or an empty string when the address, user and curl are usable;
// Request and PresentedKey call it before starting curl.
std::string RedfishClient::Validate() const
{
    if (m_access.host.empty()) {
        return "the BMC address (-H) is empty";
    }
    for (char c : m_access.host) {
        if (!ValidHostChar(c)) {
            return "the BMC address '" + m_access.host + "' holds characters no host name or address has";
        }
    }
    // "name:port" or "[v6]:port": the port must be a number.
    size_t colon = m_access.host.rfind(':');
    bool bracketed = m_access.host.front() == '[';
    bool hasPort = colon != std::string::npos &&
                   (bracketed ? m_access.host.find("]:") == colon - 1 : m_access.host.find(':') == colon);
    if (hasPort) {
        std::string port = m_access.host.substr(colon + 1);
        // The length check of five digits keeps atoi from overflowing, and the range rejects "0"
        // and "70000".
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535) {
            return "the BMC address '" + m_access.host + "' has no valid port after ':'";
        }
    }
    // A user name holding ':' is refused here, before any request is built.
    if (m_access.user.find(':') != std::string::npos) {
        return "a BMC user name cannot hold ':'";
    }
    if (FindCurl().empty()) {
        return "curl is needed to reach the BMC and was not found in /usr/bin, /bin or /usr/local/bin";
    }
    return std::string();
}

std::string RedfishClient::BaseUrl() const
{
    std::string host = m_access.host;
    // A bare IPv6 address needs brackets in a URL.
    size_t colons = 0;
    for (char c : host) {
        colons += c == ':';
    }
    if (colons > 1 && host.front() != '[') {
        host = "[" + host + "]";
    }
    return "https://" + host;
}

// Joins every non-empty Message of @Message.ExtendedInfo with "; ", falls back to error.message,
// and is empty when the body has no "error" member.
std::string RedfishClient::ErrorMessage(const JsonDocument& body)
{
    const Json* error = JsonMember(body.Root(), "error");
    if (error == nullptr) {
        return std::string();
    }
    const Json* info = JsonMember(*error, "@Message.ExtendedInfo");
    if (info != nullptr && info->is_array()) {
        std::string text;
        for (const auto& item : *info) {
            const Json* message = JsonMember(item, "Message");
            if (message != nullptr && !body.Text(*message).empty()) {
                text += (text.empty() ? "" : "; ") + body.Text(*message);
            }
        }
        if (!text.empty()) {
            return text;
        }
    }
    const Json* message = JsonMember(*error, "message");
    return message != nullptr ? body.Text(*message) : std::string();
}

LimitBreach RedfishClient::Breach(std::string& why) const
{
    why = m_breachWhy;
    return m_breach;
}

// Checks in order: deadline, then size, then slowness; a status of 28 without "too slow" is a
// plain timeout and is left to Request's failure table.
LimitBreach RedfishClient::BreachOf(const ChildResult& run, const std::string& request, const BmcLimits& limits,
                                    std::string& why)
{
    // The limit is shown in whole MiB, because the shift by 20 truncates.
    const std::string mib = std::to_string(BmcLimits::kMaxAnswerBytes >> 20) + " MiB";
    if (run.deadlinePassed) {
        why = "the run's deadline of " + std::to_string(limits.deadlineSeconds) +
              " s passed while waiting for the BMC (" + request + ")";
        return LimitBreach::kDeadline;
    }
    // curl stops by itself on an answer announced too large (63) and on one
    // too slow (28, naming the speed); we stop it on one found too large.
    if (run.outTooLarge || run.status == 63) {
        why = "the BMC's answer is larger than " + mib + ", more than any Redfish answer needs (" + request + ")";
        return LimitBreach::kAnswerTooLarge;
    }
    if (run.status == 28 && run.err.find("too slow") != std::string::npos) {
        why = "the BMC sent its answer slower than " + std::to_string(BmcLimits::kLowSpeedBytes) + " bytes/s for " +
              std::to_string(BmcLimits::kLowSpeedSeconds) + " s (" + request + ")";
        return LimitBreach::kTooSlow;
    }
    return LimitBreach::kNone;
}

bool RedfishClient::Request(const std::string& method, const std::string& path, const std::string& body,
                            int& status, std::string& answer, std::string& error)
{
    // A breach is sticky: once set, no further curl is run for this client.
    if (m_breach != LimitBreach::kNone) {
        error = m_breachWhy;
        return false;
    }
    std::string invalid = Validate();
    if (!invalid.empty()) {
        error = invalid;
        return false;
    }
    // Every path comes from the BMC's own answers; only those on its origin
    // are requested, since the credentials go with each request.
    std::string onBmc;
    // Fails with PathOnBmc's error when the path would leave the BMC's origin.
    if (!RedfishLink::PathOnBmc(m_access.host, path, onBmc, error)) {
        return false;
    }
    HttpRequest request;
    request.method = method;
    request.url = BaseUrl() + onBmc;
    request.body = body;
    request.user = m_access.user;
    request.password = m_access.password;
    request.caFile = m_access.caFile;
    request.pinnedKey = m_access.pinnedKey;
    const BmcLimits& limits = m_access.limits;
    // curl's own time bound lies past the deadline, so at the deadline it
    // is our reading that ends the request and says so.
    request.maxSeconds = std::min(BmcLimits::kRequestSeconds, limits.SecondsLeft() + 2);
    ChildLimits bounds;
    // The answer, plus the two lines curl writes after it.
    bounds.maxOut = BmcLimits::kMaxAnswerBytes + 64 * 1024;
    bounds.hasDeadline = true;
    bounds.deadline = limits.deadline;
    const std::string curl = FindCurl();
    const std::string asked = method + " " + path;
    ChildResult run;
    // The result made here without running curl makes BreachOf report the passed deadline.
    if (limits.SecondsLeft() == 0) {
        // Nothing more is asked once the deadline has passed.
        run.deadlinePassed = true;
    } else {
        // -q first: no .curlrc of whoever runs us takes part.
        run = RunChild(curl, {"curl", "-q", "-K", "-"}, {}, CurlConfig::Build(request), bounds);
    }
    // Overwrites the stored breach and reason, so later calls see the breach found here.
    m_breach = BreachOf(run, asked, limits, m_breachWhy);
    if (m_breach != LimitBreach::kNone) {
        if (method != "GET") {
            // The request may have reached the BMC before it was cut.
            m_breachWhy += "; whether the BMC took the change is not known (getpending shows it)";
        }
        error = m_breachWhy;
        return false;
    }
    if (run.status != 0) {
        std::string what;
        // Codes in the table are distinct, so at most one entry matches.
        for (const auto& f : kCurlFailures) {
            if (f.code == run.status) {
                what = f.what;
            }
        }
        if (what.empty()) {
            // A negative status means curl could not be run, and the child's own failure text is
            // used.
            what = run.status < 0 ? run.failure : "curl failed with status " + std::to_string(run.status);
        }
        // curl's first line names the cause; the rest is general advice.
        std::string detail = run.err.substr(0, run.err.find('\n'));
        error = what + " (" + m_access.host + ")" + (detail.empty() ? "" : ": " + detail);
        return false;
    }
    const size_t cut = run.out.rfind('\n');
    // For output "{...}\n\n200", cut is the last newline and redirectCut the one before it, giving
    // status 200, an empty redirect and the body "{...}"; the cut == 0 test keeps cut - 1 from
    // wrapping.
    const size_t redirectCut = cut == std::string::npos || cut == 0 ? std::string::npos : run.out.rfind('\n', cut - 1);
    if (redirectCut == std::string::npos) {
        error = "curl gave no HTTP status for " + path;
        return false;
    }
    status = std::atoi(run.out.c_str() + cut + 1);
    const std::string redirect = run.out.substr(redirectCut + 1, cut - redirectCut - 1);
    // A body longer than the limit counts as a breach even though curl ran to its end.
    if (redirectCut > BmcLimits::kMaxAnswerBytes) {
        run.outTooLarge = true;
        m_breach = BreachOf(run, asked, limits, m_breachWhy);
        error = m_breachWhy;
        return false;
    }
    // The body excludes the newline that comes before the redirect line.
    answer = run.out.substr(0, redirectCut);
    if (status >= 300 && status <= 399) {
        // Not followed, not even on the BMC itself: a redirect is no part of
        // a Redfish service's answers, and its target is named so the user
        // can see where the BMC wanted the request to go.
        error = "the BMC redirected " + path + " (HTTP " + std::to_string(status) + ") to '" + redirect +
                "'; redirects are not followed";
        return false;
    }
    return true;
}

// Clears pin first, so on any failure the caller is left with an empty pin.
bool RedfishClient::PresentedKey(std::string& pin, std::string& error)
{
    pin.clear();
    if (m_breach != LimitBreach::kNone) {
        error = m_breachWhy;
        return false;
    }
    const std::string invalid = Validate();
    if (!invalid.empty()) {
        error = invalid;
        return false;
    }
    const BmcLimits& limits = m_access.limits;
    ChildLimits bounds;
    // Only a small standard output is allowed, since the probe does not keep the body.
    bounds.maxOut = 64 * 1024;
    bounds.hasDeadline = true;
    bounds.deadline = limits.deadline;
    const std::string asked = "the TLS handshake";
    ChildResult run;
    if (limits.SecondsLeft() == 0) {
        run.deadlinePassed = true;
    } else {
        const int seconds = std::min(BmcLimits::kRequestSeconds, limits.SecondsLeft() + 2);
        run = RunChild(FindCurl(), {"curl", "-q", "-K", "-"}, {},
                       CurlConfig::KeyProbe(BaseUrl() + "/redfish/v1/", seconds), bounds);
    }
    m_breach = BreachOf(run, asked, limits, m_breachWhy);
    if (m_breach != LimitBreach::kNone) {
        error = m_breachWhy;
        return false;
    }
    // curl names the presented key as it compares it with the pin.
    const std::string marker = std::string("public key hash: ") + kBmcPinPrefix;
    const size_t at = run.err.find(marker);
    if (at != std::string::npos) {
        // Starting at the prefix rather than after it keeps the prefix in the shown value, so
        // IsBmcPin checks the whole pin form.
        const size_t start = at + marker.size() - std::string(kBmcPinPrefix).size();
        const size_t end = run.err.find_first_of("\r\n", start);
        const std::string shown = run.err.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (IsBmcPin(shown)) {
            pin = shown;
            return true;
        }
    }
    std::string what;
    for (const auto& f : kCurlFailures) {
        // Status 90 is skipped, so a pin mismatch without a readable hash line is reported as curl
        // not showing the key.
        if (f.code == run.status && run.status != 90) {
            what = f.what;
        }
    }
    if (what.empty()) {
        what = run.status < 0 ? run.failure : "curl did not show the key the BMC presents (it needs TLS key pinning)";
    }
    // Among curl's verbose lines, its own error line names the cause.
    std::string detail;
    const size_t curlLine = run.err.find("curl: (");
    if (curlLine != std::string::npos) {
        // When no newline follows, the length wraps past the end and substr takes the rest of the
        // text.
        detail = run.err.substr(curlLine, run.err.find('\n', curlLine) - curlLine);
    }
    error = what + " (" + m_access.host + ")" + (detail.empty() ? "" : ": " + detail);
    return false;
}

bool RedfishClient::Get(const std::string& path, JsonDocument& out, std::string& error)
{
    int status = 0;
    std::string answer;
    if (!Request("GET", path, std::string(), status, answer, error)) {
        return false;
    }
    JsonDocument body;
    std::string parseError;
    // The answer is parsed before the status checks so that an error body's message can be shown;
    // a parse failure only matters for a 2xx answer.
    bool parsed = JsonDocument::Parse(answer, body, parseError);
    // HTTP 401 gets its own message and skips the body's error text.
    if (status == 401) {
        error = "the BMC refused the user name or password (HTTP 401)";
        return false;
    }
    if (status < 200 || status > 299) {
        std::string message = parsed ? ErrorMessage(body) : std::string();
        error = "the BMC answered HTTP " + std::to_string(status) + " for " + path +
                (message.empty() ? "" : ": " + message);
        return false;
    }
    if (!parsed) {
        error = "the BMC's answer for " + path + " is not JSON: " + parseError;
        return false;
    }
    out = std::move(body);
    return true;
}

bool RedfishClient::Patch(const std::string& path, const std::string& body, int& status, std::string& error)
{
    return Send("PATCH", path, body, status, error);
}

bool RedfishClient::Post(const std::string& path, const std::string& body, int& status, std::string& error)
{
    return Send("POST", path, body, status, error);
}

// Patch and Post share this: 401 and any status outside 2xx fail, and the BMC's error text is
// added when the body parses.
bool RedfishClient::Send(const std::string& method, const std::string& path, const std::string& body, int& status,
                         std::string& error)
{
    std::string answer;
    if (!Request(method, path, body, status, answer, error)) {
        return false;
    }
    if (status == 401) {
        error = "the BMC refused the user name or password (HTTP 401)";
        return false;
    }
    if (status < 200 || status > 299) {
        JsonDocument parsed;
        std::string ignored;
        std::string message = JsonDocument::Parse(answer, parsed, ignored) ? ErrorMessage(parsed) : std::string();
        error = "the BMC refused the change with HTTP " + std::to_string(status) +
                (message.empty() ? "" : ": " + message);
        return false;
    }
    // A success may still carry per-property refusals.
    JsonDocument parsed;
    std::string ignored;
    // An empty or non-JSON success body counts as accepted; only a parsed body holding an "error"
    // member fails.
    if (!answer.empty() && JsonDocument::Parse(answer, parsed, ignored)) {
        std::string message = ErrorMessage(parsed);
        if (!message.empty()) {
            error = "the BMC reported: " + message;
            return false;
        }
    }
    return true;
}
