#ifndef QUENDAR_PROCESSOR_MODELS_H
#define QUENDAR_PROCESSOR_MODELS_H

// The processor models the tools know, as identified by the first CPU's
// implementer and part in /proc/cpuinfo. The table is generated at build time
// from the model descriptions under models/ (models/generate.py).

#include <cstddef>

struct ProcessorModelId {
    unsigned long implementer;
    unsigned long part;
    const char* name;
};

extern const ProcessorModelId kProcessorModelIds[];
extern const size_t kProcessorModelIdCount;

#endif
