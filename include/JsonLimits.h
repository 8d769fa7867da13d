#ifndef QUENDAR_JSON_LIMITS_H
#define QUENDAR_JSON_LIMITS_H

// The bounds every reader of a JSON document from another machine keeps
// (the report programs read, as root on a control node, documents that
// managed hosts send back): how deep the document may nest, checked on its
// text before any tree is built, and how much memory reading it may take.
//
// Nesting: our documents nest a few levels (a period, its reports, their
// figures, a figure's flags: 6 at most), far below the limit. Parsing,
// copying, comparing and printing a tree go down it by recursion, so a
// document nested 100,000 deep would end the program on its stack; the
// text is refused before any of that.
//
// Memory: a tree of small values takes many times its text (an empty
// object, 3 bytes of text, takes some 100 bytes held). A reader counts what
// it holds against a budget of a few times the text it read, and stops
// there: a document that would take more is no document of ours.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The deepest nesting read: each array or object open at a point is one
// level, so `[]` and `{"a": 1}` are 1 level deep and `{"a": [1]}` 2.
constexpr size_t kJsonDepthLimit = 64;

// Where `text` first nests deeper than `limit` levels: the byte offset of
// the bracket that opens level limit + 1; nothing when it never does.
// Brackets inside strings (escaped quotes included) are not counted. One
// pass over the text, whether or not it is valid JSON.
std::optional<size_t> JsonNestingPast(std::string_view text, size_t limit = kJsonDepthLimit);

// "nested deeper than 64 levels (at byte 1234)", for the one line that
// refuses such a file.
std::string JsonNestingProblem(size_t offset, size_t limit = kJsonDepthLimit);

// What a reader may hold of the documents it reads: kJsonMemoryFactor
// times their text, and never less than kJsonMemoryFloor (a small document
// with its program's fixed needs). A real run's document, read one period
// at a time, holds less than its own size.
constexpr uint64_t kJsonMemoryFactor = 6;
constexpr uint64_t kJsonMemoryFloor = 16ull << 20;

// The memory a reader holds, counted as it builds and keeps values, against
// its limit. Counts are estimates from above of what the values take on the
// heap (see JsonFootprint), so what is counted is no less than what is held.
class JsonMemoryBudget {
public:
    // A budget for documents of `textBytes` together.
    explicit JsonMemoryBudget(uint64_t textBytes = 0);
    // Another document of `textBytes` read under the same budget (a run's
    // periods file beside its document).
    void AllowFor(uint64_t textBytes);
    // Counts `bytes` more; false once the count has passed the limit (and
    // from then on: a budget passed stays passed).
    bool Take(uint64_t bytes);
    // Counts `bytes` fewer: what was counted for a value no longer held.
    void Give(uint64_t bytes);
    bool Passed() const { return m_passed; }
    uint64_t Held() const { return m_held; }
    uint64_t Limit() const { return m_limit; }
    // "would take more than 192 MiB of memory to read (6 times its size)",
    // for the one line that refuses such a file.
    std::string Problem() const;

private:
    uint64_t m_text = 0;
    uint64_t m_limit = kJsonMemoryFloor;
    uint64_t m_held = 0;
    bool m_passed = false;
};

// What a value takes on the heap, as JsonMemoryBudget counts it: each
// member or array slot, each container, each string longer than a short
// string's buffer, with room for the containers' growth. For a copy of a
// value that a reader keeps.
uint64_t JsonFootprint(const nlohmann::json& value);
uint64_t JsonFootprint(const nlohmann::ordered_json& value);
// What a value takes as an array's item: its place in the array and what
// it holds.
uint64_t JsonItemFootprint(const nlohmann::ordered_json& item);
// What a string kept takes beyond its place (its heap buffer, when it has one).
uint64_t StringFootprint(const std::string& text);

// How a read within the limits ended.
enum class JsonReadOutcome {
    Read,
    TooDeep,   // nested deeper than kJsonDepthLimit: nothing was built
    TooLarge,  // the budget was passed: the read stopped there
    NotJson,   // not a JSON text (or a handler stopped the read)
};

// The items of one array member of the top-level object (a run's periods),
// handed on one at a time as each is read whole, so that a reader keeps of
// them only what it needs. `take` returns true when it took the item: it is
// then dropped from the document and no longer counted; false keeps it in
// the document.
template <class Json>
struct JsonItemsHandedOn {
    std::string member;
    std::function<bool(Json& item)> take;
};

// Parses `text` into `out`: refused unread when it nests past
// kJsonDepthLimit, stopped once what it holds passes `budget` (which keeps
// counting what `out` holds; a caller drops `out` with budget.Give). The
// document is built without the library's callback parser, whose work
// grows with the square of an array's items, and an ordered object's
// members are kept in the order of the text without looking for an earlier
// one of the same name (which would be as slow; a name written twice is
// found once the object is whole). Of a name written twice the last value
// counts, as with the library's parser. On any outcome but Read, `out` is
// null and `problem` says why in a few words.
template <class Json>
JsonReadOutcome ReadJsonWithin(std::string_view text, JsonMemoryBudget& budget, Json& out, std::string& problem,
                               const JsonItemsHandedOn<Json>* handedOn = nullptr);

#endif
