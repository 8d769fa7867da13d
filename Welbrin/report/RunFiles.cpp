#include "RunFiles.h"

#include <vector>

#include "obfuscator.h"

const char kReportFile[] = "report.html";

namespace {
// The file names are stored like the tasks store them (not as plain text in
// the program).
struct FileInfo {
    std::string name;
    const char* holds;
};
const std::vector<FileInfo>& Files()
{
    static const std::vector<FileInfo> files = {
        {OBFUSCATED("report.html"),
         "this page"},
        {OBFUSCATED("welbrin_run.json"),
         "the run's facts: machine, start and end, options, task outcomes"},
        {OBFUSCATED("system_cpu_load.txt"),
         "every second: load average, CPU pressure, mpstat per-CPU utilisation and interrupts"},
        {OBFUSCATED("system_top.txt"),
         "one top snapshot of the busiest processes"},
        {OBFUSCATED("system_interrupts.txt"),
         "interrupts and softirqs per CPU (/proc/interrupts, /proc/softirqs)"},
        {OBFUSCATED("pidstat.txt"),
         "pidstat every second: CPU, memory, I/O and context switches per process and thread"},
        {OBFUSCATED("memory_load.txt"),
         "every second: vmstat (run queue, memory, swap, I/O) and memory and paging counters"},
        {OBFUSCATED("memory_meminfo.txt"),
         "free and /proc/meminfo at the end of the run"},
        {OBFUSCATED("numastat.txt"),
         "numastat before and after the collection time, and their diff"},
        {OBFUSCATED("disk_iostat.txt"),
         "iostat every second: throughput, latency, queue and utilisation per device"},
        {OBFUSCATED("disk_lsblk.txt"),
         "block devices: type, size, rotation, scheduler, queue, read-ahead, mount point"},
        {OBFUSCATED("disk_df.txt"),
         "space and inodes of the mounted file systems"},
        {OBFUSCATED("disk_swap_pressure.txt"),
         "swap devices and I/O pressure"},
        {OBFUSCATED("network_sar.txt"),
         "sar every second: throughput, errors and drops per interface, TCP rates and retransmits"},
        {OBFUSCATED("network_eth_devices.txt"),
         "the Ethernet devices on the PCI bus"},
        {OBFUSCATED("network_sockets.txt"),
         "socket summary (ss -s) and per-interface counters (ip -s -s link)"},
        {OBFUSCATED("perf_stat.txt"),
         "perf stat -ddd: counters over the collection time"},
        {OBFUSCATED("perfg_On-CPU.data"),
         "perf record data of the on-CPU recording (perf report -i reads it)"},
        {OBFUSCATED("perfg_On-CPU_record.txt"),
         "the on-CPU perf record command"},
        {OBFUSCATED("perfg_On-CPU_report.txt"),
         "perf report of the on-CPU samples, with the machine header"},
        {OBFUSCATED("perfg_On-CPU_flamegraph.txt"),
         "the commands that drew the on-CPU flame graph"},
        {OBFUSCATED("perfg_On-CPU.svg"),
         "the on-CPU flame graph (interactive SVG)"},
        {OBFUSCATED("perfg_Off-CPU.data"),
         "perf record data of the off-CPU (scheduler) recording"},
        {OBFUSCATED("perfg_Off-CPU_record.txt"),
         "the off-CPU perf record command"},
        {OBFUSCATED("perfg_Off-CPU_report.txt"),
         "perf report of the off-CPU samples, with the machine header"},
        {OBFUSCATED("perfg_Off-CPU_flamegraph.txt"),
         "the commands that drew the off-CPU flame graph"},
        {OBFUSCATED("perfg_Off-CPU.svg"),
         "the off-CPU flame graph (interactive SVG)"},
        {OBFUSCATED("flamegraph_Java.html"),
         "the Java flame graph of the process (interactive HTML)"},
    };
    return files;
}

const std::vector<std::string>& BlockFiles()
{
    static const std::vector<std::string> files = {
        OBFUSCATED("system_cpu_load.txt"),
        OBFUSCATED("system_top.txt"),
        OBFUSCATED("pidstat.txt"),
        OBFUSCATED("memory_load.txt"),
        OBFUSCATED("numastat.txt"),
        OBFUSCATED("disk_iostat.txt"),
        OBFUSCATED("network_sar.txt"),
        OBFUSCATED("perf_stat.txt"),
    };
    return files;
}
}  // namespace

std::string DescribeRunFile(const std::string& name)
{
    for (const FileInfo& info : Files()) {
        if (name == info.name) {
            return info.holds;
        }
    }
    return "";
}

bool IsBlockResultFile(const std::string& name)
{
    for (const std::string& file : BlockFiles()) {
        if (name == file) {
            return true;
        }
    }
    return false;
}
