#include "TopDownFormula.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

// Recursive descent over the text, appending the postfix program:
//     sum     := product (("+" | "-") product)*
//     product := operand (("*" | "/") operand)*
//     operand := number | name | "{" metric "}" | "(" sum ")"
class TopDownFormula::Parser {
public:
    Parser(const std::string& text, const TopDownConstants& constants, const TopDownDesc& events,
           std::vector<Op>& program)
        : m_text(text), m_constants(constants), m_events(events), m_program(program)
    {
    }

    void Parse()
    {
        Sum();
        Skip();
        if (m_at != m_text.size()) {
            Fail("unexpected '" + m_text.substr(m_at, 1) + "'");
        }
    }

private:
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
            ++m_at;
            (this->*term)();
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
            const size_t close = m_text.find('}', ++m_at);
            if (close == std::string::npos || close == m_at) {
                Fail("a metric name in braces is expected");
            }
            m_program.push_back({Op::Metric, 0, m_text.substr(m_at, close - m_at)});
            m_at = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const char* start = m_text.c_str() + m_at;
            char* end = nullptr;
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
            Fail(c == '\0' ? "the formula ends too early" : "unexpected '" + std::string(1, c) + "'");
        }
    }

    void Name(const std::string& name)
    {
        for (const auto& constant : m_constants) {
            if (constant.first == name) {
                m_program.push_back({Op::Number, constant.second, {}});
                return;
            }
        }
        for (const auto& event : m_events) {
            if (event.first == name) {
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
        throw std::invalid_argument("formula \"" + m_text + "\", at " + std::to_string(m_at) + ": " + what);
    }

    const std::string& m_text;
    const TopDownConstants& m_constants;
    const TopDownDesc& m_events;
    std::vector<Op>& m_program;
    size_t m_at = 0;
};

TopDownFormula::TopDownFormula(const std::string& text, const TopDownConstants& constants, const TopDownDesc& events)
{
    Parser(text, constants, events, m_program).Parse();
}

double TopDownFormula::Evaluate(const TopDownModel& counts, TopDownModel& model) const
{
    std::vector<double> stack;
    stack.reserve(m_program.size());
    for (const Op& op : m_program) {
        switch (op.kind) {
        case Op::Number:
            stack.push_back(op.number);
            continue;
        case Op::Count: {
            const auto found = counts.find(op.key);
            stack.push_back(found == counts.end() ? 0.0 : found->second);
            continue;
        }
        case Op::Metric:
            stack.push_back(model[op.key]);
            continue;
        default:
            break;
        }
        const double right = stack.back();
        stack.pop_back();
        double& left = stack.back();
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
            left = left / right;
            break;
        }
    }
    return stack.back();
}
