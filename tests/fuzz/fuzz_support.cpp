/*
 * Holds the checks and bookkeeping that the fuzz targets share. A target gets its output path from
 * FuzzFolder, builds a FuzzRun to take baselines and cap the bytes written, converts through
 * RunWithBothFills, and ends with Finish, which compares against those baselines. During a
 * conversion TokenCounter::Callback checks the order of the progress calls. A broken expectation
 * goes through FuzzCheck, which aborts the process so that the fuzzer records the input.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/path_separator.h"
#include "tests/support/platform_faults.h"

void FuzzCheck(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The folder lives as long as the process and goes with it.
struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so it needs the
        // string's own writable buffer.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/g00kit-fuzz-XXXXXX";
        FuzzCheck(mkdtemp(pattern.data()) != nullptr, "cannot make the output folder");
        // The separator at the end lets callers append a bare file name.
        path = pattern + kPathSeparator;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& FuzzFolder() {
    static Folder folder;
    return folder.path;
}

// Gives -1 when the size cannot be read, which keeps a missing file apart from an empty one (0).
long long FileBytes(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

// Sorts calls into three kinds: announcements carry text, calls after a second announcement are
// rows, and the others are stream positions. Rows must rise by exactly one, while stream positions
// may jump but must grow.
int TokenCounter::Callback(const char* text, int position, int total, CallbackContext* context) {
    auto* counter = reinterpret_cast<TokenCounter*>(context);
    if (text != nullptr) {
        FuzzCheck(position == 0 && total == 0, "an announcement carries a position");
        // A second announcement is the output stage's, before a PNG write.
        if (counter->announcements > 0) counter->writing = true;
        ++counter->announcements;
        return 0;
    }
    if (counter->writing) {
        FuzzCheck(position == counter->lastRow + 1, "a row call out of order");
        // A negative count means no total has been seen yet; the first call sets it and later ones
        // must repeat it.
        FuzzCheck(total > 0 && (counter->rows < 0 || counter->rows == total) && position <= total,
                  "the rows' total changed");
        counter->lastRow = position;
        counter->rows = total;
        return 0;
    }
    FuzzCheck(!counter->closed, "a progress call after the stream's closing call");
    FuzzCheck(position >= 0 && total >= 0 && (counter->total < 0 || counter->total == total),
              "the stream's total changed");
    if (position == total) {
        counter->closed = true;  // the byte stream's closing call; no token starts at the end
    } else {
        FuzzCheck(position > counter->lastPosition, "a token produced nothing");
        FuzzCheck(position < total, "a token call at or past the end of the stream");
    }
    counter->total = total;
    counter->lastPosition = position;
    ++counter->tokenCalls;
    return 0;
}

FuzzRun::FuzzRun() : heapBlocks_(PlatformLiveHeapBlocks()), handles_(PlatformOpenHandles()) {
    PlatformResetPeakHeapBytes();
    PlatformLimitWriteBytes(kFuzzMaxOutputBytes);
}

FuzzRun::~FuzzRun() { PlatformLimitWriteBytes(-1); }

// Needs everything the caller allocated since construction to be freed already, since the block
// count must match exactly.
void FuzzRun::Finish(ConvertResult result, const std::string& outputPath) {
    FuzzCheck(static_cast<std::uint32_t>(result) < kConvertResultCount, "a result outside the table");
    // G00KIT_FUZZ_VERBOSE=1 tells each input's result, to see what a corpus reaches.
    static const bool verbose = std::getenv("G00KIT_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "result %s\n", MessageFor(result).name);
    FuzzCheck(PlatformLiveHeapBlocks() == heapBlocks_, "heap blocks were not given back");
    FuzzCheck(PlatformOpenHandles() == handles_, "handles were left open");
    long long written = FileBytes(outputPath);
    if (result == ConvertResult::Ok) {
        FuzzCheck(written > 0, "Ok without an output file");
    } else {
        // Even an empty file fails here, because only a missing one gives a negative size.
        FuzzCheck(written < 0, "a failed conversion left an output file");
    }
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), ignored)) {
        FuzzCheck(entry.path().filename().string()[0] != '.', "a temporary file was left behind");
    }
}

namespace {

// One read of the whole file (a stream iterator, instrumented for coverage,
// would cost more than the conversion).
std::vector<char> FileContents(const std::string& path) {
    long long size = FileBytes(path);
    std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

}  // namespace

// Converts twice, with new heap blocks filled with 0x00 and then 0xFF. A byte that is read or
// written out before it is set differs between the runs and shows up in the result or the file.
// The callable must therefore reset its own state on each call.
ConvertResult RunWithBothFills(const std::function<ConvertResult()>& convert, const std::string& outputPath) {
    PlatformFillNewHeapBlocks(0x00);
    ConvertResult first = convert();
    std::vector<char> firstOutput = first == ConvertResult::Ok ? FileContents(outputPath) : std::vector<char>();
    std::error_code ignored;
    // Without this, a second run that wrote nothing would be compared with the first run's file
    // and pass.
    std::filesystem::remove(outputPath, ignored);
    // The cap on written bytes counts both runs' files: give the second its own.
    PlatformLimitWriteBytes(kFuzzMaxOutputBytes);
    PlatformFillNewHeapBlocks(0xFF);
    ConvertResult second = convert();
    PlatformFillNewHeapBlocks(-1);
    FuzzCheck(first == second, "the result depends on a fresh block's contents");
    if (second == ConvertResult::Ok)
        FuzzCheck(FileContents(outputPath) == firstOutput, "the output depends on a fresh block's contents");
    return second;
}
