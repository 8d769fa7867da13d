#include "Machine.h"

#include <map>
#include <mutex>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "String.h"
#include "SysRoot.h"

namespace {

const char* kDevices = "/sys/bus/event_source/devices";

// Integer division that gives 0 for a zero divisor (a machine description
// without dies or sockets must not stop the program).
int Div(int a, int b)
{
    return b == 0 ? 0 : a / b;
}

bool DeviceExists(const std::string& name)
{
    FileOperate fop;
    return fop.ExistFile(SysRoot::Resolve(std::string(kDevices) + "/" + name));
}

// The SCCLs that have a home agent (any of 32) among the first 16.
std::vector<int> ScanSccls()
{
    std::vector<int> sccls;
    for (int s = 0; s < 16; ++s) {
        for (int h = 0; h < 32; ++h) {
            if (DeviceExists("vexa_sccl" + std::to_string(s) + "_hha" + std::to_string(h))) {
                sccls.push_back(s);
                break;
            }
        }
    }
    return sccls;
}

// The L3 cluster devices of SCCL 1, which stands for every SCCL: clusters 0
// to min(31, cores per SCCL / 4) are probed.
int ScanClustersPerSccl(int cores, size_t scclCount)
{
    const int coresPerSccl = Div(cores, static_cast<int>(scclCount));
    int count = 0;
    for (int k = 0;; ++k) {
        if (DeviceExists("vexa_sccl1_l3c" + std::to_string(k))) {
            ++count;
        }
        if (!(k < 31 && (k + 1) * 4 <= coresPerSccl)) {
            break;
        }
    }
    return count;
}

}  // namespace

Machine Machine::Read()
{
    LinuxOperate lop;
    Machine m;
    m.processorCount = lop.GetProcessorCount();
    m.cores = lop.GetCoreCount();
    m.dieCount = lop.GetDieCount();
    m.sccls = ScanSccls();
    m.corePerDie = Div(m.cores, m.dieCount);
    m.corePerProcessor = Div(m.cores, m.processorCount);
    m.diePerProcessor = Div(m.dieCount, m.processorCount);
    m.clusterCount = Div(m.cores, m.corePerCluster);
    m.clusterPerDie = Div(m.clusterCount, m.dieCount);
    m.clusterPerSccl = ScanClustersPerSccl(m.cores, m.sccls.size());
    return m;
}

std::shared_ptr<const Machine> Machine::Current()
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Machine>> readings;
    const std::string root = SysRoot::Root();
    const std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<const Machine>& reading = readings[root];
    if (!reading) {
        reading = std::make_shared<const Machine>(Read());
    }
    return reading;
}

std::string Machine::ScclsText() const
{
    std::string text = "uncore sccls: ";
    for (int s : sccls) {
        text += std::to_string(s) + " ";
    }
    return text;
}
