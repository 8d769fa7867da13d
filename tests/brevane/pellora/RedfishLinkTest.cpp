/*
 * Checks two guards of the pellora client: which links from a BMC's answers may be followed, and
 * reading a password from a file descriptor. PathOnBmc gets the configured BMC address and a link,
 * and yields only the path when the link stays on the BMC's https origin. The host is matched
 * regardless of case, and port 443 matches an absent port. ReadPasswordFd is fed through a pipe
 * whose write end is closed first, so its read reaches end-of-file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "PasswordFd.h"
#include "RedfishLink.h"

namespace {

struct LinkCase {
    std::string bmc;
    std::string link;
    std::string path;  // empty: refused
};

class RedfishLinkFollows : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RedfishLinkFollows, OnlyOnTheBmcsOrigin)
{
    const LinkCase& c = GetParam();
    std::string path;
    std::string why;
    // path keeps any fragment or query, as in #/PowerSupplies/0 or ?x, and a bare origin yields
    // '/'.
    const bool followed = RedfishLink::PathOnBmc(c.bmc, c.link, path, why);
    if (c.path.empty()) {
        EXPECT_FALSE(followed) << c.link << " -> " << path;
        // A refusal must quote the link in single quotes so the exact rejected text is shown.
        EXPECT_NE(why.find("'" + c.link + "'"), std::string::npos) << why;
    } else {
        ASSERT_TRUE(followed) << why;
        EXPECT_EQ(path, c.path);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RedfishLinkFollows, ::testing::Values(
    LinkCase{"10.0.0.9", "/redfish/v1/Systems", "/redfish/v1/Systems"},
    LinkCase{"10.0.0.9", "/redfish/v1/Chassis/1/Power#/PowerSupplies/0", "/redfish/v1/Chassis/1/Power#/PowerSupplies/0"},
    LinkCase{"10.0.0.9:8443", "https://10.0.0.9:8443/redfish/v1/Systems", "/redfish/v1/Systems"},
    LinkCase{"bmc.example", "HTTPS://BMC.example:443/redfish/v1/", "/redfish/v1/"},
    LinkCase{"bmc.example:443", "https://bmc.example/redfish/v1/", "/redfish/v1/"},
    LinkCase{"[fe80::1]:8443", "https://[FE80::1]:8443/redfish", "/redfish"},
    LinkCase{"fe80::1", "https://[fe80::1]/redfish", "/redfish"},
    LinkCase{"10.0.0.9", "https://10.0.0.9", "/"},
    LinkCase{"10.0.0.9", "https://10.0.0.9?x", "/?x"},
    // The address glued to the BMC's: userinfo in the URL, credentials off
    // to the other host.
    LinkCase{"10.0.0.9:8443", "@10.6.6.6:9443/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9", "//10.6.6.6/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9", "https://10.6.6.6/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9:8443", "https://10.0.0.9:9443/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9:8443", "https://10.0.0.9/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9", "http://10.0.0.9/redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9", "https://admin:x@10.0.0.9/redfish/v1/", ""},
    LinkCase{"10.0.0.9", "https://10.0.0.9@10.6.6.6/redfish/v1/", ""},
    LinkCase{"10.0.0.9", "https://10.0.0.9//10.6.6.6/x", ""},
    LinkCase{"10.0.0.9", "/\\10.6.6.6/x", ""},
    LinkCase{"10.0.0.9", "redfish/v1/Systems", ""},
    LinkCase{"10.0.0.9", ":8443/redfish", ""},
    LinkCase{"10.0.0.9", "/redfish/v1/Sys tems", ""},
    LinkCase{"10.0.0.9", "/redfish/v1/\nSystems", ""},
    LinkCase{"10.0.0.9", "", ""}));

TEST(PasswordFd, ReadsToTheEndAndClosesTheDescriptor)
{
    struct Case {
        std::string written;
        bool read;
        std::string password;
    } cases[] = {
        {"s3 cr\"et", true, "s3 cr\"et"},
        {"line\n", true, "line"},
        {"dos\r\n", true, "dos"},
        {"two\n\n", true, "two\n"},
        {"", false, ""},
        {"\n", false, ""},
        {std::string(5000, 'x'), false, ""},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
        close(fds[1]);
        std::string password;
        std::string error;
        EXPECT_EQ(ReadPasswordFd(fds[0], password, error), c.read) << c.written.substr(0, 20) << ": " << error;
        if (c.read) {
            EXPECT_EQ(password, c.password);
        }
        // close failing on fds[0] shows that ReadPasswordFd closed the descriptor itself, on
        // success and on refusal alike.
        EXPECT_EQ(close(fds[0]), -1) << "descriptor left open";
    }
}

}  // namespace
