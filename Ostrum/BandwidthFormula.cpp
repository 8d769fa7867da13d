/*
 * Turns event counts into megabytes and sums lists of counts. Each of the two megabyte formulas is
 * parsed once, on first use, into a static that is then reused; a sum's formula is built anew on
 * each call.
 */
#include "BandwidthFormula.h"

#include <string>

#include "BandwidthRows.h"
#include "TopDownFormula.h"

namespace {

const FormulaNames kNames = {"count", "bytes"};

double Megabytes(const char* text, uint64_t count, double bytes)
{
    static const TopDownFormula die(kDieMegabytes, kNames, FormulaArithmetic::Real);
    static const TopDownFormula total(kTotalMegabytes, kNames, FormulaArithmetic::Real);
    // The formula is chosen by comparing pointers, not text, so only the `kDieMegabytes` pointer
    // itself picks the die formula and every other pointer picks the total one.
    return (text == kDieMegabytes ? die : total).Evaluate({static_cast<double>(count), bytes});
}

}  // namespace

double DieMegabytes(uint64_t count, double bytes)
{
    return Megabytes(kDieMegabytes, count, bytes);
}

double TotalMegabytes(uint64_t count, double bytes)
{
    return Megabytes(kTotalMegabytes, count, bytes);
}

uint64_t SumOfCounts(const std::vector<uint64_t>& counts)
{
    FormulaNames names;
    for (size_t k = 0; k < counts.size(); ++k) {
        // Each name stands for one position in `counts`: for three counts the names are count0,
        // count1 and count2, and the formula reads `counts[k]` for the k-th name.
        names.push_back("count" + std::to_string(k));
    }
    return TopDownFormula::SumOf(names).EvaluateWhole([&counts](size_t name) { return counts[name]; });
}
