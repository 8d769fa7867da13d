#ifndef OSTRUM_VERSION_H
#define OSTRUM_VERSION_H

// What `ostrum -v` prints and the data files record as the tool's version.
constexpr const char* kOstrumVersion = "5.1";
constexpr const char* kOstrumBuildTime = "20241209103814";

#endif
