/*
 * Fills one run's key figures from the headline rows of a Welbrin run. The values are sized to
 * KeyFigures before anything else, so every figure has a slot even when the run cannot be loaded
 * or the build reads no Welbrin runs. A headline fills each key whose tool is welbrin and whose
 * row matches its name.
 */
#include "KeyFigures.h"

#ifdef FLEET_WITH_WELBRIN
#include "PageParts.h"
#include "RunData.h"
#endif

void ReadWelbrinFigures(const std::string& runDirectory, MeasuredFigures& figures)
{
    figures.values.resize(KeyFigures().size());
#ifdef FLEET_WITH_WELBRIN
    RunData run;
    std::string reason;
    if (!LoadRun(runDirectory, run, reason)) {
        figures.problems.push_back(reason);
        return;
    }
    // AnyRun is set only once the run has loaded.
    figures.anyRun = true;
    OneRunFigures values;
    for (const PageParts::Headline& headline : PageParts::HeadlineFigures(run)) {
        for (size_t i = 0; i < KeyFigures().size(); ++i) {
            const KeyFigure& key = KeyFigures()[i];
            if (std::string(key.tool) == "welbrin" && headline.name == key.row) {
                FillFigure(values, i, headline.value);
            }
        }
    }
    AddRunFigures(figures, values);
#else
    figures.problems.push_back(runDirectory + ": Welbrin's runs are read by the x86-64 build of this program");
#endif
}
