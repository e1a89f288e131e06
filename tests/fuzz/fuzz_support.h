// What the fuzz targets share: a folder for their output files, a progress
// callback that checks every call it gets, and the checks made around each
// conversion. A broken promise aborts the process with a message, which is a
// finding for libFuzzer and a failure for the replay programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/convert_result.h"
#include "core/progress.h"

// The interface every target implements (libFuzzer's entry point).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Prints `what` and aborts when `condition` is false.
void FuzzCheck(bool condition, const char* what);

// The targets' output folder, made once per process, ending in the path
// separator; removed when the process ends.
const std::string& FuzzFolder();

// The largest picture the targets of types 0 and 1 hand to a decoder. Larger
// ones take the same code path with more memory and time, so skipping them
// keeps every run fast; the robustness tests cover large pictures.
inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 18;

// The most bytes an output file may take on disk in one run: a writer that
// reaches it fails with WriteFailed, as on a full disk. A tiny source may
// describe a picture of up to 2^26 pixels, which needs no time to decode but
// long to write.
inline constexpr long long kFuzzMaxOutputBytes = 1ll << 20;

// A ProgressCallback that checks the LZ progress calls of one stream: a total
// that never changes and positions that grow with every token, so each token
// produces something and the number of calls is bounded by the output.
struct TokenCounter {
    CallbackContext context{};  // must stay the first member
    long tokenCalls = 0;        // calls without text, the closing call included
    long announcements = 0;     // calls with text
    long long lastPosition = -1;
    long long total = -1;
    bool closed = false;  // the byte stream's closing call (position == total) was seen
    // The PNG writer's calls after every row come after the output stage's
    // announcement: position = rows written, total = rows.
    bool writing = false;
    long long lastRow = 0;
    long long rows = -1;

    static int Callback(const char* text, int position, int total, CallbackContext* context);
    CallbackContext* Context() { return &context; }
};

// Holds what one conversion must give back and leave behind: on creation it
// notes the live heap blocks and open handles, resets the peak of heap bytes
// and caps the bytes written; `Finish` checks that everything was given back,
// that a failed conversion left no output file (and no conversion a
// temporary file), and removes the output files.
class FuzzRun {
public:
    FuzzRun();
    ~FuzzRun();
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;

    // `outputPath` is the file the conversion was to write.
    void Finish(ConvertResult result, const std::string& outputPath);

private:
    long heapBlocks_;
    long handles_;
};

// Runs `convert` twice, with every fresh heap block filled first with 0x00
// and then with 0xFF, and checks that both runs give the same result and,
// after success, the same bytes in `outputPath`: a byte that was read before
// it was written would differ. Returns the result; the output file of the
// second run stays for the caller's checks.
ConvertResult RunWithBothFills(const std::function<ConvertResult()>& convert, const std::string& outputPath);

// The size of a BMP file written for an image of the given size.
inline std::uint64_t BmpFileBytes(std::uint64_t width, std::uint64_t height) { return 54 + width * height * 4; }

// The size of the file at `path`, or -1 when there is none.
long long FileBytes(const std::string& path);
