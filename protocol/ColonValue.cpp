/*
 * Returns the name of the single attribute whose values may hold colons.
 */
#include "ColonValue.h"

#include "obfuscator.h"

std::string ColonValueName()
{
    return OBFUSCATED("BootOrder");
}
