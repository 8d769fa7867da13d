/*
 * Checks IsBmcPin against a table of strings, each paired with whether it should be accepted, so
 * that a change in the accepted form fails on the string that shows it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "BmcPin.h"

namespace {

const std::string kPinA = "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=";
const std::string kPinB = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

TEST(BmcPin, OnlyOneSha256PinOfTheRightLength)
{
    // Each rejected case changes one thing about a valid pin: the hash name, a space in place of a
    // character, the length, or an empty string.
    const std::pair<std::string, bool> cases[] = {
        {kPinA, true},
        {kPinB, true},
        {"sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY", false},   // no padding
        {"sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnYA=", false}, // too long
        {"sha1//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=", false},
        {kPinA + ";" + kPinB, false},  // curl's list of pins
        {"sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cero /AtnY=", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Streaming c.first names the failing string in the message.
        EXPECT_EQ(IsBmcPin(c.first), c.second) << c.first;
    }
}

}  // namespace
