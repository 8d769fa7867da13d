// The six load tasks of the first wave: what an engineer reads first on a
// loaded server (CPU and run queue, per-task load, memory and paging, NUMA
// placement, block devices, network interfaces and sockets).

#include "InputCheck.h"
#include "Logger.h"
#include "SysRoot.h"
#include "CollectionTasks.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace {

// The time stamp line in front of a command's samples.
const char kStamp[] = "date '+>>>>%Y-%m-%d %H:%M:%S'; ";
// The same line, once a second in the sampling loops, from bash itself: a
// loop runs for the whole collection time, and every program it need not
// start is a process less on the machine being measured.
const char kLoopStamp[] = "printf '%(>>>>%Y-%m-%d %H:%M:%S)T\\n' -1; ";

// A machine file for a command line, resolved through the machine root and
// quoted, since the root comes from the environment.
std::string Quoted(const char* path)
{
    return InputCheck::ShellQuote(SysRoot::Resolve(path));
}

// A command whose output is the data: it fails the task when it prints
// nothing.
void SaveData(TaskRun& task, const std::string& cmd, ResultFile file)
{
    task.RunAndSave(cmd, file, CommandCheck::Data);
}

std::string ProcessOption(int pid)
{
    return pid != -1 ? innerStr.GetCFormatStr(" -p %d", pid) : "";
}

}  // namespace

static void CollectPidstatLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    const int pid = task.Pid();
    const std::string cmd =
        innerStr.GetCFormatStr("pidstat -h -r -u -w -R -d -t  %s 1 %d", ProcessOption(pid).c_str(), seconds);
    SaveData(task, cmd, ResultFile::Pidstat);
}

static void CollectNumaLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    const int pid = task.Pid();
    const std::string option = ProcessOption(pid);
    // The snapshots live in this run's own directory: a fixed name in /tmp
    // could be another user's link or FIFO, or another run's snapshot.
    const std::string work = task.MakeWorkDir("numastat");
    const std::string before = InputCheck::ShellQuote(work + "/numastatInfo1.txt");
    const std::string after = InputCheck::ShellQuote(work + "/numastatInfo2.txt");
    const std::string diff = InputCheck::ShellQuote(work + "/numastatInfo_diff.txt");
    const std::string cmd = innerStr.GetCFormatStr(
        "echo -e '\n------------ numastat before: ------------' &> %s ;"
        "numastat_$(uname -m) -cnmsv  %s &>> %s ; sleep %d ;"
        "echo -e '\n------------ numastat after: ------------' &> %s ;"
        "numastat_$(uname -m) -cnmsv  %s &>> %s ;"
        "echo -e '\n\n------------ diff ------------' &> %s ;"
        "diff %s %s &>> %s ;"
        "cat %s %s %s ;"
        "rm -rf %s %s %s ",
        before.c_str(), option.c_str(), before.c_str(), seconds, after.c_str(), option.c_str(), after.c_str(),
        diff.c_str(), before.c_str(), after.c_str(), diff.c_str(), before.c_str(), after.c_str(), diff.c_str(),
        before.c_str(), after.c_str(), diff.c_str());
    SaveData(task, cmd, ResultFile::Numastat);
    task.RemoveWorkDir(work);
}

// Each load task below runs one command for the collection time and takes
// quick snapshots with the others, so a task, and the first wave, lasts about
// the collection time.

static void CollectSystemLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    // Every second: load average, CPU pressure (how long runnable tasks wait,
    // which utilisation alone does not show), then a one-second sample of
    // per-CPU utilisation and interrupt rates.
    SaveData(task, 
        innerStr.GetCFormatStr(OBFUSCATED("for i in $(seq 1 %d); do %scat %s %s 2>/dev/null; "
                                           "mpstat -P ALL -u -I SUM 1 1 | grep -v '^Average'; done")
                                    .c_str(),
                                seconds, kLoopStamp, Quoted("/proc/loadavg").c_str(),
                                Quoted("/proc/pressure/cpu").c_str()),
        ResultFile::SystemCpuLoad);
    // The busiest processes, shown with the carried top configuration.
    SaveData(task, OBFUSCATED("top -b -n 1 -w 512"), ResultFile::SystemTop);
    // How the interrupts and softirqs are spread over the CPUs.
    SaveData(task, innerStr.GetCFormatStr(OBFUSCATED("cat %s %s").c_str(), Quoted("/proc/interrupts").c_str(),
                                           Quoted("/proc/softirqs").c_str()),
                   ResultFile::SystemInterrupts);
}

static void CollectMemoryLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    // Every second: a one-second vmstat sample (run queue, blocked tasks,
    // swap in/out, block I/O, interrupts, context switches) and the memory,
    // paging, reclaim and compaction counters that move under pressure
    // (one grep over both files: no line of either matches the other's
    // names, so each file's lines come as a grep of its own would print them).
    SaveData(task, 
        innerStr.GetCFormatStr(
            OBFUSCATED("for i in $(seq 1 %d); do %svmstat -w 1 2 | sed -n '2p;4p'; grep -h -E "
                       "'^((MemFree|MemAvailable|Cached|Dirty|Writeback|AnonPages|Shmem|Slab|SwapFree):|"
                       "(pgmajfault|pswpin|pswpout|pgscan_kswapd|pgscan_direct|pgsteal_kswapd|pgsteal_direct|"
                       "allocstall_normal|compact_stall|thp_fault_alloc|numa_pages_migrated) )' %s %s; done")
                .c_str(),
            seconds, kLoopStamp, Quoted("/proc/meminfo").c_str(), Quoted("/proc/vmstat").c_str()),
        ResultFile::MemoryLoad);
    SaveData(task, innerStr.GetCFormatStr(OBFUSCATED("free -w -m; cat %s").c_str(), Quoted("/proc/meminfo").c_str()),
                   ResultFile::MemoryMeminfo);
}

static void CollectDiskLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    // Per-device throughput, latency (r_await, w_await), queue depth (aqu-sz)
    // and utilisation, one report a second (-y: none since boot).
    SaveData(task, innerStr.GetCFormatStr(OBFUSCATED("%siostat -d -x -k -t -y 1 %d").c_str(), kStamp, seconds),
                   ResultFile::DiskIostat);
    // The device tree with scheduler, queue size, read-ahead and rotation.
    // Listings that may rightly find nothing (no block device, no swap, no
    // Ethernet controller) fail only when their tool cannot run.
    task.RunAndSave(OBFUSCATED("lsblk -o NAME,TYPE,SIZE,ROTA,SCHED,RQ-SIZE,RA,MIN-IO,MOUNTPOINT"),
                ResultFile::DiskLsblk, CommandCheck::Search);
    // Space and inodes of the mounted file systems.
    SaveData(task, OBFUSCATED("df -hT; df -i"), ResultFile::DiskDf);
    // Swap devices and the time tasks stall on I/O.
    task.RunAndSave(innerStr.GetCFormatStr(OBFUSCATED("swapon --show; cat %s 2>/dev/null").c_str(),
                                        Quoted("/proc/pressure/io").c_str()),
                ResultFile::DiskSwapPressure, CommandCheck::Search);
}

static void CollectNetworkLoad(TaskRun& task)
{
    const int seconds = task.Seconds();
    // Per-interface throughput, errors and drops, TCP rates and retransmits.
    SaveData(task, 
        innerStr.GetCFormatStr(OBFUSCATED("%ssar -n DEV,EDEV,TCP,ETCP 1 %d").c_str(), kStamp, seconds),
        ResultFile::NetworkSar);
    task.RunAndSave("lspci |grep -i eth", ResultFile::NetworkEthDevices, CommandCheck::Search);
    // Socket summary and the interfaces' own error and drop counters.
    SaveData(task, OBFUSCATED("ss -s; ip -s -s link show"), ResultFile::NetworkSockets);
}

std::vector<CollectionTask> LoadCollectionTasks()
{
    return {
        {OBFUSCATED("system load"), 1, "",
         {ResultFile::SystemCpuLoad, ResultFile::SystemTop, ResultFile::SystemInterrupts}, CollectSystemLoad},
        {OBFUSCATED("pidstat"), 1, OBFUSCATED("Pidstat load info collecting..."), {ResultFile::Pidstat},
         CollectPidstatLoad},
        {OBFUSCATED("memory load"), 1, OBFUSCATED("Memory load info collecting..."),
         {ResultFile::MemoryLoad, ResultFile::MemoryMeminfo}, CollectMemoryLoad},
        {OBFUSCATED("NUMA load"), 1, OBFUSCATED("Numa load info collecting..."), {ResultFile::Numastat},
         CollectNumaLoad},
        {OBFUSCATED("disk load"), 1, OBFUSCATED("Disk load info collecting..."),
         {ResultFile::DiskIostat, ResultFile::DiskLsblk, ResultFile::DiskDf, ResultFile::DiskSwapPressure},
         CollectDiskLoad},
        {OBFUSCATED("network load"), 1, OBFUSCATED("Network load info collecting..."),
         {ResultFile::NetworkSar, ResultFile::NetworkEthDevices, ResultFile::NetworkSockets}, CollectNetworkLoad},
    };
}
