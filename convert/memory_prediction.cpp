#include "convert/memory_prediction.h"

#include <algorithm>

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

// The prediction from the head read where `file` stands.
std::uint64_t PredictedFrom(HANDLE file, OutputMode mode) {
    DWORD high = 0;
    std::uint64_t size = GetFileSize(file, &high);
    size |= std::uint64_t{high} << 32;
    std::uint8_t head[kHeadBytes];
    DWORD got = 0;
    bool read = ReadFile(file, head, static_cast<DWORD>(std::min<std::uint64_t>(size, kHeadBytes)), &got, nullptr);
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

}  // namespace

std::uint64_t PredictedPeakBytes(const std::string& path, OutputMode mode) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::uint64_t peak = PredictedFrom(file, mode);
    CloseHandle(file);
    return peak;
}

std::uint64_t PredictedPeakBytesOf(HANDLE file, OutputMode mode) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
    return PredictedFrom(file, mode);
}
