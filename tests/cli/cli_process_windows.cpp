// The tool started the Windows way: CreateProcessA with inheritable pipes for
// its standard output and standard error, each read to its end by a thread
// of its own (anonymous pipes cannot be waited on together), in a process
// group of its own so that a console event can be sent to it alone.
#include "tests/cli/cli_process.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/win32.h"

namespace {

// A handle the tool inherits.
SECURITY_ATTRIBUTES Inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

bool SameName(const std::string& a, const std::string& b) {
    // Windows' environment names ignore case.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The test's environment with `changes` applied, as the block CreateProcessA
// takes: NAME=VALUE strings, each with its zero, and one more zero.
std::string ChangedEnvironment(const std::vector<std::string>& changes) {
    // Names start after the first character: the hidden "=C:=C:\..." entries.
    auto nameOf = [](const std::string& word) { return word.substr(0, word.find('=', 1)); };
    std::string block;
    LPCH strings = GetEnvironmentStringsA();
    for (const char* variable = strings; variable != nullptr && *variable != '\0';
         variable += std::strlen(variable) + 1) {
        std::string word = variable;
        bool changed = false;
        for (const std::string& change : changes) changed = changed || SameName(nameOf(change), nameOf(word));
        if (!changed) block += word + '\0';
    }
    if (strings != nullptr) FreeEnvironmentStringsA(strings);
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) block += change + '\0';
    }
    block += '\0';
    return block;
}

// The tool's path: G00KIT_CLI_BINARY, relative to this test program's folder
// (with the build's '/').
std::string ToolPath() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("GetModuleFileNameA failed");
    std::string folder(self, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    std::string path = folder + G00KIT_CLI_BINARY;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The tool's standard streams are text streams, which end their lines in
// CR LF on Windows: the tests compare lines.
std::string UnixLineEnds(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
    }
    return lines;
}

}  // namespace

struct CliProcess::Child {
    HANDLE process = nullptr;
    DWORD id = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::string out;
    std::string err;
    bool outEnded = false;
    bool errEnded = false;
    std::thread outReader;
    std::thread errReader;

    // Reads `pipe` to its end into `text`, then closes it.
    void Read(HANDLE pipe, std::string* text, bool* ended) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> hold(lock);
            text->append(buffer, got);
            changed.notify_all();
        }
        CloseHandle(pipe);
        std::lock_guard<std::mutex> hold(lock);
        *ended = true;
        changed.notify_all();
    }

    void JoinReaders() {
        if (outReader.joinable()) outReader.join();
        if (errReader.joinable()) errReader.join();
    }
};

bool RunningAsRoot() { return false; }

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliOptions& options)
    : child_(std::make_unique<Child>()) {
    std::vector<std::string> words{ToolPath()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string commandLine = WindowsCommandLine(words);
    std::string environment = ChangedEnvironment(options.environment);

    // Every handle is made inheritable only for the one CreateProcessA call
    // below; the tests start their tools one at a time.
    SECURITY_ATTRIBUTES inherit = Inheritable();
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileA(options.inputFile.empty() ? "NUL" : options.inputFile.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE output = outWrite;
    if (!options.outputFile.empty()) {
        output = CreateFileA(options.outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    }
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open the tool's standard input or output");
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION started{};
    // Wine on a busy machine now and then fails to start a process at all,
    // with ERROR_INTERNAL_ERROR before anything of the tool ran; such a start
    // is tried again, a few times at most.
    BOOL ok = FALSE;
    for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
        ok = CreateProcessA(words[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                            environment.data(), options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(),
                            &startup, &started);
        if (!ok && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(input);
    if (output != outWrite) CloseHandle(output);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!ok) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        throw std::runtime_error("CreateProcessA failed (error " + std::to_string(error) + ") for " + commandLine);
    }
    CloseHandle(started.hThread);
    child_->process = started.hProcess;
    child_->id = started.dwProcessId;
    Child* child = child_.get();
    child->outReader = std::thread([child, outRead] { child->Read(outRead, &child->out, &child->outEnded); });
    child->errReader = std::thread([child, errRead] { child->Read(errRead, &child->err, &child->errEnded); });
}

CliProcess::~CliProcess() {
    if (child_->process != nullptr) {
        TerminateProcess(child_->process, 1);
        WaitForSingleObject(child_->process, INFINITE);
        CloseHandle(child_->process);
    }
    child_->JoinReaders();
}

bool CliProcess::WaitForError(const std::string& text) {
    std::unique_lock<std::mutex> hold(child_->lock);
    auto holds = [&] { return UnixLineEnds(child_->err).find(text) != std::string::npos; };
    child_->changed.wait(hold, [&] { return holds() || child_->errEnded; });
    return holds();
}

bool CliProcess::Interrupt() { return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child_->id) != FALSE; }

CliResult CliProcess::Finish() {
    child_->JoinReaders();
    WaitForSingleObject(child_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child_->process, &code);
    CloseHandle(child_->process);
    child_->process = nullptr;
    result_.status = static_cast<int>(code);
    result_.out = UnixLineEnds(child_->out);
    result_.err = UnixLineEnds(child_->err);
    return result_;
}
