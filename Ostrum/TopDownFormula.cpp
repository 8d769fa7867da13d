/*
 * Parses arithmetic formula text into a postfix program and evaluates it on a stack. Top-down
 * formulas resolve bare names to constants or raw-count keys and braces to metrics read from the
 * model; report formulas resolve bracketed or bare names to positions in a name list. A Whole
 * formula accepts only + and -, integers and named sums, and is folded after parsing into a
 * constant plus one coefficient per name, so it is evaluated modulo 2^64 without running the
 * program.
 */
#include "TopDownFormula.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

// Recursive descent over the text, appending the postfix program:
//     sum     := product (("+" | "-") product)*
//     product := operand (("*" | "/") operand)*
//     operand := number | name | "[" name "]" | "{" metric "}" | "(" sum ")"
class TopDownFormula::Parser {
public:
    // A top-down formula: names are constants or events, and braces name metrics.
    Parser(const std::string& text, const TopDownConstants& constants, const TopDownDesc& events,
           std::vector<Op>& program)
        : m_text(text), m_constants(constants), m_events(events), m_program(program)
    {
    }

    // A table report's formula over names.
    Parser(const std::string& text, const FormulaNames& names, FormulaArithmetic arithmetic, const FormulaSums& sums,
           std::vector<Op>& program)
        : m_text(text), m_constants(kNoConstants), m_events(kNoEvents), m_program(program), m_names(&names),
          m_whole(arithmetic == FormulaArithmetic::Whole), m_sums(&sums)
    {
    }

    // The whole text must be consumed: "a b" parses a and then fails at 'b'.
    void Parse()
    {
        Sum();
        Skip();
        if (m_at != m_text.size()) {
            Fail("unexpected '" + m_text.substr(m_at, 1) + "'");
        }
    }

private:
    // Product binds tighter because each of its terms is parsed before + or - is looked at.
    void Sum() { Chain(&Parser::Product, '+', Op::Add, '-', Op::Subtract); }

    void Product() { Chain(&Parser::Operand, '*', Op::Multiply, '/', Op::Divide); }

    // term ((first | second) term)*, left-associative.
    void Chain(void (Parser::*term)(), char first, Op::Kind firstKind, char second, Op::Kind secondKind)
    {
        (this->*term)();
        for (;;) {
            const char op = Peek();
            if (op != first && op != second) {
                return;
            }
            // A Whole formula reaches this check through Product, so any '*' or '/' fails before
            // it is parsed.
            if (m_whole && (op == '*' || op == '/')) {
                Fail(std::string("'") + op + "' in a sum of counts");
            }
            ++m_at;
            (this->*term)();
            // The operator is appended after both terms, which makes chains left-associative: "a -
            // b - c" becomes a b - c -.
            m_program.push_back({op == first ? firstKind : secondKind, 0, {}});
        }
    }

    void Operand()
    {
        const char c = Peek();
        if (c == '(') {
            ++m_at;
            Sum();
            Expect(')');
        } else if (c == '{') {
            // The first closing brace ends the name, so braces cannot nest, and "{}" fails because
            // close equals the position just past '{'.
            const size_t close = m_text.find('}', ++m_at);
            if (close == std::string::npos || close == m_at) {
                Fail("a metric name in braces is expected");
            }
            const std::string name = m_text.substr(m_at, close - m_at);
            if (m_whole) {
                // In a Whole formula braces name a sum, parsed inline as if parenthesized.
                Sum(name);
            } else if (m_names != nullptr) {
                Fail("no metric in a report's formula");
            } else {
                m_program.push_back({Op::Metric, 0, name});
            }
            m_at = close + 1;
        } else if (c == '[' && m_names != nullptr) {
            const size_t close = m_text.find(']', ++m_at);
            if (close == std::string::npos || close == m_at) {
                Fail("a name in brackets is expected");
            }
            Name(m_text.substr(m_at, close - m_at));
            m_at = close + 1;
        } else if (m_whole && (std::isdigit(static_cast<unsigned char>(c)) || c == '.')) {
            // Whole numbers only: a count is never rounded.
            const size_t start = m_at;
            while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
                ++m_at;
            }
            // Fails on a lone '.', on a decimal point after the digits, or on more than 18 digits,
            // which keeps the value below 10^18 and within uint64_t.
            if (m_at == start || (m_at < m_text.size() && m_text[m_at] == '.') || m_at - start > 18) {
                Fail("a whole number below 10^18 is expected in a sum of counts");
            }
            Op op{Op::Variable, 0, {}};
            op.kind = Op::Whole;
            // The integer is kept in the op's name field, where Run and FoldTerms read it back.
            op.name = std::stoull(m_text.substr(start, m_at - start));
            m_program.push_back(op);
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const char* start = m_text.c_str() + m_at;
            char* end = nullptr;
            // strtod reads the longest number it can, including exponents, and the position moves
            // past exactly what it read.
            const double value = std::strtod(start, &end);
            m_at += static_cast<size_t>(end - start);
            m_program.push_back({Op::Number, value, {}});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = m_at;
            while (m_at < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_')) {
                ++m_at;
            }
            Name(m_text.substr(start, m_at - start));
        } else {
            // Peek gives '\0' at the end of the text, which names a formula that stops
            // mid-expression.
            Fail(c == '\0' ? "the formula ends too early" : "unexpected '" + std::string(1, c) + "'");
        }
    }

    // A named sum of a Whole formula, as if in parentheses.
    void Sum(const std::string& name)
    {
        for (const auto& sum : *m_sums) {
            if (sum.first == name) {
                // A chain of nested sums deeper than the number of sums must repeat one of them,
                // so exceeding that count means a cycle.
                if (++m_depth > m_sums->size()) {
                    Fail("the sum {" + name + "} reads itself");
                }
                // The nested parser appends to the same program; positions in its errors count
                // within the sum's own text.
                Parser(sum.second, *m_names, FormulaArithmetic::Whole, *m_sums, m_program, m_depth).Parse();
                --m_depth;
                return;
            }
        }
        Fail("unknown sum {" + name + "}");
    }

    void Name(const std::string& name)
    {
        // A report formula resolves names only against its list, to the first matching index;
        // constants and events are not searched.
        if (m_names != nullptr) {
            for (size_t k = 0; k < m_names->size(); ++k) {
                if ((*m_names)[k] == name) {
                    Op op{Op::Variable, 0, {}};
                    op.name = k;
                    m_program.push_back(op);
                    return;
                }
            }
            Fail("unknown name " + name);
        }
        // Constants are searched before events, so a constant hides an event of the same name.
        for (const auto& constant : m_constants) {
            if (constant.first == name) {
                m_program.push_back({Op::Number, constant.second, {}});
                return;
            }
        }
        for (const auto& event : m_events) {
            if (event.first == name) {
                // An event name compiles to the key its count is filled under in the model.
                m_program.push_back({Op::Count, 0, TopDownEngine::RawKey(event.second)});
                return;
            }
        }
        Fail("unknown name " + name);
    }

    char Peek()
    {
        Skip();
        return m_at < m_text.size() ? m_text[m_at] : '\0';
    }

    void Skip()
    {
        // Only spaces are skipped; a tab reaches Operand and fails as unexpected.
        while (m_at < m_text.size() && m_text[m_at] == ' ') {
            ++m_at;
        }
    }

    void Expect(char c)
    {
        if (Peek() != c) {
            Fail(std::string("'") + c + "' expected");
        }
        ++m_at;
    }

    [[noreturn]] void Fail(const std::string& what)
    {
        // Example message: formula "a +", at 3: the formula ends too early.
        throw std::invalid_argument("formula \"" + m_text + "\", at " + std::to_string(m_at) + ": " + what);
    }

    // A named sum read inside another: its depth bounds the nesting.
    Parser(const std::string& text, const FormulaNames& names, FormulaArithmetic arithmetic, const FormulaSums& sums,
           std::vector<Op>& program, size_t depth)
        : Parser(text, names, arithmetic, sums, program)
    {
        m_depth = depth;
    }

    // Empty tables give report parsers something for the reference members to bind to.
    static const TopDownConstants kNoConstants;
    static const TopDownDesc kNoEvents;

    const std::string& m_text;
    const TopDownConstants& m_constants;
    const TopDownDesc& m_events;
    std::vector<Op>& m_program;
    size_t m_at = 0;
    const FormulaNames* m_names = nullptr;
    bool m_whole = false;
    const FormulaSums* m_sums = nullptr;
    size_t m_depth = 0;
};

const TopDownConstants TopDownFormula::Parser::kNoConstants;
const TopDownDesc TopDownFormula::Parser::kNoEvents;

TopDownFormula::TopDownFormula(const std::string& text, const TopDownConstants& constants, const TopDownDesc& events)
{
    // Parse errors surface as std::invalid_argument from here.
    Parser(text, constants, events, m_program).Parse();
}

TopDownFormula::TopDownFormula(const std::string& text, const FormulaNames& names, FormulaArithmetic arithmetic,
                               const FormulaSums& sums)
    : m_arithmetic(arithmetic)
{
    Parser(text, names, arithmetic, sums, m_program).Parse();
    if (m_arithmetic == FormulaArithmetic::Whole) {
        // Folding once here lets EvaluateWhole skip the stack machine on every call.
        FoldTerms();
    }
}

void TopDownFormula::FoldTerms()
{
    // The stack machine run on sums instead of numbers: + adds the terms,
    // - adds them negated (2^64 - c), which modulo 2^64 is what the machine
    // computes on counts.
    std::vector<WholeSum> stack;
    for (const Op& op : m_program) {
        if (op.kind == Op::Variable) {
            // A name becomes a sum with coefficient 1 and constant 0; an integer becomes a
            // constant with no terms.
            stack.push_back(WholeSum{0, {WholeTerm{op.name, 1}}});
            continue;
        }
        if (op.kind == Op::Whole) {
            stack.push_back(WholeSum{static_cast<uint64_t>(op.name), {}});
            continue;
        }
        // Any operation other than + or -, or too few operands, means the program did not come
        // from a Whole parse.
        if (stack.size() < 2 || (op.kind != Op::Add && op.kind != Op::Subtract)) {
            throw std::logic_error("a sum of counts with an operation other than + and -");
        }
        WholeSum right = std::move(stack.back());
        stack.pop_back();
        WholeSum& left = stack.back();
        const bool negate = op.kind == Op::Subtract;
        // Subtracting adds the two's complement. Example: "0 + [a] - [b] + [a]" folds to constant
        // 0, a with coefficient 2 and b with 2^64 - 1.
        left.constant += negate ? uint64_t{0} - right.constant : right.constant;
        for (const WholeTerm& term : right.terms) {
            const uint64_t coefficient = negate ? uint64_t{0} - term.coefficient : term.coefficient;
            const auto same = std::find_if(left.terms.begin(), left.terms.end(),
                                           [&term](const WholeTerm& t) { return t.name == term.name; });
            if (same == left.terms.end()) {
                left.terms.push_back({term.name, coefficient});
            } else {
                // Repeated names merge into one term, so each name appears at most once.
                same->coefficient += coefficient;
            }
        }
    }
    // A well-formed program leaves exactly one sum on the stack.
    if (stack.size() != 1) {
        throw std::logic_error("a sum of counts that is not one value");
    }
    m_terms = std::move(stack.back());
}

uint64_t TopDownFormula::WholeSum::Of(const std::vector<uint64_t>& counts) const
{
    uint64_t sum = constant;
    for (const WholeTerm& term : terms) {
        // With the example above and counts a = 5, b = 3: 2 x 5 + (2^64 - 1) x 3 wraps to 10 - 3 =
        // 7. Names past the end of counts read 0.
        sum += term.coefficient * (term.name < counts.size() ? counts[term.name] : 0);
    }
    return sum;
}

const TopDownFormula::WholeSum& TopDownFormula::Terms() const
{
    // Only a Whole formula has folded terms; a real formula never runs FoldTerms.
    if (m_arithmetic != FormulaArithmetic::Whole) {
        throw std::logic_error("a formula of real numbers read as a sum of counts");
    }
    return m_terms;
}

TopDownFormula TopDownFormula::SumOf(const FormulaNames& names, const std::vector<bool>& subtract)
{
    std::string text = "0";
    for (size_t k = 0; k < names.size(); ++k) {
        // Names {x, y} with subtract {false, true} give "0 + [x] - [y]"; the leading 0 keeps an
        // empty list valid, and flags missing from subtract mean add.
        text += (k < subtract.size() && subtract[k] ? " - [" : " + [") + names[k] + "]";
    }
    return TopDownFormula(text, names, FormulaArithmetic::Whole);
}

std::vector<size_t> TopDownFormula::NamesRead() const
{
    std::vector<size_t> read;
    for (const Op& op : m_program) {
        // Indices come in order of first reading, each once; integers in a Whole formula are not
        // names and are left out.
        if (op.kind == Op::Variable && std::find(read.begin(), read.end(), op.name) == read.end()) {
            read.push_back(op.name);
        }
    }
    return read;
}

std::vector<std::string> TopDownFormula::KeysRead(int kind) const
{
    std::vector<std::string> read;
    for (const Op& op : m_program) {
        // Keys come in order of first reading, each once.
        if (op.kind == kind && std::find(read.begin(), read.end(), op.key) == read.end()) {
            read.push_back(op.key);
        }
    }
    return read;
}

std::vector<std::string> TopDownFormula::CountsRead() const
{
    return KeysRead(Op::Count);
}

std::vector<std::string> TopDownFormula::MetricsRead() const
{
    return KeysRead(Op::Metric);
}

// One stack machine for both arithmetics: on doubles every operation is the
// C++ one; on uint64_t + and - wrap around modulo 2^64 (the parser accepts
// no other operation in a sum of counts).
template <typename Number, typename ValueOf>
Number TopDownFormula::Run(const ValueOf& valueOf, const TopDownModel& counts, TopDownModel& model) const
{
    // Every formula runs every period: a short one keeps its stack here
    // rather than on the heap (the stack never holds more than the program).
    constexpr size_t kShort = 32;
    // Each op pushes at most one value, so the depth never exceeds the program's length and the
    // fixed array suffices up to 32 ops.
    Number shortStack[kShort];
    std::vector<Number> longStack;
    Number* stack = shortStack;
    if (m_program.size() > kShort) {
        longStack.resize(m_program.size());
        stack = longStack.data();
    }
    size_t depth = 0;
    const auto push = [&](Number value) { stack[depth++] = value; };
    for (const Op& op : m_program) {
        switch (op.kind) {
        case Op::Number:
            push(static_cast<Number>(op.number));
            continue;
        case Op::Count: {
            const auto found = counts.find(op.key);
            // A raw count missing from counts reads 0.
            push(static_cast<Number>(found == counts.end() ? 0.0 : found->second));
            continue;
        }
        case Op::Metric:
            // operator[] inserts 0 for a metric not yet written, so a read before the write sees 0
            // and leaves that key in the model.
            push(static_cast<Number>(model[op.key]));
            continue;
        case Op::Variable:
            push(valueOf(op));
            continue;
        case Op::Whole:
            push(static_cast<Number>(op.name));
            continue;
        default:
            break;
        }
        // A binary op pops its right operand and overwrites the left one in place.
        const Number right = stack[--depth];
        Number& left = stack[depth - 1];
        switch (op.kind) {
        case Op::Add:
            left = left + right;
            break;
        case Op::Subtract:
            left = left - right;
            break;
        case Op::Multiply:
            left = left * right;
            break;
        default:
            // On doubles, division by zero gives infinity or NaN rather than failing.
            left = left / right;
            break;
        }
    }
    // A parsed program always leaves its result on top.
    return stack[depth - 1];
}

double TopDownFormula::Evaluate(const std::vector<double>& values) const
{
    TopDownModel none;
    // No counts or metrics: variables read their position in values, 0 past the end.
    return Run<double>(
        [&values](const Op& op) { return op.name < values.size() ? values[op.name] : 0.0; }, none, none);
}

uint64_t TopDownFormula::EvaluateWhole(const std::function<uint64_t(size_t name)>& countOf) const
{
    // Throws std::logic_error for a formula that is not Whole.
    const WholeSum& terms = Terms();
    uint64_t sum = terms.constant;
    for (const WholeTerm& term : terms.terms) {
        // countOf is called once per distinct name, and the products and sum wrap modulo 2^64.
        sum += term.coefficient * countOf(term.name);
    }
    return sum;
}

double TopDownFormula::Evaluate(const TopDownModel& counts, TopDownModel& model) const
{
    // A top-down formula has no variables, so that callback is never consulted.
    return Run<double>([](const Op&) { return 0.0; }, counts, model);
}
