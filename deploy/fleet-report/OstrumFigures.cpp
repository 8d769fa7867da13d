/*
 * Reads one Ostrum run's key figures by loading the run and passing it, alone, through the run
 * comparison. Each compared figure is then matched to the table by report, row and column. A run
 * that fails to load adds its error and no run to the means.
 */
#include "KeyFigures.h"

#include "RunComparison.h"
#include "RunDocument.h"

void ReadOstrumFigures(const std::string& runDirectory, MeasuredFigures& figures)
{
    figures.values.resize(KeyFigures().size());
    ComparedRun run;
    std::string error;
    if (!LoadComparedRun(runDirectory, run, error)) {
        figures.problems.push_back(error);
        return;
    }
    figures.anyRun = true;
    std::vector<ComparedRun> one;
    one.push_back(std::move(run));
    const RunComparison read = CompareRuns(std::move(one));
    OneRunFigures values;
    for (const FigureComparison& figure : read.figures) {
        // Only figures with a negative die and instance 0 that hold a value for the run are taken.
        if (figure.key.die >= 0 || figure.key.instance != 0 || figure.runs.empty() || !figure.runs[0].value) {
            continue;
        }
        for (size_t i = 0; i < KeyFigures().size(); ++i) {
            const KeyFigure& key = KeyFigures()[i];
            if (std::string(key.tool) == "ostrum" && figure.key.report == key.report && figure.key.row == key.row &&
                figure.key.column == key.column) {
                FillFigure(values, i, *figure.runs[0].value);
            }
        }
    }
    AddRunFigures(figures, values);
}

