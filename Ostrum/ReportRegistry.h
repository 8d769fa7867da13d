#ifndef OSTRUM_REPORT_REGISTRY_H
#define OSTRUM_REPORT_REGISTRY_H

// Every report Ostrum can print, in one table: the -m mode that asks for it,
// the name the data files give it, whether the machine's model has it, how it
// is made, which privilege levels it counts, what it counts on and where it
// stands in the page. The command line, the run and the data files all read
// this table; adding a report is one entry here plus its collector.
//
// The table's order is the order in which the reports are made and printed.

#include <string>
#include <vector>

#include "OstrumModel.h"
#include "OstrumTypes.h"

class Ostrum;

// Where a report stands when the page has two columns.
enum class ReportColumn { Left, Right };

struct ReportKind {
    // The -m mode that creates the report.
    const char* mode;
    // The report's name in the data files.
    const char* part;
    // Whether the processor model has the report.
    bool (*offered)(const OstrumModel& model);
    // A new collector of the report for the model.
    Ostrum* (*make)(const OstrumModel& model, int pid, const std::string& cpu, const ParamMap& params);
    // Uncore counters count every privilege level and the whole machine,
    // whatever -s, -c or -p said.
    bool wholeMachine;
    ReportColumn column;
    // Whether the data files keep per-CPU counts for it (the reports with
    // die columns).
    bool perCpu;
};

// One line of the help per mode.
struct ModeKind {
    const char* mode;
    const char* help;
};

namespace ReportRegistry {

// Every report, in the order of making and printing.
const std::vector<ReportKind>& Reports();

// Every -m mode but "all", in the order the help lists them.
const std::vector<ModeKind>& Modes();

// The -m modes the model has a report for ("all" aside), in the help's order.
std::vector<std::string> ModesOf(const OstrumModel& model);

// Whether the model has a report for the -m mode.
bool Measures(const OstrumModel& model, const std::string& mode);

// The report of the data files' name `part` (nullptr for none).
const ReportKind* Find(const std::string& part);

// The collectors of the requested modes that the model has, in table order,
// each handed its row (Ostrum::Kind).
std::vector<Ostrum*> Make(const OstrumModel& model, const ModeMap& modes, int pid, const std::string& cpu,
                          const ParamMap& params);

}  // namespace ReportRegistry

#endif
