// The tool started the POSIX way: fork and exec, its standard output on a
// pipe, standard error on a pipe or a pseudo-terminal, both read with poll.
#include "tests/cli/cli_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr uid_t kNobody = 65534;

// The test's environment with `changes` applied, as NAME=VALUE words.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    // Without an '=', find gives npos and substr keeps the whole word, so "NAME" and "NAME=VALUE"
    // yield the same name.
    auto nameOf = [](const std::string& word) { return word.substr(0, word.find('=')); };
    std::vector<std::string> words;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string word = *variable;
        bool changed = false;
        // Variables named by a change are dropped even when they get a new value, so the loop
        // below replaces them instead of adding a second entry.
        for (const std::string& change : changes) changed = changed || nameOf(change) == nameOf(word);
        if (!changed) words.push_back(word);
    }
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) words.push_back(change);
    }
    return words;
}

}  // namespace

// A value of -1 marks a process already reaped or a stream already closed; ReadSome, Finish and
// the destructor rely on it to leave such a one alone.
struct CliProcess::Child {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    // Waits for output on either stream and appends it to `result`.
    bool ReadSome(CliResult* result);
};

bool RunningAsRoot() { return geteuid() == 0; }

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliOptions& options)
    : child_(std::make_unique<Child>()) {
    // The words and pointer arrays are built before the fork, because allocating memory in the
    // child would not be async-signal-safe. The pointers refer into the strings, so neither vector
    // of strings may change after its array is filled.
    std::vector<std::string> words{G00KIT_CLI_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = ChangedEnvironment(options.environment);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int outPipe[2];
    // Close-on-exec keeps the pipe's original descriptors out of the tool; it gets only the copies
    // made by dup2, which do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int errRead = -1;
    int errWrite = -1;
    if (options.terminal) {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(options.columns);
        size.ws_row = 24;
        if (openpty(&errRead, &errWrite, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        // Raw output, so the bytes read are the bytes the tool wrote.
        struct termios mode;
        tcgetattr(errWrite, &mode);
        cfmakeraw(&mode);
        tcsetattr(errWrite, TCSANOW, &mode);
        // openpty takes no close-on-exec flag, so it is set on both ends afterwards.
        fcntl(errRead, F_SETFD, FD_CLOEXEC);
        fcntl(errWrite, F_SETFD, FD_CLOEXEC);
    } else {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        errRead = errPipe[0];
        errWrite = errPipe[1];
    }
    bool drop = options.unprivileged && RunningAsRoot();
    const char* folder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();
    const char* outputFile = options.outputFile.empty() ? nullptr : options.outputFile.c_str();
    const char* inputFile = options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str();

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int input = open(inputFile, O_RDONLY);
        dup2(input, STDIN_FILENO);
        // The file is opened without O_CREAT, so it must already exist. Relative input and output
        // names are resolved here in the test's folder, as chdir comes later.
        int output = outputFile != nullptr ? open(outputFile, O_WRONLY) : outPipe[1];
        dup2(output, STDOUT_FILENO);
        dup2(errWrite, STDERR_FILENO);
        // The stop signals as a terminal's foreground job gets them: a shell's
        // background job ignores SIGINT, and nohup SIGHUP, and the tool
        // keeps a signal it was told to ignore ignored.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        if (folder != nullptr && chdir(folder) != 0) _exit(126);
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its copies of the write ends, or the streams would never end and
    // Finish would wait forever.
    close(outPipe[1]);
    close(errWrite);
    child_->pid = pid;
    child_->outFd = outPipe[0];
    child_->errFd = errRead;
}

// Only a tool that Finish has not reaped is killed here, so a test that stops early leaves neither
// a running process nor a zombie.
CliProcess::~CliProcess() {
    if (child_->pid > 0) {
        kill(child_->pid, SIGKILL);
        waitpid(child_->pid, nullptr, 0);
    }
    if (child_->outFd >= 0) close(child_->outFd);
    if (child_->errFd >= 0) close(child_->errFd);
}

// Waits for output on either stream and appends it; a stream that ends is
// closed (a pseudo-terminal ends with EIO once the tool has gone). False when
// both have ended.
bool CliProcess::Child::ReadSome(CliResult* result) {
    struct pollfd fds[2];
    int* owners[2];
    nfds_t count = 0;
    for (int* fd : {&outFd, &errFd}) {
        if (*fd < 0) continue;
        fds[count] = pollfd{*fd, POLLIN, 0};
        owners[count++] = fd;
    }
    if (count == 0) return false;
    // An interrupted poll counts as progress with nothing read, so the callers simply loop again.
    if (poll(fds, count, -1) < 0) return errno == EINTR;
    for (nfds_t i = 0; i < count; ++i) {
        // Any event leads to a read, not only POLLIN: a hang-up is reported unasked, and the read
        // then returns what is left or the end.
        if (fds[i].revents == 0) continue;
        char buffer[65536];
        ssize_t got = read(*owners[i], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(*owners[i]);
            *owners[i] = -1;
            continue;
        }
        (owners[i] == &outFd ? result->out : result->err).append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The search covers everything collected so far, so text that arrived earlier is found without
// reading. Standard output is drained along the way, which keeps the tool from blocking on a full
// pipe while the test waits for an error line.
bool CliProcess::WaitForError(const std::string& text) {
    while (result_.err.find(text) == std::string::npos) {
        if (child_->errFd < 0 || !child_->ReadSome(&result_)) return false;
    }
    return true;
}

void CliProcess::Signal(int signal) { kill(child_->pid, signal); }

bool CliProcess::Interrupt() { return kill(child_->pid, SIGINT) == 0; }

CliResult CliProcess::Finish() {
    // Both streams are read to their end before waiting, since a tool stuck writing to a full pipe
    // would never exit.
    while (child_->ReadSome(&result_)) {}
    int status = 0;
    while (waitpid(child_->pid, &status, 0) < 0 && errno == EINTR) {}
    // The id is free for reuse once reaped, so it is forgotten before the destructor could signal
    // it.
    child_->pid = -1;
    if (WIFEXITED(status)) {
        result_.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    return result_;
}

extern char** environ;

// Uses wait4 rather than waitpid because it reports the usage of this one child, unmixed with that
// of other tools run by the tests. When the start or the wait fails, the status is left untouched;
// a tool ended by a signal sets it to -1.
long long PeakResidentOfRun(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> all{G00KIT_CLI_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    struct rusage usage {};
    int raw = 0;
    if (wait4(pid, &raw, 0, &usage) != pid) return -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Linux counts ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}
