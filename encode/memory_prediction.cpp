#include "encode/memory_prediction.h"

#include <algorithm>
#include <cstdint>

#include "decode/cuts_sidecar.h"
#include "decode/lz.h"
#include "platform/win32.h"

namespace {

// Bytes a pixel of the picture takes while it is encoded: the picture
// itself (4), the pixel packer's symbols and its parse (the shortest path
// keeps 7 bytes a position; greedy hash chains 4 and more), the stream and
// the best one kept, the source's copy and the decoding that checks it. At
// 1024 x 1024 and 2048 x 2048 the tool's peak was 44 and 42 bytes a pixel
// with the optimal parse, 21 with the greedy one.
constexpr std::uint64_t kOptimalPixelBytes = 48;
constexpr std::uint64_t kGreedyPixelBytes = 28;
// A PNG of 16 bits a channel is read into rows of 8 bytes a pixel first.
constexpr std::uint64_t kWideRowBytes = 8;
// Bytes an unpacked byte of a composite's stream takes while it is packed
// and checked: the stream, the parse's 7 bytes a position (greedy: the hash
// chains' 4), the packed stream and its copy, the stream unpacked again.
constexpr std::uint64_t kOptimalStreamBytes = 12;
constexpr std::uint64_t kGreedyStreamBytes = 8;
// The working memory of the libraries (inflate's window and state, libpng's
// rows) and of the packers' fixed tables (the match finders' heads).
constexpr std::uint64_t kFixedBytes = std::uint64_t{4} << 20;
// The head read for a prediction: the headers an image file starts with.
constexpr DWORD kHeadBytes = 64;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The size of the file at `path` and its first bytes; false when it cannot
// be read.
bool ReadHead(const std::string& path, std::uint64_t* size, std::uint8_t* head, DWORD* got) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    *size = (std::uint64_t{high} << 32) | low;
    *got = 0;
    bool read = low != INVALID_FILE_SIZE &&
                ReadFile(file, head, static_cast<DWORD>(std::min<std::uint64_t>(*size, kHeadBytes)), got, nullptr);
    CloseHandle(file);
    return read;
}

std::uint64_t PixelBytes(LzParse parse) { return parse == LzParse::Optimal ? kOptimalPixelBytes : kGreedyPixelBytes; }

}  // namespace

bool ImageHeaderSize(ByteView head, std::uint32_t* width, std::uint32_t* height, bool* wide) {
    static const std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    *wide = false;
    // PNG: the signature, then IHDR's length, type, width, height and depth.
    if (HasBytes(head, 0, 25) && std::equal(std::begin(kPngSignature), std::end(kPngSignature), head.data) &&
        std::equal(head.data + 12, head.data + 16, "IHDR")) {
        *width = BigEndian32(head.data + 16);
        *height = BigEndian32(head.data + 20);
        *wide = head.data[24] == 16;
        return true;
    }
    // BMP: the file header, then the info header's size and the sizes, 16
    // bits each in the oldest (12-byte) header and 32 (signed) in the others.
    std::uint32_t infoSize = 0;
    if (!HasBytes(head, 0, 2) || head.data[0] != 'B' || head.data[1] != 'M' || !ReadU32(head, 14, &infoSize)) {
        return false;
    }
    if (infoSize == 12) {
        std::uint16_t w = 0;
        std::uint16_t h = 0;
        if (!ReadU16(head, 18, &w) || !ReadU16(head, 20, &h)) return false;
        *width = w;
        *height = h;
        return true;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!ReadU32(head, 18, &w) || !ReadU32(head, 22, &h)) return false;
    const auto signedHeight = static_cast<std::int32_t>(h);
    *width = w;
    *height = signedHeight < 0 ? 0u - h : h;
    return true;
}

std::uint64_t PredictedImageEncodeBytes(std::uint64_t fileBytes, std::uint32_t width, std::uint32_t height, bool wide,
                                        LzParse parse) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t perPixel = PixelBytes(parse) + (wide ? kWideRowBytes : 0);
    // Hostile sizes saturate rather than wrap to a small prediction.
    if (fileBytes > UINT64_MAX - kFixedBytes || pixels > (UINT64_MAX - kFixedBytes - fileBytes) / perPixel) {
        return UINT64_MAX;
    }
    return fileBytes + pixels * perPixel + kFixedBytes;
}

std::uint64_t PredictedImageEncodeBytes(const std::string& path, LzParse parse) {
    std::uint64_t size = 0;
    std::uint8_t head[kHeadBytes];
    DWORD got = 0;
    if (!ReadHead(path, &size, head, &got)) return 0;  // refused before anything is taken
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool wide = false;
    if (ImageHeaderSize(ByteView{head, got}, &width, &height, &wide)) {
        return PredictedImageEncodeBytes(size, width, height, wide, parse);
    }
    // No header that is known: the readers refuse the file at once, but
    // predicted as the largest picture its bytes could hold, it waits for
    // room rather than crowding the others.
    const std::uint64_t pixels = std::min<std::uint64_t>(size * 1032 / 4, std::uint64_t{1} << 26);
    return size + pixels * PixelBytes(parse) + kFixedBytes;
}

std::uint64_t PredictedSidecarEncodeBytes(std::uint64_t sidecarBytes, const CompositeRecord& record,
                                          std::uint64_t imageFileBytes, LzParse parse) {
    // The stream rebuilt: the record's own size, or what the parts' pictures
    // take when blocks are added to cover them.
    std::uint64_t cutPixels = 0;
    std::uint64_t stackedHeight = 0;
    std::uint64_t widest = 0;
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const std::int32_t shown = ShownPart(record, entry);
        if (shown < 0) continue;
        const PartHeader& header = record.parts[static_cast<std::size_t>(shown)].header;
        // An alias has no picture of its own to read, but the written
        // source read back shows its target's picture once more in the
        // stacked one.
        if (record.parts[entry].aliasOf == kNoAlias) cutPixels += std::uint64_t{header.width} * header.height;
        stackedHeight += header.height;
        widest = std::max<std::uint64_t>(widest, header.width);
    }
    const std::uint64_t stream = std::max<std::uint64_t>(record.unpackedSize, cutPixels * 4) + kByteLzSpare;
    const std::uint64_t tree =
        CutsSidecarTreeBudget(static_cast<std::size_t>(std::min<std::uint64_t>(sidecarBytes, kMaxCutsSidecarBytes)));
    const std::uint64_t streamBytes = parse == LzParse::Optimal ? kOptimalStreamBytes : kGreedyStreamBytes;
    return sidecarBytes + tree + imageFileBytes + cutPixels * 4 + stream * streamBytes + widest * stackedHeight * 4 +
           kFixedBytes;
}
