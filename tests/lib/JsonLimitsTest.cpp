/*
 * Exercises the guarded JSON reader. JsonNestingPast scans raw text for the first bracket past a
 * depth limit, and ReadJsonWithin parses into an nlohmann ordered_json or json while a
 * JsonMemoryBudget counts what the result holds. An optional JsonItemsHandedOn passes the items of
 * one top-level array to a callback during the read. A read within the limits must equal the
 * library's own parse. A refused read reports TooDeep, TooLarge or NotJson, leaves the document
 * null and brings the budget back to zero.
 */
#include "JsonLimits.h"

#include <malloc.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// Wraps inside in levels copies of open and close; an empty close leaves the text unfinished,
// which the cut-string case relies on.
std::string Nested(size_t levels, const std::string& open, const std::string& inside, const std::string& close)
{
    std::string text;
    for (size_t i = 0; i < levels; ++i) {
        text += open;
    }
    text += inside;
    for (size_t i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

struct NestingCase {
    const char* what;
    std::string text;
    std::optional<size_t> past;  // the offset of the bracket past the limit
};

TEST(JsonLimits, NestingPastTheLimitIsFoundOnTheTextWhateverItsStrings)
{
    const std::string brackets(200, '[');
    // In the objects case, 65 openings of the 5-byte {"a": put the 65th brace at 64 × 5 = 320. In
    // the alternating case, one [ and 31 six-byte units reach depth 63, so the [ of the 32nd unit,
    // at 1 + 31 × 6 + 5 = 192, is level 65.
    const NestingCase cases[] = {
        {"arrays 64 deep", Nested(64, "[", "1", "]"), std::nullopt},
        {"arrays 65 deep", Nested(65, "[", "1", "]"), 64},
        {"objects 64 deep", Nested(64, "{\"a\":", "1", "}"), std::nullopt},
        {"objects 65 deep", Nested(65, "{\"a\":", "1", "}"), 64 * 5},
        {"arrays and objects in turn, 65 deep", "[" + Nested(32, "{\"k\":[", "null", "]}") + "]", 192},
        {"brackets inside a string", Nested(64, "[", "\"" + brackets + "\"", "]"), std::nullopt},
        {"brackets inside a name", Nested(63, "[", "{\"" + brackets + "\":1}", "]"), std::nullopt},
        {"an escaped quote does not end a string", Nested(64, "[", "\"\\\"" + brackets + "\"", "]"), std::nullopt},
        {"an escaped backslash before a quote ends it", Nested(64, "[", "\"\\\\\",[0]", "]"), 69},
        {"closing brackets side by side", Nested(64, "[", "", "]") + Nested(64, "[", "", "]"), std::nullopt},
        {"more closings than openings do not lower the count below zero", "]]]]" + Nested(65, "[", "", "]"), 68},
        {"a text cut inside a string", Nested(10, "[", "\"[[[[", ""), std::nullopt},
        {"100,000 deep", Nested(100000, "[", "", "]"), 64},
    };
    // In the escaped-backslash case the quote after the two backslashes closes the string, so the
    // [ at byte 69 is level 65. The four leading closings leave the count at zero, which puts the
    // 65th [ at 4 + 64 = 68.
    for (const NestingCase& c : cases) {
        EXPECT_EQ(JsonNestingPast(c.text), c.past) << c.what;
    }
    // The second argument is the depth allowed: with 1, the second [ of [[1]] is already too deep.
    EXPECT_EQ(JsonNestingPast("[[1]]", 1), std::optional<size_t>(1));
    EXPECT_EQ(JsonNestingProblem(64), "nested deeper than 64 levels (at byte 64)");
}

TEST(JsonLimits, ADocumentReadWithinTheLimitsIsTheLibrarysOwn)
{
    const std::string texts[] = {
        "null",
        "[1, -2, 3.5, 1e300, 18446744073709551615, true, false, null]",
        R"({"a": {"b": [1, {"c": "d"}], "e": ""}, "long": "a string longer than a short one", "z": []})",
        R"(["\u00e9\ud83d\ude00", "tab\there", {}])",
        Nested(63, "[", "{}", "]"),
    };
    for (const std::string& text : texts) {
        // The budget is sized from the text, and the same budget serves both reads of each text.
        JsonMemoryBudget budget(text.size());
        Json ordered;
        std::string problem;
        ASSERT_EQ(ReadJsonWithin(text, budget, ordered, problem), JsonReadOutcome::Read) << text << ": " << problem;
        EXPECT_EQ(ordered, Json::parse(text)) << text;
        // Comparing the dumps also checks that ordered_json keeps members in the order written.
        EXPECT_EQ(ordered.dump(), Json::parse(text).dump()) << text << ": members in the order written";
        nlohmann::json sorted;
        ASSERT_EQ(ReadJsonWithin(text, budget, sorted, problem), JsonReadOutcome::Read) << text << ": " << problem;
        EXPECT_EQ(sorted, nlohmann::json::parse(text)) << text;
    }
}

TEST(JsonLimits, OfANameWrittenTwiceTheLastCountsInThePlaceOfTheFirst)
{
    JsonMemoryBudget budget;
    Json ordered;
    nlohmann::json sorted;
    std::string problem;
    // tool is written twice at the top and a twice inside run, and twice more inside that value.
    // The result keeps tool in its first place holding "other", and run.a becomes {"a":3},
    // matching the library's parse.
    const char* const text = R"({"tool": "ostrum", "run": {"a": 1, "a": {"a": 2, "a": 3}}, "tool": "other", "b": 4})";
    ASSERT_EQ(ReadJsonWithin(text, budget, ordered, problem), JsonReadOutcome::Read) << problem;
    ASSERT_EQ(ReadJsonWithin(text, budget, sorted, problem), JsonReadOutcome::Read) << problem;
    EXPECT_EQ(ordered.dump(), Json::parse(text).dump());
    EXPECT_EQ(ordered.dump(), R"({"tool":"other","run":{"a":{"a":3}},"b":4})");
    EXPECT_EQ(sorted, nlohmann::json::parse(text));
}

struct RefusalCase {
    const char* what;
    std::string text;
    JsonReadOutcome outcome;
    const char* says;
};

TEST(JsonLimits, ADocumentPastALimitOrNotJsonIsRefusedAndNothingIsKept)
{
    // 4 MiB of empty objects: some 100 bytes held for each 3 of text.
    std::string objects = "[";
    // About 4 MiB / 3 bytes, some 1.4 million objects, need around 140 MB. That is far past the
    // limit of 6 × 4 MiB = 24 MiB, which is above the 16 MiB floor.
    while (objects.size() < (4u << 20)) {
        objects += "{},";
    }
    objects += "{}]";
    // The member case fails at byte 74. The opening brace is level 1, and the 11-byte {"context":
    // opening plus 63 [ fill levels 2 to 64, so the next [ at 11 + 63 = 74 is level 65.
    const RefusalCase cases[] = {
        {"65 levels", Nested(65, "[", "", "]"), JsonReadOutcome::TooDeep, "nested deeper than 64 levels (at byte 64)"},
        {"100,000 levels inside a member", "{\"context\":" + Nested(100000, "[", "", "]") + "}",
         JsonReadOutcome::TooDeep, "nested deeper than 64 levels (at byte 74)"},
        {"an array of small objects", objects, JsonReadOutcome::TooLarge,
         "would take more than 24 MiB of memory to read (6 times its size, 16 MiB at least)"},
        {"not JSON", "{\"a\": tru}", JsonReadOutcome::NotJson, "syntax error while parsing value"},
        {"a value after the document", "{} {}", JsonReadOutcome::NotJson, "expected end of input"},
    };
    for (const RefusalCase& c : cases) {
        JsonMemoryBudget budget(c.text.size());
        // Filled beforehand so the test shows that a refused read clears the document to null
        // instead of leaving its old contents.
        Json document = Json::array({1, 2});
        std::string problem;
        EXPECT_EQ(ReadJsonWithin(c.text, budget, document, problem), c.outcome) << c.what;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(document.is_null()) << c.what;
        // Nothing stays counted after a refusal.
        EXPECT_EQ(budget.Held(), 0u) << c.what;
    }
}

// What the heap gained while `read` ran and its result was still held.
template <class Read>
size_t HeapGrowth(Read read)
{
    // mallinfo2().uordblks is the number of bytes the glibc allocator has in use. kept holds the
    // result across the second reading, so the document's own allocations are included in the
    // difference.
    const size_t before = mallinfo2().uordblks;
    auto kept = read();
    return mallinfo2().uordblks - before;
}

TEST(JsonLimits, WhatABudgetCountsIsNoLessThanWhatTheDocumentHolds)
{
    if (mallinfo2().uordblks == 0) {
        GTEST_SKIP() << "the allocator in use does not say what it holds (a sanitizer's)";
    }
    std::string zeros = "[";
    std::string objects = "[";
    std::string members = "{";
    std::string strings = "[";
    // Four shapes of 100,000 items: numbers, empty objects, members with long names, and strings
    // longer than the 15 bytes libstdc++ keeps inside a std::string without a heap block.
    for (int i = 0; i < 100000; ++i) {
        zeros += "0,";
        objects += "{},";
        members += "\"member " + std::to_string(i) + " with a long name\":" + std::to_string(i) + ",";
        strings += "\"a string of more than fifteen bytes\",";
    }
    const std::string texts[] = {zeros + "0]", objects + "{}]", members + "\"\":[]}", strings + "\"\"]"};
    for (const std::string& text : texts) {
        JsonMemoryBudget ordered(text.size());
        const size_t orderedHeld = HeapGrowth([&] {
            Json document;
            std::string problem;
            EXPECT_EQ(ReadJsonWithin(text, ordered, document, problem), JsonReadOutcome::Read) << problem;
            return document;
        });
        // The budget may overcount, but it must never count less than the heap really grew.
        EXPECT_GE(ordered.Held(), orderedHeld) << text.substr(0, 40);
        // A fresh read of the same text yields a footprint equal to the budget, so Held is exactly
        // JsonFootprint of the document read.
        EXPECT_EQ(ordered.Held(), [&] {
            Json document;
            std::string problem;
            JsonMemoryBudget again(text.size());
            ReadJsonWithin(text, again, document, problem);
            return JsonFootprint(document);
        }()) << text.substr(0, 40) << ": a copy kept is counted as read";
        JsonMemoryBudget sorted(text.size());
        const size_t sortedHeld = HeapGrowth([&] {
            nlohmann::json document;
            std::string problem;
            EXPECT_EQ(ReadJsonWithin(text, sorted, document, problem), JsonReadOutcome::Read) << problem;
            return document;
        });
        EXPECT_GE(sorted.Held(), sortedHeld) << text.substr(0, 40);
    }
}

TEST(JsonLimits, TheItemsOfTheArrayHandedOnAreDroppedOnceTaken)
{
    // 4,000 periods of 64 empty objects: under 1 MB of text, which takes
    // more than the floor of a budget when kept, one period's worth when
    // taken.
    std::string cells = "[{}";
    for (int i = 1; i < 64; ++i) {
        cells += ",{}";
    }
    cells += "]";
    std::string text = R"({"written_at": "end", "periods": [)";
    for (int i = 0; i < 4000; ++i) {
        text += std::string(i == 0 ? "" : ",") + R"({"period": )" + std::to_string(i) + R"(, "cells": )" + cells +
                R"(, "periods": [1]})";
    }
    text += R"(], "average": {"periods": [7]}})";
    struct Case {
        const char* what;
        bool take;
        JsonReadOutcome outcome;
    };
    const Case cases[] = {
        {"taken", true, JsonReadOutcome::Read},
        {"kept", false, JsonReadOutcome::TooLarge},
    };
    for (const Case& c : cases) {
        std::vector<int> handed;
        // Each item of the top-level periods array goes to the callback as it is read. Returning
        // true takes the item, so it leaves both the document and the budget; returning false
        // keeps it in place.
        const JsonItemsHandedOn<Json> periods{"periods", [&](Json& period) {
                                                  handed.push_back(period["period"].get<int>());
                                                  EXPECT_EQ(period["periods"], Json::array({1})) << c.what;
                                                  return c.take;
                                              }};
        // A 100-byte size still gets the 16 MiB floor. The kept periods outgrow that floor, while
        // one period at a time does not.
        JsonMemoryBudget budget(100);
        Json document;
        std::string problem;
        EXPECT_EQ(ReadJsonWithin(text, budget, document, problem, &periods), c.outcome) << c.what << ": " << problem;
        if (c.take) {
            ASSERT_EQ(handed.size(), 4000u) << c.what;
            EXPECT_EQ(handed.back(), 3999) << c.what;
            EXPECT_EQ(document["periods"], Json::array()) << c.what;
            // Only the top-level member is handed on.
            EXPECT_EQ(document["average"]["periods"], Json::array({7})) << c.what;
            // What remains, the now empty periods array included, is exactly what the budget
            // counts.
            EXPECT_EQ(budget.Held(), JsonFootprint(document)) << c.what;
        } else {
            // Once the kept items pass the budget the read stops, before all 4,000 items are
            // handed on.
            EXPECT_LT(handed.size(), 4000u) << c.what;
        }
    }
}

}  // namespace
