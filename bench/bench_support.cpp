/*
 * Locates the command-line tool and a scratch folder, runs child programs to completion and
 * reduces measured times to quantiles. RunTool puts the tool's path in front of its arguments and
 * leaves the spawning, waiting and status check to RunProgram. The scratch path is fixed on first
 * use, and the exit handler deletes that same folder.
 */
#include "bench/bench_support.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe"); }

void RemoveScratchFolder();

}  // namespace

std::string ProgramFolder() { return ProgramPath().parent_path().string(); }

std::string ToolPath() {
    if (const char* path = std::getenv("G00KIT_CLI")) return path;
    return (ProgramPath().parent_path() / ".." / "cli" / "g00kit").lexically_normal().string();
}

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps two runs of one benchmark at the same time in separate folders.
        fs::path path = base / ("g00kit-" + ProgramPath().filename().string() + "-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path.string();
    }();
    // Registered once the name is made, so that it runs before the name goes.
    static const bool removedAtExit = std::atexit(RemoveScratchFolder) == 0;
    (void)removedAtExit;
    return folder;
}

namespace {

void RemoveScratchFolder() {
    // With an error_code, remove_all reports a failed deletion there instead of throwing
    // filesystem_error out of an exit handler.
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}

}  // namespace

bool RunProgram(std::vector<std::string> words, long long* peakBytes) {
    if (words.empty()) return false;
    std::vector<char*> argv;
    // These pointers lead into `words`, the function's own copy, which must stay unchanged until
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    struct rusage usage {};
    int status = 0;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // Linux gives ru_maxrss in KiB.
    if (peakBytes != nullptr) *peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    return true;
}

bool RunTool(const std::vector<std::string>& arguments, long long* peakBytes) {
    std::vector<std::string> words{ToolPath()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProgram(std::move(words), peakBytes);
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For 10, 20, 30, 40 and q = 0.25, `at` is 0.75, so the result is 10 + 10 × 0.75 = 17.5.
    double at = q * static_cast<double>(values.size() - 1);
    auto low = static_cast<std::size_t>(at);
    // At q = 1 `low` is already the last index, so `high` is held there.
    std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
