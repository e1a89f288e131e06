// PNG output. The library writes, in this order (every chunk: big-endian
// 4-byte data length, 4-byte type, data, CRC-32):
//
//   signature  89 50 4E 47 0D 0A 1A 0A
//   IHDR       width (4), height (4), bit depth 8, colour type 6 (RGBA),
//              compression 0, filter method 0, interlace 0
//   tIME       year (2), month, day, hour, minute, second: the moment of
//              writing in UTC (SOURCE_DATE_EPOCH's when set, see OutputTime)
//   tEXt       "Created Time" 00, then the same moment as "5 Mar 2003 14:07:09 +0000"
//   IDAT ...   the rows, each with the filter the library picks among all
//              five, deflated at level 9
//   IEND       empty
//
// and nothing else. The library writes straight to the file handle through
// PngWriteData; there is no runtime file stream in between.
#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/output_time.h"
#include "core/size_math.h"
#include "output/output_file.h"

namespace {

// The clock, or SOURCE_DATE_EPOCH when it is set.
PngTimeSource timeSource = OutputTime;

// The library breaks the clock down with gmtime, whose result lives in one
// buffer for the whole process: writers running on several threads at once
// (the command line's jobs) take turns, or one could date its file with
// fields of another's moment.
std::mutex clockLock;

void BreakDownTime(png_time* moment, std::time_t clock) {
    std::lock_guard<std::mutex> hold(clockLock);
    png_convert_from_time_t(moment, clock);
}

// One write through the library: the output file, and the run's callback
// for the row callback. The library holds its address as the error pointer,
// so that its error, write and row functions find it.
struct PngWrite {
    OutputFile output;
    const PngSink* sink;  // in place of the file, when not null
    ProgressCallback callback;
    CallbackContext* context;
    std::uint32_t height;
    bool cancelled;
    FailureReason* reason;  // where a failure is noted; may be null
};

PngWrite* WriteOf(png_structp png) { return static_cast<PngWrite*>(png_get_error_ptr(png)); }

// The library's error function: the library's words are noted as the
// failure's reason (the command line prints them after its own message;
// nothing goes to standard error from here), and the write ends at
// WritePngFile's return point. A stop request raised by the row callback is no failure.
void PngError(png_structp png, png_const_charp message) {
    PngWrite* write = WriteOf(png);
    if (!write->cancelled) {
        char detail[200];
        std::snprintf(detail, sizeof detail, "PNG: %s", message != nullptr ? message : "error");
        NoteFailure(write->reason, ERROR_SUCCESS, write->output.finalPath, detail);
    }
    png_longjmp(png, 1);
}

// Warnings change nothing in what is written; they are not printed.
void PngWarning(png_structp, png_const_charp) {}

// The library's write function over the file handle registered as its I/O
// pointer. The form has no result, so a failed or short write is raised as a
// library error (as the library's own stdio writer does); it ends the write
// at WritePngFile's return point, with the system's reason noted first.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    const PngSink* sink = WriteOf(png)->sink;
    if (sink != nullptr) {
        if (!sink->write(sink->target, data, length)) png_error(png, "Write Error");
        return;
    }
    PngWrite* write = WriteOf(png);
    if (!WriteOutputData(&write->output, data, length, write->reason)) png_error(png, "Write Error");
}

// Installed so that the library never falls back to its default flush, which
// would take the I/O pointer for a runtime file stream. The writer itself
// never asks for a flush.
void PngFlushData(png_structp png) {
    if (WriteOf(png)->sink == nullptr && !FlushFileBuffers(png_get_io_ptr(png))) png_error(png, "Flush Error");
}

// After every row: compressing a large picture takes seconds, during which
// the run must stay responsive and stoppable. The run's callback is called
// without text (position: rows written, total: rows), so the desktop tool
// repaints and takes Abort, and a stop request ends the write as Cancelled.
void PngRowWritten(png_structp png, png_uint_32 row, int /*pass*/) {
    PngWrite* write = WriteOf(png);
    if (write->callback == nullptr) return;
    if (write->callback(nullptr, static_cast<int>(row), static_cast<int>(write->height), write->context) != 0) {
        write->cancelled = true;
        png_error(png, "Cancelled");
    }
}

// The library's part of the write, from png_set_write_fn to png_write_end.
// Any library error (a header it refuses, a
// failed write, a lack of memory, a stop request) longjmps back to the setjmp
// below, which answers false; the caller then destroys both structures and
// removes the file as on every failure. longjmp skips destructors and may lose
// locals changed after setjmp, so everything here is plain data and nothing
// set after setjmp is read after the jump back.
bool WriteThroughLibrary(png_structp png, png_infop info, HANDLE file, std::uint8_t** rows, std::uint32_t width,
                         std::uint32_t height) {
    png_time moment;
    png_text text;
    char created[29];  // the longest RFC 1123 text of the library, with its zero

    if (setjmp(png_jmpbuf(png)) != 0) return false;

    png_set_write_fn(png, file, PngWriteData, PngFlushData);
    png_set_write_status_fn(png, PngRowWritten);
    // The library refuses sides above a million pixels unless told otherwise;
    // the tool's own bound is the pixel count, so every picture that can be
    // written as BMP can be written as PNG.
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxPixels), static_cast<png_uint_32>(kMaxPixels));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);

    // One reading of the clock dates both chunks. The library breaks it down
    // in UTC; the text form is "%d %s %d %02d:%02d:%02d +0000" (day without a
    // leading zero, English month abbreviation). This release gives that text
    // only through the buffer form, which refuses a moment it cannot print
    // (a clock gmtime cannot break down, or a year past 9999): the file would
    // then lack its dating, so that is a failure too.
    BreakDownTime(&moment, timeSource());
    png_set_tIME(png, info, &moment);
    if (png_convert_to_rfc1123_buffer(created, &moment) == 0) png_error(png, "Time of writing cannot be given");

    std::memset(&text, 0, sizeof text);
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Created Time");
    text.text = created;  // the library counts its length and copies it
    png_set_text(png, info, &text, 1);

    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool TakePngMoment(PngMoment* moment) {
    png_time broken;
    BreakDownTime(&broken, timeSource());
    if (png_convert_to_rfc1123_buffer(moment->text, &broken) == 0) return false;
    moment->year = broken.year;
    moment->month = broken.month;
    moment->day = broken.day;
    moment->hour = broken.hour;
    moment->minute = broken.minute;
    moment->second = broken.second;
    return true;
}

void SetPngTimeSource(PngTimeSource source) { timeSource = source != nullptr ? source : OutputTime; }

void ConvertPngRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool bottomUp,
                    std::uint8_t* rgba, std::uint8_t** rows) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    std::uint8_t alphaSeen = 0;
    for (std::uint32_t j = 0; j < height; ++j) {
        const std::uint8_t* in = pixels + j * rowBytes;
        std::uint8_t* out = rgba + j * rowBytes;
        // Bottom-up buffer row j is picture row height - 1 - j; PNG rows run
        // from the top. Only the pointers are reordered.
        rows[bottomUp ? height - 1 - j : j] = out;
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            out[i + 3] = in[i + 3];
            alphaSeen |= in[i + 3];
        }
    }
    // Alpha rule: a picture without a single non-zero alpha carries no
    // transparency at all (its source had no alpha to give), so it is written
    // opaque. Any other picture keeps every alpha, zeros included.
    if (alphaSeen == 0) {
        const std::size_t bytes = rowBytes * height;
        for (std::size_t i = 3; i < bytes; i += 4) rgba[i] = 0xFF;
    }
}

namespace {

// The decoded image as top-down RGBA rows (the alpha rule applied), handed
// to `write` (rows, width, height); WriteFailed for an image this cannot
// read safely or whose buffers cannot be had, else what `write` answers.
template <typename Write>
ConvertResult WithPngRows(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, Write write) {
    if (header == nullptr || pixels == nullptr) return ConvertResult::WriteFailed;
    // The rows are read as 4-byte pixels; a record that says otherwise, a
    // negative width or a picture past the decoders' 2^26-pixel limit does
    // not describe a buffer this can read safely.
    if (header->biBitCount != 32 || header->biWidth < 0) return ConvertResult::WriteFailed;
    const auto width = static_cast<std::uint32_t>(header->biWidth);
    const std::int64_t signedHeight = header->biHeight;
    const auto height = static_cast<std::uint32_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    if (!PixelCountFits(width, height)) return ConvertResult::WriteFailed;
    // A negative height is a top-down bitmap: its rows are already in PNG order.
    const bool bottomUp = signedHeight >= 0;

    const std::size_t rgbaBytes = std::size_t{width} * height * 4;
    HANDLE heap = GetProcessHeap();
    auto* rgba = static_cast<std::uint8_t*>(HeapAlloc(heap, 0, rgbaBytes));
    auto** rows = rgba != nullptr
                      ? static_cast<std::uint8_t**>(HeapAlloc(heap, 0, std::size_t{height} * sizeof(std::uint8_t*)))
                      : nullptr;
    ConvertResult result = ConvertResult::WriteFailed;
    if (rows != nullptr) {
        ConvertPngRows(pixels, width, height, bottomUp, rgba, rows);
        result = write(rows, width, height);
        // The output stage reports every other failure of this branch as a
        // failed write; a stop request stays what it is.
        if (result != ConvertResult::Ok && result != ConvertResult::Cancelled) result = ConvertResult::WriteFailed;
    }
    HeapFree(heap, 0, rows);
    HeapFree(heap, 0, rgba);
    return result;
}

}  // namespace

ConvertResult WritePngImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                            ProgressCallback callback, CallbackContext* context, FailureReason* reason) {
    if (path == nullptr) return ConvertResult::WriteFailed;
    return WithPngRows(header, pixels, [&](std::uint8_t** rows, std::uint32_t width, std::uint32_t height) {
        return WritePngFile(path, rows, width, height, callback, context, reason);
    });
}

ConvertResult EncodePngImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const PngSink& sink,
                             ProgressCallback callback, CallbackContext* context, FailureReason* reason) {
    return WithPngRows(header, pixels, [&](std::uint8_t** rows, std::uint32_t width, std::uint32_t height) {
        return EncodePngRows(rows, width, height, sink, callback, context, reason);
    });
}

bool BuildPngRows(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels) {
    return WritePngImage(path, header, pixels, nullptr, nullptr) == ConvertResult::Ok;
}

ConvertResult WritePngFile(const char* path, std::uint8_t** rows, std::uint32_t width, std::uint32_t height,
                           ProgressCallback callback, CallbackContext* context, FailureReason* reason) {
    if (path == nullptr || rows == nullptr) return ConvertResult::WriteFailed;
    // Written beside its final name, which it takes only once complete. The
    // record lives here, in this frame, for the library's functions to reach.
    PngWrite write{};
    write.callback = callback;
    write.context = context;
    write.height = height;
    write.reason = reason;
    if (!OpenOutputFile(path, &write.output, reason)) return ConvertResult::WriteFailed;

    // Built against this very release, with our own error and warning
    // functions: the library never prints, and its errors end at our return
    // point with their words noted.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, PngError, PngWarning);
    if (png == nullptr) return ConvertResult::NoMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return ConvertResult::NoMemory;
    }

    bool written = WriteThroughLibrary(png, info, write.output.handle, rows, width, height);
    png_destroy_write_struct(&png, &info);
    if (!written) return write.cancelled ? ConvertResult::Cancelled : ConvertResult::WriteFailed;
    return CommitOutputFile(&write.output, reason) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}

ConvertResult EncodePngRows(std::uint8_t** rows, std::uint32_t width, std::uint32_t height, const PngSink& sink,
                            ProgressCallback callback, CallbackContext* context, FailureReason* reason) {
    if (rows == nullptr) return ConvertResult::WriteFailed;
    PngWrite write{};
    write.sink = &sink;
    write.callback = callback;
    write.context = context;
    write.height = height;
    write.reason = reason;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, PngError, PngWarning);
    if (png == nullptr) return ConvertResult::NoMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return ConvertResult::NoMemory;
    }
    bool written = WriteThroughLibrary(png, info, nullptr, rows, width, height);
    png_destroy_write_struct(&png, &info);
    if (!written) return write.cancelled ? ConvertResult::Cancelled : ConvertResult::WriteFailed;
    return ConvertResult::Ok;
}
