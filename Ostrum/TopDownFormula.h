#ifndef OSTRUM_TOPDOWN_FORMULA_H
#define OSTRUM_TOPDOWN_FORMULA_H

// One top-down formula of a model description, such as
//
//     (FetchBubbles - {FrontLatencyBound}) / (Slots * Cycles)
//
// parsed once and evaluated every period. A bare name is a constant of the
// model or the count of one of its events; {name} is a metric an earlier
// formula wrote; numbers are decimal. + - * / are left-associative with the
// usual precedence and work on doubles as C++ does: a division by zero gives
// inf or NaN, and NaN goes through every later operation.
//
// The table reports' formulas are built over a list of names instead (a name
// with blanks is written in [brackets], as [SMS Good Prefetch]) in one of two
// arithmetics: Real, the doubles above over the names' values, as the
// bandwidth rows compute megabytes; or Whole, sums and differences of counts
// on 64-bit integers that wrap around as unsigned counts do, where {name} is
// a named sum of the report's own (a level's hits), numbers are whole, and
// nothing but + and - is accepted, so that a count is never rounded on its
// way to a share.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TopDownEngine.h"

// The constants of a model: name and value.
using TopDownConstants = std::vector<std::pair<std::string, double>>;

// The names a table report's formula reads, by position.
using FormulaNames = std::vector<std::string>;
// The named sums a Whole formula may read in braces: name and formula text.
using FormulaSums = std::vector<std::pair<std::string, std::string>>;

enum class FormulaArithmetic { Real, Whole };

class TopDownFormula {
public:
    // Throws std::invalid_argument naming the fault on a formula that does not
    // parse or names an unknown constant or event (the build refuses such
    // descriptions, so a running program never sees one).
    TopDownFormula(const std::string& text, const TopDownConstants& constants, const TopDownDesc& events);

    // The value for one period. An event reads its count in counts (0 when
    // counts has none); a metric reads model, as written so far (a metric
    // never written reads 0 and is added to the model, as its report would).
    double Evaluate(const TopDownModel& counts, TopDownModel& model) const;

    // A formula of a table report over names (see above). Throws
    // std::invalid_argument naming the fault, as the constructor above.
    TopDownFormula(const std::string& text, const FormulaNames& names, FormulaArithmetic arithmetic,
                   const FormulaSums& sums = {});

    // A Real formula's value: values[k] is the value of names[k].
    double Evaluate(const std::vector<double>& values) const;

    // A Whole formula's value: countOf(k) is the count of names[k]; the sum
    // wraps around modulo 2^64 (read it as signed for a difference).
    uint64_t EvaluateWhole(const std::function<uint64_t(size_t name)>& countOf) const;

    // A Whole formula as the sum it is: `constant` plus each term's
    // coefficient times the count of names[term.name], all modulo 2^64.
    // Sums and differences of counts on wrapping integers are exactly such a
    // sum, so a report can add the counts up first (a die's CPUs) and apply
    // the formula once, with the same value as EvaluateWhole on each CPU
    // summed. Each name stands in one term, in the order first read.
    struct WholeTerm {
        size_t name;
        uint64_t coefficient;
    };
    struct WholeSum {
        uint64_t constant = 0;
        std::vector<WholeTerm> terms;

        // The sum over counts[name] (0 for a name past the list).
        uint64_t Of(const std::vector<uint64_t>& counts) const;
    };
    // Throws std::logic_error for a Real formula.
    const WholeSum& Terms() const;

    // The Whole formula "0 + [names[0]] + [names[1]] ..." over names, a name
    // subtracted where subtract says so: a list of counts summed in order.
    static TopDownFormula SumOf(const FormulaNames& names, const std::vector<bool>& subtract = {});

    // The positions in names the formula reads, each once, in the order it
    // first reads them.
    std::vector<size_t> NamesRead() const;
    // The raw-count keys a model's formula reads, each once, in the order it
    // first reads them.
    std::vector<std::string> CountsRead() const;
    // The metric keys a model's formula reads, each once, in the order it
    // first reads them.
    std::vector<std::string> MetricsRead() const;

private:
    struct Op {
        enum Kind { Number, Count, Metric, Variable, Whole, Add, Subtract, Multiply, Divide } kind;
        double number;
        std::string key;  // raw-count key of a Count, metric key of a Metric
        size_t name = 0;  // position in the names of a Variable, value of a Whole number
    };

    class Parser;

    // The keys of the operations of `kind` (Count or Metric), each once, in
    // the order the program first reads them.
    std::vector<std::string> KeysRead(int kind) const;

    template <typename Number, typename ValueOf>
    Number Run(const ValueOf& valueOf, const TopDownModel& counts, TopDownModel& model) const;

    // The Whole program folded into its terms, once.
    void FoldTerms();

    std::vector<Op> m_program;  // postfix
    FormulaArithmetic m_arithmetic = FormulaArithmetic::Real;
    WholeSum m_terms;  // of a Whole formula
};

#endif
