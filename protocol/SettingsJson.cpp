/*
 * Builds the one-line JSON object for the apply step, keeping the given order; no settings gives
 * {}.
 */
#include "SettingsJson.h"

#include "JsonQuote.h"

std::string SettingsJson(std::vector<std::pair<std::string, std::string>> settings)
{
    std::string json = "{";
    for (size_t i = 0; i < settings.size(); ++i) {
        // Commas go only between pairs, never trailing.
        if (i != 0) {
            json += ",";
        }
        json += JsonQuoted(settings[i].first) + " : " + JsonQuoted(settings[i].second);
    }
    return json + "}";
}
