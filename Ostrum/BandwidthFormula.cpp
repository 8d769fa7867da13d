#include "BandwidthFormula.h"

#include "BandwidthRows.h"
#include "TopDownFormula.h"

namespace {

const FormulaNames kNames = {"count", "bytes"};

double Megabytes(const char* text, uint64_t count, double bytes)
{
    static const TopDownFormula die(kDieMegabytes, kNames, FormulaArithmetic::Real);
    static const TopDownFormula total(kTotalMegabytes, kNames, FormulaArithmetic::Real);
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
