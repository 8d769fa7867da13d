#ifndef QUENDAR_MACHINECONTEXTHTML_H
#define QUENDAR_MACHINECONTEXTHTML_H

// The machine's context at the top of a run's page: one table of every
// field by the name the data files and comparisons give it
// ("kernel.release", "firmware_attributes.<device>.attributes.<name>"),
// folded away when it is long (a BIOS lists hundreds of attributes) so the
// figures stay in sight. Every value is escaped.

#include <string>

#include "MachineContext.h"

// Up to this many rows the table shows open.
constexpr size_t kContextRowsShownOpen = 24;

// <details id="context"> with the table.
std::string MachineContextHtml(const MachineContext& context);

#endif
