#include "output/png_profile_encoding.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include "core/heap_block.h"
#include "core/size_math.h"
#include "deflate/literals.h"
#include "deflate/matcher.h"
#include "output/png_chunks.h"

namespace png_profile_detail {

namespace {

// signature, IHDR, tIME, tEXt: 8 + 25 + 19 + (12 + 13 + 28) bytes at most;
// PLTE and tRNS: 12 + 768 and 12 + 256.
constexpr std::size_t kHeadRoom = 128 + 780 + 268;
// IEND, behind the IDAT's CRC.
constexpr std::size_t kTailRoom = kPngChunkCrcSize + kPngChunkOverhead;

std::size_t PutHeadChunks(std::uint8_t* out, const Shape& shape, const PngMoment& moment) {
    std::size_t at = PutPngSignature(out);

    std::uint8_t ihdr[13];
    PutPngU32(ihdr, shape.width);
    PutPngU32(ihdr + 4, shape.height);
    ihdr[8] = 8;  // bit depth
    static constexpr std::uint8_t kColourTypes[] = {6, 2, 0, 4, 3};
    ihdr[9] = kColourTypes[static_cast<int>(shape.form)];  // colour type
    ihdr[10] = 0;                                          // compression method: deflate
    ihdr[11] = 0;                                          // filter method: the five adaptive filters
    ihdr[12] = 0;                                          // interlace: none
    at += PutPngChunk(out + at, "IHDR", ihdr, sizeof ihdr);

    const std::uint8_t time[7] = {static_cast<std::uint8_t>(moment.year >> 8),
                                  static_cast<std::uint8_t>(moment.year),
                                  moment.month,
                                  moment.day,
                                  moment.hour,
                                  moment.minute,
                                  moment.second};
    at += PutPngChunk(out + at, "tIME", time, sizeof time);

    // keyword, a zero, then the text without a zero of its own
    std::uint8_t text[13 + sizeof moment.text];
    const std::size_t textLength = std::strlen(moment.text);
    std::memcpy(text, "Created Time", 13);
    std::memcpy(text + 13, moment.text, textLength);
    at += PutPngChunk(out + at, "tEXt", text, static_cast<std::uint32_t>(13 + textLength));

    if (shape.form == RowForm::Indexed) {
        // The palette's red, green and blue; its alphas up to the last that
        // is not 255 (the rest read as 255).
        std::uint8_t colours[3 * 256];
        std::uint8_t alphas[256];
        unsigned translucent = 0;
        const Palette& palette = *shape.palette;
        for (std::size_t i = 0; i < palette.count; ++i) {
            const std::uint32_t v = palette.colours[i];
            std::uint8_t* rgb = colours + 3 * i;
            rgb[0] = static_cast<std::uint8_t>(v >> 16);
            rgb[1] = static_cast<std::uint8_t>(v >> 8);
            rgb[2] = static_cast<std::uint8_t>(v);
            alphas[i] = static_cast<std::uint8_t>(v >> 24);
            if (alphas[i] != 0xFF) translucent = static_cast<unsigned>(i + 1);
        }
        at += PutPngChunk(out + at, "PLTE", colours, 3 * palette.count);
        if (translucent > 0) at += PutPngChunk(out + at, "tRNS", alphas, translucent);
    }
    return at;
}

std::size_t PutTail(std::uint8_t* out) { return PutPngChunk(out, "IEND", nullptr, 0); }

// Fills `height` lines of (filter byte, filtered row) at `out`, with a call
// after every row but the last. Ok, NoMemory or Cancelled.
ConvertResult FilterPicture(const std::uint8_t* pixels, const Shape& shape, const FilterPlan& plan, std::uint8_t* out,
                            const RowProgress& progress) {
    HeapBlock above(2 * shape.rowBytes);
    if (above.Get() == nullptr) return ConvertResult::NoMemory;
    for (std::uint32_t r = 0; r < shape.height; ++r) {
        PutLine(pixels, shape, r, FilterOfRow(plan, r), above.Get(), out + std::size_t{r} * (shape.rowBytes + 1));
        if (r + 1 < shape.height && progress.Stop(r + 1)) return ConvertResult::Cancelled;
    }
    return ConvertResult::Ok;
}

// A picture too large for memory: the rows are filtered one by one and fed
// to zlib, whose output goes out in IDAT chunks of kIdatBytes.
constexpr std::size_t kIdatBytes = std::size_t{64} << 10;

bool PutIdat(const PngSink& sink, std::uint8_t* chunk, std::size_t length) {
    PutPngChunkHead(chunk, "IDAT", static_cast<std::uint32_t>(length));
    PutPngU32(chunk + kPngChunkHeadSize + length, PngChunkCrc("IDAT", chunk + kPngChunkHeadSize, length));
    return sink.write(sink.target, chunk, length + kPngChunkOverhead);
}

}  // namespace

ConvertResult EncodeInMemory(const std::uint8_t* pixels, const Shape& shape, const FilterPlan& plan, int level,
                             bool ownMatcher, bool orLiterals, unsigned threads, const PngMoment& moment,
                             const PngSink& sink, std::size_t filteredBytes, const RowProgress& progress) {
    HeapBlock filtered(filteredBytes);
    if (filtered.Get() == nullptr) return ConvertResult::NoMemory;
    ConvertResult filteredResult = FilterPicture(pixels, shape, plan, filtered.Get(), progress);
    if (filteredResult != ConvertResult::Ok) return filteredResult;

    // libdeflate's bound for any of its compressors: the one below is made
    // only when it is needed.
    std::size_t bound = libdeflate_zlib_compress_bound(nullptr, filteredBytes);
    std::size_t literalsBound = 0;
    if (!DeflateLiteralsBound(filteredBytes, &literalsBound)) return ConvertResult::NoMemory;
    if (literalsBound > bound) bound = literalsBound;
    std::size_t matcherBound = 0;
    if (ownMatcher && DeflateMatcherBound(filteredBytes, &matcherBound) && matcherBound > bound) bound = matcherBound;
    std::size_t fileBytes = 0;
    if (!AddSize(bound, kHeadRoom + kPngChunkHeadSize + kTailRoom, &fileBytes)) return ConvertResult::NoMemory;
    HeapBlock file(fileBytes);
    if (file.Get() == nullptr) return ConvertResult::NoMemory;
    std::uint8_t* out = file.Get();
    std::size_t at = PutHeadChunks(out, shape, moment);
    std::uint8_t* idat = out + at;
    std::uint8_t* const data = idat + kPngChunkHeadSize;
    std::size_t packed = 0;
    // Our matcher gives 0 only where it cannot run (no room for its tables,
    // an input beyond its positions): libdeflate then does the work.
    if (!plan.literalsOnly && ownMatcher) packed = DeflateMatcher(filtered.Get(), filteredBytes, data, bound, threads);
    if (!plan.literalsOnly && packed == 0) {
        const Compressor compressor(libdeflate_alloc_compressor(level));
        if (compressor == nullptr) return ConvertResult::NoMemory;
        packed = libdeflate_zlib_compress(compressor.get(), filtered.Get(), filteredBytes, data, bound);
    }
    // The literals are coded when the plan says so, or when they come out
    // smaller than what the matcher made (worked out first: it costs little
    // beside any matcher).
    if (plan.literalsOnly || (orLiterals && DeflateLiteralsSize(filtered.Get(), filteredBytes) < packed)) {
        packed = DeflateLiterals(filtered.Get(), filteredBytes, data, bound);
    }
    // The bound always holds; the in-memory limit keeps the chunk far below
    // the largest length a chunk may declare.
    if (packed == 0 || packed > kPngMaxChunkData) return ConvertResult::WriteFailed;
    PutPngChunkHead(idat, "IDAT", static_cast<std::uint32_t>(packed));
    at += kPngChunkHeadSize + packed;
    at += PutPngU32(out + at, PngChunkCrc("IDAT", idat + kPngChunkHeadSize, packed));
    at += PutTail(out + at);
    if (progress.Stop(shape.height)) return ConvertResult::Cancelled;
    return sink.write(sink.target, out, at) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}

ConvertResult EncodeStreamed(const std::uint8_t* pixels, const Shape& shape, const FilterPlan& plan, int level,
                             const PngMoment& moment, const PngSink& sink, const RowProgress& progress) {
    const std::size_t lineBytes = shape.rowBytes + 1;
    HeapBlock rows(2 * shape.rowBytes + lineBytes);
    HeapBlock chunk(kIdatBytes + kPngChunkOverhead);
    if (rows.Get() == nullptr || chunk.Get() == nullptr) return ConvertResult::NoMemory;
    std::uint8_t* above = rows.Get();
    std::uint8_t* line = rows.Get() + 2 * shape.rowBytes;

    std::uint8_t head[kHeadRoom];
    if (!sink.write(sink.target, head, PutHeadChunks(head, shape, moment))) return ConvertResult::WriteFailed;

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    const int strategy = plan.literalsOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return ConvertResult::NoMemory;
    std::uint8_t* const data = chunk.Get() + kPngChunkHeadSize;
    stream.next_out = data;
    stream.avail_out = static_cast<uInt>(kIdatBytes);
    ConvertResult result = ConvertResult::Ok;
    for (std::uint32_t r = 0; r <= shape.height && result == ConvertResult::Ok; ++r) {
        const bool last = r == shape.height;
        if (!last) {
            PutLine(pixels, shape, r, FilterOfRow(plan, r), above, line);
            stream.next_in = line;
            stream.avail_in = static_cast<uInt>(lineBytes);  // a row of 2^26 pixels at most: fits
        }
        // Everything of this row goes in; each full chunk goes out. At the
        // end, Z_FINISH is repeated with fresh room until the stream ends.
        for (;;) {
            int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR || (last && status == Z_BUF_ERROR)) {
                result = ConvertResult::WriteFailed;
                break;
            }
            const bool ended = status == Z_STREAM_END;
            if (stream.avail_out == 0 || ended) {
                std::size_t length = kIdatBytes - stream.avail_out;
                if (length > 0 && !PutIdat(sink, chunk.Get(), length)) {
                    result = ConvertResult::WriteFailed;
                    break;
                }
                stream.next_out = data;
                stream.avail_out = static_cast<uInt>(kIdatBytes);
                if (ended) break;
                continue;
            }
            // Room is left: zlib took the whole row (or, at the end, asks again).
            if (!last) break;
        }
        if (result == ConvertResult::Ok && r + 1 < shape.height && progress.Stop(r + 1))
            result = ConvertResult::Cancelled;
    }
    deflateEnd(&stream);
    if (result != ConvertResult::Ok) return result;
    if (progress.Stop(shape.height)) return ConvertResult::Cancelled;
    std::uint8_t tail[kPngChunkOverhead];
    return sink.write(sink.target, tail, PutTail(tail)) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}

}  // namespace png_profile_detail
