/*
 * Writes a two-line config file to a temporary path and reads it back with ReadFilePairStr,
 * checking that only the ColonValueName() entry keeps every colon in its value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ColonValue.h"
#include "FileOperate.h"

namespace {

TEST(ColonValue, OnlyThatNameKeepsItsColonsInAScenarioFile)
{
    const std::string path = ::testing::TempDir() + "colon-value.cfg";
    std::ofstream(path) << ColonValueName() << " : Pxe:1;Hdd:0\nAssetTag : rack 4: slot 12\n";
    const auto pairs = FileOperate().ReadFilePairStr(path, "#", ColonValueName());
    ASSERT_TRUE(pairs.has_value());
    // AssetTag's value " rack 4: slot 12" keeps only "rack 4", the text before its next colon,
    // trimmed.
    const std::vector<std::pair<std::string, std::string>> expected = {{ColonValueName(), "Pxe:1;Hdd:0"},
                                                                        {"AssetTag", "rack 4"}};
    EXPECT_EQ(*pairs, expected);
    std::remove(path.c_str());
}

}  // namespace
