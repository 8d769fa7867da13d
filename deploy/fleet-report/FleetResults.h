#ifndef FLEET_FLEET_RESULTS_H
#define FLEET_FLEET_RESULTS_H

// One playbook run across a fleet, as its results directory holds it: the
// step outcomes and decisions the playbook wrote on the control node
// (tune-RUN.csv, tune-RUN-hosts.csv, tune-RUN-changes.csv, drift-RUN.csv,
// summary.csv) and what it brought home per host into RESULTS/<host>/: the
// BIOS exports (bios-before-RUN.cfg at the run's start and bios-end-RUN.cfg
// at its end for tune.yml, bios-RUN.cfg for drift.yml) and its runs
// unpacked (ostrum-RUN[-PHASE]/, welbrin-RUN[-PHASE]/). A file that is
// missing or does not read is that host's problem, named with it; the
// others go on.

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

// What tune.yml decided for a host, and the reading it decided on: the
// figure's mean over the runs before and after, the change of the means in
// % of the base, its 99 % interval (in the figure's unit) and its reading
// by ostrum-report --compare.
struct TuneDecision {
    std::string decision;  // keep, roll back, left alone, failed, did not come back
    std::string state;     // changed, rolled back, partly rolled back, unchanged, rollback staged, unknown
    std::string figureBefore;
    std::string figureAfter;
    std::string changePercent;
    std::string ciLow;
    std::string ciHigh;
    std::string samplesBefore;
    std::string samplesAfter;
    std::string readsAs;
    std::string reason;  // why the decision, in one line
    std::string detail;  // the last step's detail
};

// An attribute whose value the change put in force differs from the one
// in force at the run's start (tune-RUN-changes.csv).
struct AttributeChange {
    std::string attribute;
    std::string before;  // "(not exported)" where the export could not carry it
    std::string after;
    std::string kind;  // asked, not asked, ignored (tune_ignore_attributes), staged (brought on purpose)
};

struct FleetHost {
    std::string name;
    std::vector<StepOutcome> steps;
    std::optional<TuneDecision> tune;
    std::vector<AttributeChange> changes;
    // The settings in force at the run's start and at its end (after a
    // keep or a roll-back); a run that changes nothing has one export,
    // both. Nothing where no export was taken or read.
    std::optional<BiosSettings> biosStart;
    std::optional<BiosSettings> biosEnd;
    bool biosEndOwnExport = false;  // the end read from an export of its own
    // Against the baseline; nothing: no baseline, or no export.
    std::optional<std::vector<BiosDifference>> driftStart;
    std::optional<std::vector<BiosDifference>> driftEnd;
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
    bool endsApart = false;    // some host's settings at the end were exported apart from the start's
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
