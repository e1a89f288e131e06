#include "cli/memory_budget.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cli/terminal.h"
#include "convert/source_file.h"
#include "core/bytes.h"
#include "decode/composite_layout.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "platform/win32.h"

namespace {

// The working memory of the PNG and compression libraries (deflate's window
// and hash tables at level 9, libpng's filter rows), as the memory
// benchmark allows it.
constexpr std::uint64_t kLibraryBytes = std::uint64_t{4} << 20;
// The head of a source read for the prediction: the headers, and a region
// table of a composite source.
constexpr DWORD kHeadBytes = 64 * 1024;

}  // namespace

std::uint64_t PredictedPeakBytes(const std::string& path, OutputMode mode) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    std::uint64_t size = GetFileSize(file, &high);
    size |= std::uint64_t{high} << 32;
    std::uint8_t head[kHeadBytes];
    DWORD got = 0;
    bool read = ReadFile(file, head, static_cast<DWORD>(std::min<std::uint64_t>(size, kHeadBytes)), &got, nullptr);
    CloseHandle(file);
    if (!read || high != 0) return 0;  // refused before anything is taken

    const ByteView source{head, got};
    const bool png = mode != OutputBmp;
    std::uint64_t picture = 0;  // the decoded image's bytes
    std::uint64_t buffers = 0;  // what the decoder takes besides
    SourceHeader header;
    StreamHeader stream;
    std::uint32_t regions = 0;
    if (ReadSourceHeader(source, &header) && header.type <= 1 && ReadStreamHeader(source, kCommonHeaderSize, &stream)) {
        picture = std::uint64_t{header.width} * header.height * 4;
        std::uint64_t unpacked = std::uint64_t{stream.unpackedSize} + 64;  // the last token's room
        buffers = std::max(picture, unpacked) - picture;
        if (header.type == 1) buffers += stream.unpackedSize;  // the copy the palette is read from
    } else if (ReadSourceHeader(source, &header) && header.type == 2 &&
               ReadCompositeStream(source, &regions, &stream)) {
        // The picture's size is known only once the stream is unpacked; its
        // blocks are 4 bytes a pixel, so the unpacked size stands for it.
        picture = stream.unpackedSize;
        buffers = std::uint64_t{stream.unpackedSize} + 16;  // with the last token's room
    } else {
        // Headers past the head read, or damaged ones: the most a byte
        // stream of this size could unpack to, twice.
        picture = std::min<std::uint64_t>(MaxByteLzOutput(static_cast<std::size_t>(size)), std::uint64_t{1} << 28);
        buffers = picture;
    }
    // PNG: the RGBA rows beside the picture, and the libraries' memory.
    std::uint64_t writer = png ? picture + kLibraryBytes : 0;
    return size + picture + buffers + writer;
}

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
    // The C library would otherwise raise its threshold for mapping blocks of
    // their own after the first large one is freed, and then keep freed
    // pictures in each job's arena: the process would hold far more than the
    // conversions running. A fixed threshold returns every large block to
    // the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

std::uint64_t DefaultMemoryBudget() {
    std::uint64_t memory = PhysicalMemoryBytes();
    if (memory == 0) return std::uint64_t{1} << 30;
    return memory / 2;
}

bool ParseMemorySize(const char* text, std::uint64_t* bytes) {
    std::uint64_t value = 0;
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    unsigned shift = 0;
    switch (*p) {
        case 'k':
        case 'K':
            shift = 10;
            ++p;
            break;
        case 'm':
        case 'M':
            shift = 20;
            ++p;
            break;
        case 'g':
        case 'G':
            shift = 30;
            ++p;
            break;
        case 't':
        case 'T':
            shift = 40;
            ++p;
            break;
        default: break;
    }
    if (shift != 0 && (*p == 'i' || *p == 'I')) ++p;
    if (*p == 'b' || *p == 'B') ++p;
    if (*p != '\0' || value == 0) return false;
    if (value > (UINT64_MAX >> shift)) return false;
    *bytes = value << shift;
    return true;
}

bool MemoryBudget::Admit(std::uint64_t bytes, bool (*stop)()) {
    std::unique_lock<std::mutex> hold(lock_);
    while (running_ > 0 && admitted_ + bytes > budget_) {
        if (stop != nullptr && stop()) return false;
        freed_.wait_for(hold, std::chrono::milliseconds(20));
    }
    admitted_ += bytes;
    ++running_;
    return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        admitted_ -= bytes;
        --running_;
    }
    freed_.notify_all();
}
