#ifndef OSTRUM_SHARE_ROWS_H
#define OSTRUM_SHARE_ROWS_H

// The rows of the share reports as their descriptions give them
// (models/common/miss-ratios.json, access-rows.json, prefetch-rates.json,
// turned into tables when Ostrum is built): the data the one share engine
// (ShareReport) computes. The build refuses a row the engine cannot
// compute, so every row here is one it can.

#include <vector>

#include "ShareReport.h"

namespace ShareRows {

// The cache and TLB miss ratios, over the architectural event names.
const ShareTable& MissRatios();
// The raw code of each name MissRatios() reads, by position.
const std::vector<int>& MissRatioCodes();

// The access localities, over every access event a model names.
const ShareTable& AccessLocality();

// The prefetch hit rates, over the six prefetch events.
const ShareTable& PrefetchRates();

}  // namespace ShareRows

#endif
