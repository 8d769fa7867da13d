#ifndef FLEET_FLEET_RESULTS_H
#define FLEET_FLEET_RESULTS_H

// One playbook run across a fleet, as its results directory holds it: the
// step outcomes and decisions the playbook wrote on the control node
// (tune-RUN.csv, tune-RUN-hosts.csv, drift-RUN.csv, summary.csv) and what
// it brought home per host into RESULTS/<host>/ (bios-before-RUN.cfg or
// bios-RUN.cfg, the BIOS export; ostrum-RUN[-PHASE]/ and
// welbrin-RUN[-PHASE]/, its runs unpacked). A file that is missing or does
// not read is that host's problem, named with it; the others go on.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BiosDrift.h"
#include "KeyFigures.h"

struct StepOutcome {
    std::string step;
    std::string status;
    std::string detail;
};

// What tune.yml decided for a host.
struct TuneDecision {
    std::string decision;  // keep, roll back, left alone, failed, did not come back
    std::string state;     // changed, rolled back, unchanged, rollback staged, unknown
    std::string figureBefore;
    std::string figureAfter;
    std::string changePercent;
    std::string detail;
};

struct FleetHost {
    std::string name;
    std::vector<StepOutcome> steps;
    std::optional<TuneDecision> tune;
    std::string biosFile;                 // the export read, when one was
    std::optional<BiosSettings> bios;
    std::optional<std::vector<BiosDifference>> drift;  // nothing: no baseline or no export
    std::map<std::string, MeasuredFigures> measured;   // by phase ("" for a run of one measurement)
    // Per phase, per key figure: far from the group's median (Outliers.h).
    std::map<std::string, std::vector<bool>> outliers;
    std::vector<std::string> problems;
};

struct BaselineChoice {
    std::string file;  // a settings file, or
    std::string host;  // a host of the run whose export is the baseline
};

struct Fleet {
    std::string resultsDir;
    std::string run;
    std::string baselineName;  // what the drift is measured against; empty: none
    std::vector<std::string> phases;     // the measurements' phases in order
    std::vector<std::string> stepNames;  // every step seen, in order
    std::vector<FleetHost> hosts;
    std::vector<std::string> problems;   // the run's own files
};

// The run `run` of `resultsDir`. False with the reason when there is
// nothing to report: the directory cannot be read, no file of the run, or a
// baseline that cannot be read (`baselineFailed` set then).
bool LoadFleet(const std::string& resultsDir, const std::string& run, const BaselineChoice& baseline, Fleet& fleet,
               std::string& reason, bool& baselineFailed);

// "1.6", "143051.15": a figure as the page and the CSV show it.
std::string FigureText(double value);

// A step as one cell: its status, and its detail after a colon.
std::string StepText(const StepOutcome& step);

// The column of a key figure in a phase: "IPC", "after L3 BW (MB/s)".
std::string FigureColumn(const std::string& phase, const KeyFigure& figure);

#endif
