#ifndef OSTRUM_FORMULA_RATIO_H
#define OSTRUM_FORMULA_RATIO_H

// A share a table report shows: a sum of counts over a sum of counts, written
// "hits / of" in the report's description (models/common/*.json), each side
// a Whole formula (TopDownFormula), and the rules every share obeys, written
// once here: a difference of estimated counts below zero is no count, a
// figure can be held at its reference, and the division is not guarded, so a
// zero total shows as inf or nan as the user has always seen it.

#include <cstdint>
#include <functional>
#include <string>

#include "TopDownFormula.h"

class FormulaRatio {
public:
    // Throws std::invalid_argument naming the fault when the text is not one
    // Whole formula over another (the build refuses such descriptions).
    FormulaRatio(const std::string& text, const FormulaNames& names, const FormulaSums& sums = {});

    const TopDownFormula& Hits() const { return m_hits; }
    const TopDownFormula& Of() const { return m_of; }

    // Multiplexing scales each count on its own, so a difference of them can
    // fall below zero: that is no hit rather than a wrapped-around count.
    static int64_t NotBelowZero(int64_t count) { return count < 0 ? 0 : count; }

    // A figure held at its reference (a miss count never above its references).
    static int64_t HeldAt(int64_t figure, int64_t reference) { return figure > reference ? reference : figure; }

    // value / total; a zero total gives inf or NaN.
    static double Quotient(double value, double total) { return value / total; }

    // value / total * 100 in that order; a zero total gives inf or NaN.
    static double Percent(double value, double total) { return Quotient(value, total) * 100; }

private:
    // The text on each side of the one division outside any parentheses.
    static std::string Side(const std::string& text, bool left);

    TopDownFormula m_hits;
    TopDownFormula m_of;
};

#endif
