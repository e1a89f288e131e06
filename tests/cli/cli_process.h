// Runs the real `g00kit` binary for end-to-end tests: its standard output
// and standard error are collected, on POSIX standard error optionally on a
// pseudo-terminal (where the tool draws its progress line). All waiting is
// for the tool's own output or its end, never for a time.
// The POSIX form (fork, pipes, a pseudo-terminal) is cli_process_posix.cpp,
// the Windows form (CreateProcessA, inheritable pipes) cli_process_windows.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct CliOptions {
    std::string workingFolder;  // empty: the test's own
    bool terminal = false;      // standard error on a pseudo-terminal (POSIX only)
    unsigned columns = 200;     // its width
    bool unprivileged = false;  // run as "nobody" when the tests run as root (POSIX only)
    std::string outputFile;     // standard output into this file instead
    std::string inputFile;      // standard input from this file (else the null device)
    // Changes to the tool's environment: "NAME=VALUE" sets NAME, "NAME"
    // alone removes it.
    std::vector<std::string> environment;
};

struct CliResult {
    int status = -1;  // the exit status, or -1 when a signal ended the tool
    int signal = 0;   // that signal (POSIX)
    std::string out;  // standard output
    std::string err;  // standard error (the terminal's bytes with `terminal`)
};

class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const CliOptions& options = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard error until it holds `text`; false when the tool closed
    // it first.
    bool WaitForError(const std::string& text);
#if !defined(_WIN32)
    void Signal(int signal);
#endif
    // What Ctrl-C at the console does: SIGINT on POSIX; on Windows the tool
    // runs in a process group of its own, and the group gets Ctrl-Break (the
    // one console event that can be sent to a single group). False when the
    // system refused to deliver it.
    bool Interrupt();
    // Reads everything to the end and waits for the tool to exit.
    CliResult Finish();

private:
    struct Child;  // the running tool and its streams, per platform
    std::unique_ptr<Child> child_;
    CliResult result_;
};

CliResult RunCli(const std::vector<std::string>& arguments, const CliOptions& options = {});

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// True when the tests run as root, for whom file permissions do not hold
// unless the tool runs as another user. Never on Windows.
bool RunningAsRoot();

// The command line that hands `arguments` to a Windows program unchanged,
// as its runtime splits a command line into words: each word that holds a
// space, a tab or a quote (or is empty) quoted, with the backslashes before
// a quote doubled. Used by the Windows harness; plain string work, so it is
// tested everywhere.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);

#if !defined(_WIN32)
// Runs the tool to its end, its output thrown away, and returns its peak
// resident size in bytes, the kernel's count (wait4), and its status; -1
// when it could not be started.
long long PeakResidentOfRun(const std::vector<std::string>& arguments, int* status);
#endif
