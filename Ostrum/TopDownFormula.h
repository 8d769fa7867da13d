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

#include <string>
#include <utility>
#include <vector>

#include "TopDownEngine.h"

// The constants of a model: name and value.
using TopDownConstants = std::vector<std::pair<std::string, double>>;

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

private:
    struct Op {
        enum Kind { Number, Count, Metric, Add, Subtract, Multiply, Divide } kind;
        double number;
        std::string key;  // raw-count key of a Count, metric key of a Metric
    };

    class Parser;

    std::vector<Op> m_program;  // postfix
};

#endif
