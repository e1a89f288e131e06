// The entry point of a fuzz target built without libFuzzer: runs every file
// named on the command line, and every file of every folder named, through
// the target once, in name order. A broken promise aborts, so a finding fails
// the run; otherwise it prints how many inputs it ran.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

bool RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A block of exactly the input's size (never null, as under libFuzzer),
    // so that the sanitizers see a read past its end.
    std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path named(argv[i]);
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(named, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(named)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(named);
        }
        for (const auto& file : files) {
            std::fprintf(stderr, "running %s\n", file.c_str());
            if (!RunFile(file)) return 1;
            ++ran;
        }
    }
    std::printf("%ld inputs ran without a finding\n", ran);
    return 0;
}
