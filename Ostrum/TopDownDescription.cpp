/*
 * Finds a variant's description by its collector class name, scanning the table in order so the
 * first match wins, and throws when none matches.
 */
#include "TopDownDescription.h"

#include <stdexcept>

const TopDownDescription& TopDownDescriptionOf(const std::string& className)
{
    for (const TopDownDescription& description : kTopDownDescriptions) {
        if (className == description.className) {
            return description;
        }
    }
    throw std::out_of_range("no model describes the top-down variant " + className);
}
