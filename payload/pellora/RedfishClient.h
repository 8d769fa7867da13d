#ifndef PELLORA_REDFISHCLIENT_H
#define PELLORA_REDFISHCLIENT_H

// HTTPS requests to a BMC's Redfish service through the system's curl.

#include <string>

#include "BmcLimits.h"
#include "ChildProcess.h"
#include "JsonDocument.h"

struct BmcAccess {
    std::string host;      // address or name, optionally with ":port"
    std::string user;
    std::string password;
    std::string caFile;
    std::string pinnedKey;
    BmcLimits limits;
};

class RedfishClient {
public:
    explicit RedfishClient(BmcAccess access) : m_access(std::move(access)) {}

    // Empty when the address, user and curl are usable; otherwise why not.
    std::string Validate() const;
    // The BMC's address as the user gave it.
    const std::string& Host() const { return m_access.host; }
    // GET of a path below the service ("/redfish/v1/Systems").
    bool Get(const std::string& path, JsonDocument& out, std::string& error);
    // PATCH of a JSON body; `status` is the HTTP status on success.
    bool Patch(const std::string& path, const std::string& body, int& status, std::string& error);
    // POST of a JSON body to an action target, judged like a PATCH.
    bool Post(const std::string& path, const std::string& body, int& status, std::string& error);

    // The pin of the public key the BMC presents ("sha256//<base64>"),
    // learnt in a TLS handshake that sends neither credentials nor a
    // request, so an administrator can record the key before trusting it.
    bool PresentedKey(std::string& pin, std::string& error);

    // curl's path: Brevane starts pellora with an empty environment, so the
    // program is looked for in the usual places, not in PATH.
    static std::string FindCurl();
    // The error text a Redfish service puts in a refusal, if any.
    static std::string ErrorMessage(const JsonDocument& body);

    // The bound a BMC passed during this run, with why; after one, every
    // request fails at once with the same words.
    LimitBreach Breach(std::string& why) const;
    // Which bound, if any, a finished curl run for `request` shows the BMC
    // passed (`why` says it in words).
    static LimitBreach BreachOf(const ChildResult& run, const std::string& request, const BmcLimits& limits,
                                std::string& why);

private:
    bool Send(const std::string& method, const std::string& path, const std::string& body, int& status,
              std::string& error);
    bool Request(const std::string& method, const std::string& path, const std::string& body,
                 int& status, std::string& answer, std::string& error);
    std::string BaseUrl() const;

    BmcAccess m_access;
    LimitBreach m_breach = LimitBreach::kNone;
    std::string m_breachWhy;
};

#endif
