#ifndef OSTRUM_RUN_RECORDS_OF_H
#define OSTRUM_RUN_RECORDS_OF_H

// The records the data files are written from, taken from a run's
// collectors: each collector's last report under the name the table of
// reports gave it ("other" for one made outside it), and the machine and
// what the collectors count.

#include <vector>

#include "Ostrum.h"
#include "RunRecords.h"

RunShape RunShapeOf(const std::vector<Ostrum*>& collectors);
std::vector<ReportRecord> RunRecordsOf(const std::vector<Ostrum*>& collectors);

#endif
