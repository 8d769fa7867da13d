#ifndef OSTRUM_BANDWIDTH_FORMULA_H
#define OSTRUM_BANDWIDTH_FORMULA_H

// The megabytes the bandwidth report shows for a count of events that each
// move a number of bytes: the formulas of models/common/bandwidth.json,
// parsed once. The counts are already rates per second (the collectors ask
// the counter set for them), so a megabyte count is megabytes per second.

#include <cstdint>
#include <vector>

// In a die's cell, and in every cell of the L3 and DDR rows.
double DieMegabytes(uint64_t count, double bytes);
// In the TOTAL column of the L1 and L2 rows.
double TotalMegabytes(uint64_t count, double bytes);

// The counts summed in the order given, on 64-bit integers (the traffic of
// several units or of reads and writes, before it becomes megabytes).
uint64_t SumOfCounts(const std::vector<uint64_t>& counts);

#endif
