// Runs the real `g00kit` binary for end-to-end tests: its standard output
// and standard error are collected, standard error optionally on a
// pseudo-terminal (where the tool draws its progress line). All waiting is
// for the tool's own output or its end, never for a time.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CliOptions {
    std::string workingFolder;  // empty: the test's own
    bool terminal = false;      // standard error on a pseudo-terminal
    unsigned columns = 200;     // its width
    bool unprivileged = false;  // run as "nobody" when the tests run as root
    std::string outputFile;     // standard output into this file instead
    std::string inputFile;      // standard input from this file (else /dev/null)
    // Changes to the tool's environment: "NAME=VALUE" sets NAME, "NAME"
    // alone removes it.
    std::vector<std::string> environment;
};

struct CliResult {
    int status = -1;  // the exit status, or -1 when a signal ended the tool
    int signal = 0;   // that signal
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
    void Signal(int signal);
    // Reads everything to the end and waits for the tool to exit.
    CliResult Finish();

private:
    bool ReadSome();
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    CliResult result_;
};

CliResult RunCli(const std::vector<std::string>& arguments, const CliOptions& options = {});

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// True when the tests run as root, for whom file permissions do not hold
// unless the tool runs as another user.
bool RunningAsRoot();
