#ifndef OSTRUM_PERFMIXED_H
#define OSTRUM_PERFMIXED_H

// Owns one run: the collectors chosen by mode and processor model, the
// results directory, the open-files limit, the sampling periods and the
// encoded output on the terminal and in perf_info.txt.

#include <sys/resource.h>

#include <string>
#include <vector>

#include "FileOperate.h"
#include "Footprint.h"
#include "LinuxOperate.h"
#include "Ostrum.h"
#include "OstrumTypes.h"
#include "ResultsDir.h"
#include "RunRecorder.h"
#include "String.h"
#include "Time.h"

class PerfMixed {
public:
    // results: the run's results directory when the caller created it
    // already (before starting a command to measure); otherwise it is
    // created here.
    PerfMixed(ModeMap modes, PrivilegeMap attrParams, int pid, std::string cpu, std::string outKeywords,
              ParamMap params, ResultsDir results = ResultsDir());
    ~PerfMixed();

    PerfMixed(const PerfMixed&) = delete;
    PerfMixed& operator=(const PerfMixed&) = delete;

    // The measured process is the command Ostrum started (-e): its counters
    // follow every process and thread it starts (unless -K picks threads by
    // name), and when it ends during the run it is reaped and its exit
    // status reported. Called before run.
    void MeasureCommand();

    // The whole measurement. Returns early, without the average, when a stop
    // signal is recorded (StopSignal); the caller tears down then. Returns
    // early too when the results file cannot be written (ResultsSaved).
    void run(int interval, int times);

    // False once a write of the results file has failed: the run then
    // claims no saved results, and leaves no half-written file behind.
    bool ResultsSaved() const;
    // True when a collector could not go on (Ostrum::Failed): run returned
    // at once, and the program ends with status 1 and no closing output.
    bool Failed() const;
    // Removes the results directory while no report has landed in it: for a
    // run that ends before its first period (a counter that cannot be
    // opened, a process gone before the first read).
    void DiscardUnstarted();

    bool InitPerfClasses(ModeMap modes, int pid, std::string cpu);
    std::string GetResFilePath();
    void SetOpenFilesLimit();
    void Prepare();
    std::string GetPrintStr(int interval, bool average);
    void PrintOut(int times, std::string report);
    std::string GetAveragePrintStr(int interval);

    std::vector<Ostrum*> m_perfClasses;
    int m_pid = -1;
    int m_pidByTid = -1;
    std::string m_out;
    PrivilegeMap m_attrParamsMap;
    int m_openFilesSoftLimitOrgin = -1;
    int m_openFilesHardtLimitOrgin = -1;
    bool m_ifTopDown = false;
    int m_dieCount = 0;
    ParamMap m_params;
    LinuxOperate m_lop;
    String m_str;
    FileOperate m_fop;
    Time m_time;
    std::string m_resFile;
    std::string m_keywords;

    // The limits exactly as read (they may be unlimited), for the restore.
    bool m_limitRead = false;
    rlimit m_limitOrigin{};
    // Set when a period found the measured process or thread gone.
    bool m_targetEnded = false;
    // Set when a collector could not go on.
    bool m_failed = false;
    // Periods printed so far.
    int m_periodsDone = 0;
    // The tool's own cost per period (the data files, and the debug log).
    Footprint m_footprint;
    // perf_info.json, .csv and .html beside the results file.
    RunRecorder m_record;
    // perf_info.txt, open for the whole run.
    ResultsDir m_results;

    // The measured process is the command started with -e.
    bool m_command = false;
    // A run until stopped (-t 0): no results directory, no data files; its
    // figures go to the metrics file every period.
    bool m_untilStopped = false;

private:
    // Appends to the results file; false when it did not land.
    bool _Save(const std::string& text);
    // Prints a plain line and appends it to the results file.
    bool _Say(const std::string& line);
    // The last period of a measured process that ended during it, counted
    // over the seconds it lasted.
    std::string _FinalPrintStr(int interval, double seconds);
    // The collectors' reports laid out and encoded.
    std::string _Layout(int interval);
    // What is said when the measured process has ended before the report
    // of period `index` is printed.
    bool _SayEnded(int index, double cutShortSeconds);
    // Reaps the ended command and says how it ended.
    bool _SayCommandEnd();
    // One line when -K matches no thread of the measured process.
    bool _SayUnmatchedThreads();
};

#endif
