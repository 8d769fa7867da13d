/*
 * Looks a file name up in the ResultFiles() table: one function returns its description, and the
 * other tells whether it is a sampled result file.
 */
#include "RunFiles.h"

#include "ResultFiles.h"

std::string DescribeRunFile(const std::string& name)
{
    for (const ResultFileInfo& info : ResultFiles()) {
        if (name == info.name) {
            return info.holds;
        }
    }
    // No entry of the table has this name.
    return "";
}

bool IsBlockResultFile(const std::string& name)
{
    for (const ResultFileInfo& info : ResultFiles()) {
        if (info.sampled && name == info.name) {
            return true;
        }
    }
    return false;
}
