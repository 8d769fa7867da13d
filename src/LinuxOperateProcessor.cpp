// Which processor of the family this is, and how many processors the
// system has configured.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LinuxOperate.h"
#include "Logger.h"
#include "ProcessorModels.h"
#include "SysRoot.h"

namespace {
// Each translation unit has its own `log` and `innerStr` in an anonymous namespace, and the
// QUENDAR_LOG calls below go through them.
Logger log;
String innerStr;

// Only the first processor's entry matters.
constexpr size_t kCpuinfoHead = 4095;

// The hexadecimal value after the first ":" that follows `field`; 0 when
// the field is missing.
unsigned long HexField(const std::string& text, const char* field)
{
    // Only the first occurrence of `field` is used, and so is the first ':' after it; strtoul with
    // base 16 skips leading blanks and accepts a 0x prefix, so "CPU part\t: 0x1f" gives 31.
    const size_t at = text.find(field);
    if (at == std::string::npos) {
        return 0;
    }
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) {
        return 0;
    }
    // A field whose value has no hex digits also yields 0, the same result as a missing field.
    return std::strtoul(text.c_str() + colon + 1, nullptr, 16);
}

// True only for "cpu" followed by one or more decimal digits: "cpu12" passes, while "cpu",
// "cpufreq" and "cpuidle" fail.
bool IsCpuDirName(const char* name)
{
    if (std::strncmp(name, "cpu", 3) != 0 || name[3] == '\0') {
        return false;
    }
    for (const char* p = name + 3; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}
}  // namespace

// Reads at most the first 4095 bytes of cpuinfo through the description root, takes the
// implementer and part numbers, and returns the name of the first table entry with both equal. If
// the file cannot be opened, both numbers read as 0.
std::string LinuxOperate::GetQuendarProcessor()
{
    std::string head;
    std::FILE* file = std::fopen(SysRoot::Resolve("/proc/cpuinfo").c_str(), "r");
    if (file != nullptr) {
        char buffer[kCpuinfoHead + 1] = {0};
        const size_t n = std::fread(buffer, 1, kCpuinfoHead, file);
        std::fclose(file);
        // The length comes from fread's count, so a short read keeps only what was read.
        head.assign(buffer, n);
    }
    const unsigned long implementer = HexField(head, "CPU implementer");
    const unsigned long part = HexField(head, "CPU part");
    std::string label;
    for (size_t i = 0; i < kProcessorModelIdCount; ++i) {
        const ProcessorModelId& model = kProcessorModelIds[i];
        if (model.implementer == implementer && model.part == part) {
            label = model.name;
            break;
        }
    }
    QUENDAR_LOG(DEBUG, "Get Process Type: %s", label.c_str());
    return label;
}

bool LinuxOperate::CheckIfQuendarProcessor()
{
    // The processor counts as one of the family exactly when the table lookup found a name.
    return !GetQuendarProcessor().empty();
}

bool LinuxOperate::ProcessorCheck()
{
    return CheckIfQuendarProcessor();
}

int LinuxOperate::GetCoreCount()
{
    // Returns the value computed once in the constructor; it is not re-read.
    return m_coreCount;
}

int LinuxOperate::ConfiguredCoreCount()
{
    if (!SysRoot::IsDescribed()) {
        // Without a description the live configured count is used; sysconf reports -1 on failure,
        // and that value is passed on unchanged.
        return static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF));
    }
    // A described machine has as many processors as cpu<n> directories.
    int count = 0;
    DIR* dir = ::opendir(SysRoot::Resolve("/sys/devices/system/cpu").c_str());
    if (dir == nullptr) {
        // An unreadable cpu directory yields 0 processors.
        return 0;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        // The name check alone would also count a plain file named like cpu3, so the entry must
        // also be a directory.
        if (IsCpuDirName(entry->d_name) && m_fop->isDir(SysRoot::Resolve(std::string("/sys/devices/system/cpu/") + entry->d_name))) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}
