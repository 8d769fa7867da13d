#ifndef QUENDAR_MACHINECONTEXTJSON_H
#define QUENDAR_MACHINECONTEXTJSON_H

// The machine's context in the runs' data files, and back. The object:
//
//   host_name, cpu_frequency_governor, smt_control, numa_balancing: text
//   processor: {model: text, cpus: number (configured CPUs, offline ones included)}
//   kernel: {release: text, command_line: text}
//   transparent_hugepage: {enabled: text, defrag: text}
//   sysctls: {"<name>": text, ...}            (names with dots: vm.swappiness)
//   bios: {vendor: text, version: text, date: text}
//   firmware_attributes: [{device: text, pending_reboot: true/false/null,
//                          attributes: {"<name>": text, ...}}, ...]
//
// A value the machine does not publish is null. Text is the machine's own,
// except that bytes which are not UTF-8 are written as U+FFFD. A reader
// takes a missing field as null and ignores fields it does not know, so
// runs recorded by older and newer programs still read.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MachineContext.h"

nlohmann::ordered_json MachineContextToJson(const MachineContext& context);

// The context from its object; nothing, and in `error` one line naming the
// field, when the document is not such an object or a field has the wrong
// type.
std::optional<MachineContext> MachineContextFromJson(const nlohmann::ordered_json& json, std::string& error);

// The same as text (one line), and from text.
std::string MachineContextJsonText(const MachineContext& context);
std::optional<MachineContext> ParseMachineContextJson(const std::string& text, std::string& error);

#endif
