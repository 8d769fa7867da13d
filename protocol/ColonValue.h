#ifndef PROTOCOL_COLONVALUE_H
#define PROTOCOL_COLONVALUE_H

#include <string>

// The one BIOS attribute whose values hold colons (BootOrder, "Pxe:1;Hdd:0").
// In scenario files and in the tool's attribute listing its value runs to the
// end of the line, where every other value ends at its next colon.
std::string ColonValueName();

#endif
