#ifndef WELBRIN_RUN_FILES_H
#define WELBRIN_RUN_FILES_H

// The files a Welbrin run leaves in its output directory, with one line on
// what each holds: the index of the page, and how a directory is known as
// a Welbrin run.

#include <string>

// The description of a file of the output directory; empty for a file
// Welbrin does not write.
std::string DescribeRunFile(const std::string& name);

// Result files in the block format: a directory with none of them (and no
// run record) is no Welbrin run.
bool IsBlockResultFile(const std::string& name);

extern const char kReportFile[];

#endif
