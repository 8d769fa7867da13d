#include "RunFiles.h"

const char kReportFile[] = "report.html";

namespace {
const RunFileInfo kFiles[] = {
    {"report.html", "this page"},
    {"welbrin_run.json", "the run's facts: machine, start and end, options, task outcomes"},
    {"system_cpu_load.txt", "every second: load average, CPU pressure, mpstat per-CPU utilisation and interrupts"},
    {"system_top.txt", "one top snapshot of the busiest processes"},
    {"system_interrupts.txt", "interrupts and softirqs per CPU (/proc/interrupts, /proc/softirqs)"},
    {"pidstat.txt", "pidstat every second: CPU, memory, I/O and context switches per process and thread"},
    {"memory_load.txt", "every second: vmstat (run queue, memory, swap, I/O) and memory and paging counters"},
    {"memory_meminfo.txt", "free and /proc/meminfo at the end of the run"},
    {"numastat.txt", "numastat before and after the collection time, and their diff"},
    {"disk_iostat.txt", "iostat every second: throughput, latency, queue and utilisation per device"},
    {"disk_lsblk.txt", "block devices: type, size, rotation, scheduler, queue, read-ahead, mount point"},
    {"disk_df.txt", "space and inodes of the mounted file systems"},
    {"disk_swap_pressure.txt", "swap devices and I/O pressure"},
    {"network_sar.txt", "sar every second: throughput, errors and drops per interface, TCP rates and retransmits"},
    {"network_eth_devices.txt", "the Ethernet devices on the PCI bus"},
    {"network_sockets.txt", "socket summary (ss -s) and per-interface counters (ip -s -s link)"},
    {"perf_stat.txt", "perf stat -ddd: counters over the collection time"},
    {"perfg_On-CPU.data", "perf record data of the on-CPU recording (perf report -i reads it)"},
    {"perfg_On-CPU_record.txt", "the on-CPU perf record command"},
    {"perfg_On-CPU_report.txt", "perf report of the on-CPU samples, with the machine header"},
    {"perfg_On-CPU_flamegraph.txt", "the commands that drew the on-CPU flame graph"},
    {"perfg_On-CPU.svg", "the on-CPU flame graph (interactive SVG)"},
    {"perfg_Off-CPU.data", "perf record data of the off-CPU (scheduler) recording"},
    {"perfg_Off-CPU_record.txt", "the off-CPU perf record command"},
    {"perfg_Off-CPU_report.txt", "perf report of the off-CPU samples, with the machine header"},
    {"perfg_Off-CPU_flamegraph.txt", "the commands that drew the off-CPU flame graph"},
    {"perfg_Off-CPU.svg", "the off-CPU flame graph (interactive SVG)"},
    {"flamegraph_Java.html", "the Java flame graph of the process (interactive HTML)"},
};

const char* const kBlockFiles[] = {
    "system_cpu_load.txt", "system_top.txt",  "pidstat.txt",   "memory_load.txt",
    "numastat.txt",        "disk_iostat.txt", "network_sar.txt", "perf_stat.txt",
};
}  // namespace

std::string DescribeRunFile(const std::string& name)
{
    for (const RunFileInfo& info : kFiles) {
        if (name == info.name) {
            return info.holds;
        }
    }
    return "";
}

bool IsBlockResultFile(const std::string& name)
{
    for (const char* file : kBlockFiles) {
        if (name == file) {
            return true;
        }
    }
    return false;
}
