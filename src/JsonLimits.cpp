#include "JsonLimits.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// What the heap holds per value, from above, for 64-bit libstdc++ and
// glibc's allocator (16-byte chunks with an 8-byte header): an array slot
// is one 16-byte value, twice that with the array's growth; an object
// member is a name and a value, 48 bytes, twice that in an ordered object's
// growing array and as much in a std::map node; an object or array is a
// container header allocated on its own; a string value a std::string
// allocated on its own, its text apart once past the short-string buffer.
constexpr uint64_t kSlotBytes = 32;
constexpr uint64_t kMemberBytes = 96;
constexpr uint64_t kContainerBytes = 64;
constexpr uint64_t kStringBytes = 48;
constexpr size_t kShortString = 15;

template <class Json>
uint64_t Footprint(const Json& value)
{
    if (value.is_string()) {
        return kStringBytes + StringFootprint(value.template get_ref<const std::string&>());
    }
    if (value.is_array()) {
        uint64_t bytes = kContainerBytes;
        for (const Json& item : value) {
            bytes += kSlotBytes + Footprint(item);
        }
        return bytes;
    }
    if (value.is_object()) {
        uint64_t bytes = kContainerBytes;
        for (auto it = value.begin(); it != value.end(); ++it) {
            bytes += kMemberBytes + StringFootprint(it.key()) + Footprint(it.value());
        }
        return bytes;
    }
    return 0;
}

// Builds a document from the parser's events, counting against the budget
// what each value adds, and hands on the items of one top-level array.
// The containers open are kept on a stack, not in the program's own (no
// recursion); only the one on top grows, so the places of those below it
// do not move.
template <class Json>
class BoundedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using array_t = typename Json::array_t;
    using object_t = typename Json::object_t;

    BoundedBuilder(Json& root, JsonMemoryBudget& budget, const JsonItemsHandedOn<Json>* handedOn)
        : m_root(root), m_budget(budget), m_handedOn(handedOn)
    {
    }

    JsonReadOutcome Outcome() const { return m_budget.Passed() ? JsonReadOutcome::TooLarge : JsonReadOutcome::NotJson; }
    const std::string& Problem() const { return m_problem; }

    bool null() { return Put(Json(nullptr), 0); }
    bool boolean(bool value) { return Put(Json(value), 0); }
    bool number_integer(number_integer_t value) { return Put(Json(value), 0); }
    bool number_unsigned(number_unsigned_t value) { return Put(Json(value), 0); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Put(Json(value), 0); }
    // Strings are copied, not moved from the parser: its buffer has grown
    // past the text it holds, a copy takes only what the text needs.
    bool string(string_t& value)
    {
        const uint64_t bytes = kStringBytes + StringFootprint(value);
        return Put(Json(static_cast<const string_t&>(value)), bytes);
    }
    bool binary(binary_t& /*value*/)
    {
        m_problem = "binary data";  // never in a JSON text
        return false;
    }
    bool start_object(std::size_t /*size*/) { return Open(Json(nlohmann::detail::value_t::object), false); }
    bool start_array(std::size_t /*size*/) { return Open(Json(nlohmann::detail::value_t::array), true); }
    bool key(string_t& name)
    {
        if (!m_budget.Take(kMemberBytes + StringFootprint(name))) {
            return false;
        }
        m_topKey = m_stack.size() == 1 ? name : std::string();
        object_t& members = m_stack.back()->template get_ref<object_t&>();
        m_member = Member(members, name);
        return true;
    }
    bool end_object()
    {
        DropRepeated(m_stack.back()->template get_ref<object_t&>());
        return Close();
    }
    bool end_array()
    {
        if (m_stack.back() == m_items) {
            m_items = nullptr;
        }
        return Close();
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& error)
    {
        // The library's own words, without its "[json.exception.…] " tag.
        const std::string what = error.what();
        const size_t tag = what.find("] ");
        m_problem = what[0] == '[' && tag != std::string::npos ? what.substr(tag + 2) : what;
        return false;
    }

private:
    // The place of a member: at the end of an ordered object, without
    // looking for the name among the others (which would make reading an
    // object of many members as slow as the square of their count); in a
    // sorted object, the place of the name, new or not.
    template <class... Parameters>
    static Json* Member(nlohmann::ordered_map<Parameters...>& members, const std::string& name)
    {
        members.emplace_back(name, nullptr);
        return &members.back().second;
    }
    template <class Map>
    static Json* Member(Map& members, const std::string& name)
    {
        return &members[name];
    }

    // An ordered object with a name written twice keeps one member of that
    // name, in the place of the first and with the value of the last, as
    // the library's own parser makes it. Looked for once the object is
    // whole, in the order of its names sorted: a few steps per member.
    template <class... Parameters>
    static void DropRepeated(nlohmann::ordered_map<Parameters...>& members)
    {
        if (members.size() < 2) {
            return;
        }
        std::vector<std::string_view> names;
        names.reserve(members.size());
        for (const auto& member : members) {
            names.push_back(member.first);
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) == names.end()) {
            return;
        }
        std::unordered_map<std::string_view, size_t> placeOf;
        nlohmann::ordered_map<Parameters...> kept;
        kept.reserve(members.size());
        for (auto& member : members) {
            const auto place = placeOf.emplace(member.first, kept.size());
            if (place.second) {
                kept.emplace_back(member.first, std::move(member.second));
            } else {
                (kept.begin() + static_cast<std::ptrdiff_t>(place.first->second))->second = std::move(member.second);
            }
        }
        members = std::move(kept);
    }
    template <class Map>
    static void DropRepeated(Map& /*members*/)
    {
    }

    // Places `value` where the document stands: the root, the next item of
    // the array open, or the value of the member just named.
    bool Put(Json&& value, uint64_t bytes, Json** placed = nullptr)
    {
        Json* at = nullptr;
        if (m_stack.empty()) {
            m_root = std::move(value);
            at = &m_root;
        } else if (m_stack.back()->is_array()) {
            const bool item = m_stack.back() == m_items;
            if (item) {
                m_itemStart = m_budget.Held();
            }
            bytes += kSlotBytes;
            array_t& items = m_stack.back()->template get_ref<array_t&>();
            items.push_back(std::move(value));
            at = &items.back();
            if (item && !at->is_structured()) {
                return m_budget.Take(bytes) && HandOn();
            }
        } else {
            *m_member = std::move(value);
            at = m_member;
        }
        if (placed != nullptr) {
            *placed = at;
        }
        return m_budget.Take(bytes);
    }

    bool Open(Json&& container, bool array)
    {
        Json* at = nullptr;
        if (!Put(std::move(container), kContainerBytes, &at)) {
            return false;
        }
        if (array && m_handedOn != nullptr && m_stack.size() == 1 && m_stack[0]->is_object() &&
            m_topKey == m_handedOn->member) {
            m_items = at;
        }
        m_stack.push_back(at);
        return true;
    }

    bool Close()
    {
        m_stack.pop_back();
        if (!m_stack.empty() && m_stack.back() == m_items) {
            return HandOn();
        }
        return true;
    }

    // The last item of the array handed on is whole: taken, it is dropped.
    bool HandOn()
    {
        array_t& items = m_items->template get_ref<array_t&>();
        const uint64_t itemBytes = m_budget.Held() - m_itemStart;
        if (m_handedOn->take(items.back())) {
            items.pop_back();
            m_budget.Give(itemBytes);
        }
        return !m_budget.Passed();
    }

    Json& m_root;
    JsonMemoryBudget& m_budget;
    const JsonItemsHandedOn<Json>* m_handedOn;
    std::vector<Json*> m_stack;
    Json* m_member = nullptr;
    std::string m_topKey;     // the last member named in the top-level object
    Json* m_items = nullptr;  // the array whose items are handed on, while open
    uint64_t m_itemStart = 0;
    std::string m_problem;
};

}  // namespace

template <class Json>
JsonReadOutcome ReadJsonWithin(std::string_view text, JsonMemoryBudget& budget, Json& out, std::string& problem,
                               const JsonItemsHandedOn<Json>* handedOn)
{
    out = Json();
    const std::optional<size_t> deep = JsonNestingPast(text);
    if (deep) {
        problem = JsonNestingProblem(*deep);
        return JsonReadOutcome::TooDeep;
    }
    const uint64_t before = budget.Held();
    BoundedBuilder<Json> builder(out, budget, handedOn);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) {
        return JsonReadOutcome::Read;
    }
    const JsonReadOutcome outcome = builder.Outcome();
    problem = outcome == JsonReadOutcome::TooLarge ? budget.Problem() : builder.Problem();
    out = Json();
    budget.Give(budget.Held() - std::min(before, budget.Held()));
    return outcome;
}

template JsonReadOutcome ReadJsonWithin(std::string_view, JsonMemoryBudget&, nlohmann::json&, std::string&,
                                        const JsonItemsHandedOn<nlohmann::json>*);
template JsonReadOutcome ReadJsonWithin(std::string_view, JsonMemoryBudget&, nlohmann::ordered_json&, std::string&,
                                        const JsonItemsHandedOn<nlohmann::ordered_json>*);

std::optional<size_t> JsonNestingPast(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;  // the escaped character, a quote or a backslash included
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return at;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

std::string JsonNestingProblem(size_t offset, size_t limit)
{
    return "nested deeper than " + std::to_string(limit) + " levels (at byte " + std::to_string(offset) + ")";
}

JsonMemoryBudget::JsonMemoryBudget(uint64_t textBytes)
{
    AllowFor(textBytes);
}

void JsonMemoryBudget::AllowFor(uint64_t textBytes)
{
    m_text += textBytes;
    m_limit = std::max(kJsonMemoryFloor, kJsonMemoryFactor * m_text);
}

bool JsonMemoryBudget::Take(uint64_t bytes)
{
    m_held += bytes;
    m_passed = m_passed || m_held > m_limit;
    return !m_passed;
}

void JsonMemoryBudget::Give(uint64_t bytes)
{
    m_held -= std::min(bytes, m_held);
}

std::string JsonMemoryBudget::Problem() const
{
    return "would take more than " + std::to_string(m_limit >> 20) + " MiB of memory to read (" +
           std::to_string(kJsonMemoryFactor) + " times its size, " + std::to_string(kJsonMemoryFloor >> 20) +
           " MiB at least)";
}

uint64_t JsonItemFootprint(const nlohmann::ordered_json& item)
{
    return kSlotBytes + Footprint(item);
}

uint64_t StringFootprint(const std::string& text)
{
    return text.size() > kShortString ? text.size() + 32 : 0;
}

uint64_t JsonFootprint(const nlohmann::json& value)
{
    return Footprint(value);
}

uint64_t JsonFootprint(const nlohmann::ordered_json& value)
{
    return Footprint(value);
}
