#ifndef OSTRUM_RESULTS_DIR_H
#define OSTRUM_RESULTS_DIR_H

// The run's results: <dir>/<stamp>[_<keyword>]/perf_info.txt, where <dir> is
// perf_results in the current directory unless the user names another (-d).
//
// Ostrum runs as root, often from directories other users can write. Every
// step is taken relative to the directory opened in the step before and
// never follows a link: <dir> is created when missing (its parent must
// exist) and used only when it is a directory of our own that no one else
// can write, the run directory and perf_info.txt
// are created anew (a name someone planted is refused, not reused), and the
// file stays open for the whole run, so every report lands in the file this
// run created, whatever is renamed meanwhile.

#include <string>

class ResultsDir {
public:
    ResultsDir() = default;
    ~ResultsDir();
    ResultsDir(ResultsDir&& other) noexcept;
    ResultsDir& operator=(ResultsDir&& other) noexcept;
    ResultsDir(const ResultsDir&) = delete;
    ResultsDir& operator=(const ResultsDir&) = delete;

    // Creates the directories and the empty file, in dir (a path, relative
    // to the current directory unless absolute) or, when dir is empty, in
    // perf_results of the current directory. False, with nothing left
    // behind and the reason in Error(), when it cannot.
    bool Create(const std::string& keyword, const std::string& dir = std::string());
    bool Created() const;
    // Full path of perf_info.txt (empty until created).
    std::string File() const;
    // One line saying why Create failed.
    std::string Error() const;

    // Appends the whole text. False when it did not all land; the file and
    // the reason are shown once (later calls write nothing and fail too).
    bool Append(const std::string& text);
    // True while every append has landed.
    bool Saved() const;
    // True once some text has landed in the file.
    bool Written() const { return m_written; }

    // Closes the file; true when every append and the close succeeded
    // (some filesystems report a full disk only at the close).
    bool Finish();

    // Removes what Create made: for a run that never started, or whose
    // results could not be saved whole.
    void Discard();

private:
    bool Fail(const std::string& reason);
    void CloseAll();

    // The directory that holds <dir>.
    int m_parentFd = -1;
    int m_topFd = -1;
    int m_runFd = -1;
    int m_fileFd = -1;
    bool m_createdTop = false;
    bool m_createdRun = false;
    bool m_createdFile = false;
    bool m_saved = true;
    bool m_written = false;
    // <dir>'s name in its parent ("." when <dir> is the parent itself).
    std::string m_topName;
    std::string m_runName;
    std::string m_file;
    std::string m_error;
};

#endif
