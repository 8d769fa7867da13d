/*
 * Renders a MachineContext as one collapsible HTML block. Rows flattens the table-driven fields,
 * then the sysctls, then each firmware interface, into dotted name and value pairs.
 * MachineContextHtml escapes each pair into one table row. The block starts open only when the row
 * count is at most kContextRowsShownOpen.
 */
#include "MachineContextHtml.h"

#include <utility>
#include <vector>

#include "HtmlText.h"

namespace {

// Every field and its value, in the order of the data files.
std::vector<std::pair<std::string, ContextValue>> Rows(const MachineContext& context)
{
    std::vector<std::pair<std::string, ContextValue>> rows;
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        const ContextField& field = kContextFields[i];
        const std::string group = field.group;
        // A field with no group keeps its bare key, while a field in group "kernel" with key
        // "release" becomes "kernel.release".
        rows.emplace_back((group.empty() ? "" : group + ".") + field.key, ContextFieldText(context, field));
    }
    for (const auto& [name, value] : context.sysctls) {
        rows.emplace_back("sysctls." + name, value);
    }
    for (const FirmwareInterface& interface : context.firmwareInterfaces) {
        const std::string prefix = "firmware_attributes." + interface.device + ".";
        // Each interface always gets a pending_reboot row; it stays an empty ContextValue when the
        // reboot state is unknown.
        ContextValue pending;
        if (interface.pendingReboot) {
            pending = *interface.pendingReboot ? "true" : "false";
        }
        rows.emplace_back(prefix + "pending_reboot", pending);
        for (const auto& [name, value] : interface.attributes) {
            rows.emplace_back(prefix + "attributes." + name, value);
        }
    }
    return rows;
}

}  // namespace

std::string MachineContextHtml(const MachineContext& context)
{
    const auto rows = Rows(context);
    // The row count decides both the open attribute and the number shown in the summary.
    std::string html = std::string("<details id=\"context\"") + (rows.size() <= kContextRowsShownOpen ? " open" : "") +
                       "><summary>The machine's context: " + std::to_string(rows.size()) +
                       " settings (kernel, sysctls, BIOS)</summary>\n<table class=\"context\">\n";
    for (const auto& [field, value] : rows) {
        // Both the name and the value are escaped, because sysctl and firmware attribute names are
        // read from the machine, like their values.
        html += "<tr><th>" + HtmlEscape(field) + "</th><td>" + HtmlEscape(ContextValueShown(value)) + "</td></tr>\n";
    }
    return html + "</table>\n</details>\n";
}
