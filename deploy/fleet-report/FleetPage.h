#ifndef FLEET_FLEET_PAGE_H
#define FLEET_FLEET_PAGE_H

// fleet.html: the run across the fleet on one self-contained page (no
// script, nothing loaded from elsewhere, every text from a host escaped):
// per host its decision and the figure behind it, where its BIOS settings
// drift from the baseline, each step's outcome, its key figures per
// measurement with the outliers marked, and what could not be read.

#include <string>

#include "FleetResults.h"

std::string FleetPageHtml(const Fleet& fleet);

#endif
