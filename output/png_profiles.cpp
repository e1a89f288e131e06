// The fast and small PNG profiles: the desktop tool's file, written without
// libpng's per-row filter search and zlib's slowest level.
//
// Where the time of the desktop tool's writer goes: zlib at level 9 over
// every row, after libpng has filtered the row five ways to pick one. Here
// nearly all of it is the compressor's, over the whole filtered picture in
// one call: our own matcher for fast (deflate/matcher.h), libdeflate's
// near-optimal parse for small. The filters are chosen band by band, by compressing a few rows of each band
// with each filter (see ChooseFilters); then every row is filtered once and
// the picture deflated once.
//
// Rows of grain (photographs, painted backgrounds) are another matter: a
// matcher finds only short matches worth no more than literals there, and
// spends most of its time looking. zlib at level 9 keeps such short matches
// out (libpng asks it for Z_FILTERED), libdeflate's lazy levels take them, and
// on a picture with grain its files came out 5 to 8% larger than compat's.
// Literals alone came out up to 7% smaller than compat's, in a tenth of
// libdeflate's time; on flat colour they come out two to twenty times
// larger. So fast codes a sample of the rows both ways and takes the better
// (JudgeLiterals), and small works out the literals' size beside its parse.
#include "output/png_profiles.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/failure_reason.h"
#include "core/heap_block.h"
#include "core/size_math.h"
#include "deflate/literals.h"
#include "deflate/matcher.h"
#include "output/output_file.h"
#include "output/png_chunks.h"
#include "output/png_writer.h"

static_assert(std::endian::native == std::endian::little, "pixels are moved as 32-bit words");

const PngProfileMode kPngProfiles[3] = {
    {PngProfile::Compat, OutputPng},
    {PngProfile::Fast, OutputPngFast},
    {PngProfile::Small, OutputPngSmall},
};

bool PngProfileOf(OutputMode mode, PngProfile* profile) {
    for (const PngProfileMode& entry : kPngProfiles) {
        if (entry.mode == mode) {
            *profile = entry.profile;
            return true;
        }
    }
    return false;
}

namespace {

std::atomic<unsigned> pngThreads{1};

// libdeflate's compressor, freed when its holder goes.
struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// The levels each profile uses: for the whole picture in one libdeflate
// call, for the trials of the filters, and zlib's for a streamed picture.
// Measured against compat on pictures of 640 x 480 to 2048 x 2048, the
// whole conversion: level 7 takes about an eighth of compat's time; level 8
// (the deeper search of the next family) makes about 6% fewer bytes but
// takes 2.5 to 3 times as long, a third of compat's time; level 6 takes half
// of level 7's time for 7 to 8% more bytes. Level 11, the first of the
// near-optimal parses, makes 2 to 17% fewer bytes than compat in 1.5 to 3
// times its time (level 12 took 4 times compat's time on a paletted picture
// for a few % fewer still).
//
// Fast codes the whole picture with our own matcher (deflate/matcher.h)
// in place of level 7: on the filtered rows of four flat pictures its files
// came to 1.00 to 1.05 times compat's bytes, where level 7's came to 1.05
// to 1.09, in about level 7's time. Level 7 remains for where the matcher
// cannot run (`ownMatcher`).
struct Levels {
    int whole;
    int trial;
    int streamed;
    bool ownMatcher;
};

Levels LevelsOf(PngProfile profile) {
    return profile == PngProfile::Small ? Levels{11, 6, 9, false} : Levels{7, 2, 4, true};
}

// The Paeth predictor: of a, b and c, the one nearest to a + b - c, a
// first and b second on a tie.
int Paeth(int a, int b, int c) {
    const int pa = b - c < 0 ? c - b : b - c;                          // |p - a| with p = a + b - c
    const int pb = a - c < 0 ? c - a : a - c;                          // |p - b|
    const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;  // |p - c|
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

#if defined(__SSE2__)
__m128i Absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The same for eight 16-bit lanes: b (or c, when pc < pb) unless pa is
// at most the lesser of pb and pc, then a.
__m128i PaethPredictor(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = Absolute16(bc);
    const __m128i pb = Absolute16(ac);
    const __m128i pc = Absolute16(_mm_add_epi16(ac, bc));
    const __m128i takeC = _mm_cmplt_epi16(pc, pb);
    const __m128i other = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
    const __m128i takeOther = _mm_cmplt_epi16(_mm_min_epi16(pb, pc), pa);
    return _mm_or_si128(_mm_and_si128(takeOther, other), _mm_andnot_si128(takeOther, a));
}
#endif

// The run's callback, called after every row (text null, position = rows
// done, total = rows): a large picture takes a while, and the run must stay
// responsive and stoppable. True when the run is to stop. The last row's call
// comes once the picture is compressed, just before the file is finished, so
// that a stop asked for during the compression still gives the picture up.
struct RowProgress {
    ProgressCallback callback;
    CallbackContext* context;
    std::uint32_t rows;
    bool Stop(std::uint32_t done) const {
        return callback != nullptr && callback(nullptr, static_cast<int>(done), static_cast<int>(rows), context) != 0;
    }
};

// The PNG form of the rows. fast (like compat) writes RGBA always: scripts
// rely on four channels. small writes the smallest form that holds every
// pixel exactly, so that a reader expanding it to RGBA sees the same pixels
// as from the others.
enum class RowForm : std::uint8_t { Rgba, Rgb, Grey, GreyAlpha, Indexed };

// The colours of an indexed picture: at most 256 pixels (all four bytes of
// the decoded image's word, the alpha rule applied) in the order they first
// appear from the top row, and a table from colour to index: open
// addressing over kPaletteSlots, a quarter full at most.
constexpr unsigned kPaletteSlots = 1024;

struct Palette {
    unsigned count = 0;
    std::uint32_t colours[256] = {};
    std::uint32_t keys[kPaletteSlots] = {};
    std::uint16_t values[kPaletteSlots] = {};  // the index + 1; 0 for a free slot

    static unsigned Slot(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }

    // The colour's slot: where it stands, or the free one it would take.
    unsigned Find(std::uint32_t colour) const {
        unsigned slot = Slot(colour);
        while (values[slot] != 0 && keys[slot] != colour) slot = (slot + 1) % kPaletteSlots;
        return slot;
    }
    // False when the colour is new and 256 are taken.
    bool Add(std::uint32_t colour) {
        const unsigned slot = Find(colour);
        if (values[slot] != 0) return true;
        if (count == 256) return false;
        keys[slot] = colour;
        values[slot] = static_cast<std::uint16_t>(++count);
        colours[count - 1] = colour;
        return true;
    }
    std::uint8_t IndexOf(std::uint32_t colour) const { return static_cast<std::uint8_t>(values[Find(colour)] - 1); }
};

// The picture as the PNG rows see it.
struct Shape {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t sourceRowBytes;  // width × 4
    bool bottomUp;               // a positive biHeight: buffer row 0 is the picture's last
    bool opaque;                 // the alpha rule: every alpha is written as 255
    RowForm form;
    std::size_t pixelBytes;  // of a PNG row: 4, 3, 2 or 1
    std::size_t rowBytes;    // of a PNG row: width × pixelBytes
    const Palette* palette;  // for Indexed
};

// The source row of PNG row r (counted from the top).
const std::uint8_t* SourceRow(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r) {
    std::uint32_t row = shape.bottomUp ? shape.height - 1 - r : r;
    return pixels + std::size_t{row} * shape.sourceRowBytes;
}

// One source row (blue, green, red, alpha) in the PNG form: red, green,
// blue, alpha for RGBA.
void ConvertRow(const std::uint8_t* in, std::uint8_t* out, const Shape& shape) {
    const std::uint32_t alpha = shape.opaque ? 0xFF000000u : 0;
    const std::size_t bytes = shape.sourceRowBytes;
    switch (shape.form) {
        case RowForm::Rgba:
            for (std::size_t i = 0; i < bytes; i += 4) {
                std::uint32_t v;
                std::memcpy(&v, in + i, 4);
                v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | alpha;
                std::memcpy(out + i, &v, 4);
            }
            return;
        case RowForm::Rgb:
            for (std::size_t i = 0; i < bytes; i += 4, out += 3) {
                out[0] = in[i + 2];
                out[1] = in[i + 1];
                out[2] = in[i];
            }
            return;
        case RowForm::Grey:
            for (std::size_t i = 0; i < bytes; i += 4) *out++ = in[i];
            return;
        case RowForm::GreyAlpha:
            for (std::size_t i = 0; i < bytes; i += 4, out += 2) {
                out[0] = in[i];
                out[1] = shape.opaque ? 0xFF : in[i + 3];
            }
            return;
        case RowForm::Indexed: {
            // Pictures of few colours come in runs: the last lookup is kept.
            std::uint32_t last = 0;
            std::uint8_t lastIndex = 0;
            bool have = false;
            for (std::size_t i = 0; i < bytes; i += 4) {
                std::uint32_t v;
                std::memcpy(&v, in + i, 4);
                v |= alpha;
                if (!have || v != last) {
                    last = v;
                    lastIndex = shape.palette->IndexOf(v);
                    have = true;
                }
                *out++ = lastIndex;
            }
            return;
        }
    }
}

void SetForm(Shape* shape, RowForm form, const Palette* palette) {
    static constexpr std::size_t kPixelBytes[] = {4, 3, 1, 2, 1};
    shape->form = form;
    shape->pixelBytes = kPixelBytes[static_cast<int>(form)];
    shape->rowBytes = std::size_t{shape->width} * shape->pixelBytes;
    shape->palette = palette;
}

// The smallest form that holds every pixel exactly, in bytes per pixel:
// grey when opaque and every pixel's red, green and blue agree; indexed
// (with the alphas in a tRNS chunk) for at most 256 colours, where the
// colour under an alpha of 0 counts as well, so that it is kept; RGB when
// opaque; grey with alpha; else RGBA. `palette` receives the colours, the
// source's (`hint`, when given) first.
RowForm SmallestForm(const std::uint8_t* pixels, const Shape& shape, const SourcePalette* hint, Palette* palette) {
    const std::uint32_t alpha = shape.opaque ? 0xFF000000u : 0;
    *palette = Palette{};
    for (std::uint32_t i = 0; hint != nullptr && i < hint->count && i < 256; ++i)
        palette->Add(hint->colours[i] | alpha);
    bool opaque = true;
    bool grey = true;
    bool fits = true;
    std::uint32_t last = 0;
    bool any = false;  // `last` holds a pixel
    for (std::uint32_t r = 0; r < shape.height; ++r) {
        const std::uint8_t* row = SourceRow(pixels, shape, r);
        for (std::size_t i = 0; i < shape.sourceRowBytes; i += 4) {
            std::uint32_t v;
            std::memcpy(&v, row + i, 4);
            v |= alpha;
            opaque = opaque && (v >> 24) == 0xFF;
            grey = grey && row[i] == row[i + 1] && row[i + 1] == row[i + 2];
            if (fits && (v != last || !any)) {
                fits = palette->Add(v);
                last = v;
                any = true;
            }
        }
        if (!opaque && !grey && !fits) break;
    }
    // The source's colours and the picture's together may pass 256 where
    // the picture's alone do not.
    if (!fits && hint != nullptr) return SmallestForm(pixels, shape, nullptr, palette);
    if (opaque && grey) return RowForm::Grey;
    if (fits) return RowForm::Indexed;
    if (opaque) return RowForm::Rgb;
    return grey ? RowForm::GreyAlpha : RowForm::Rgba;
}

// The alpha rule: a picture whose every alpha is 0 carries no transparency
// (its source had none to give) and is written opaque.
bool EveryAlphaZero(const std::uint8_t* pixels, std::size_t bytes) {
    for (std::size_t i = 3; i < bytes; i += 4) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

bool ShapeOf(const BITMAPINFOHEADER* header, Shape* shape) {
    // As for the desktop tool's writer: 4-byte pixels, a width the rows can
    // have, fewer than 2^26 pixels. A zero side has no PNG form.
    if (header->biBitCount != 32 || header->biWidth <= 0 || header->biHeight == 0) return false;
    const std::int64_t height = header->biHeight;
    shape->width = static_cast<std::uint32_t>(header->biWidth);
    shape->height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    if (!PixelCountFits(shape->width, shape->height)) return false;
    shape->sourceRowBytes = std::size_t{shape->width} * 4;
    shape->bottomUp = height > 0;
    shape->opaque = false;
    SetForm(shape, RowForm::Rgba, nullptr);
    return true;
}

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

// Not a filter of its own: each row of a band so marked takes the filter
// whose bytes, taken as signed, sum the least (libpng's choice for every
// row). On the sprites of real art (figures on a clear ground) it made
// fast's files 1.2% smaller than the best single filter for each band, on
// backgrounds 0.6%; on flat colour it makes them far larger, so the trials
// decide for each band.
constexpr auto kEachRowsOwn = static_cast<PngFilter>(kPngFilterEachRow);

// The sum of the `bytes` bytes at `row` taken as signed, their absolute
// values: for each byte v the lesser of v and 256 - v.
std::uint64_t SignedSum(const std::uint8_t* row, std::size_t bytes) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
    for (; i < bytes; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
    return sum;
}

// One PNG row r as a line: its filter byte, then its RGBA bytes filtered in
// place. `scratch` (two rows) receives row r - 1 (zeros above the first
// row) and, for kEachRowsOwn, each filter's trial. Converting the row above
// again costs less than keeping a second row, and keeps the writer's memory
// at the filtered picture and its compressed form, whatever the picture's
// shape.
void PutLine(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r, PngFilter filter, std::uint8_t* scratch,
             std::uint8_t* line) {
    ConvertRow(SourceRow(pixels, shape, r), line + 1, shape);
    std::uint8_t* const above = scratch;
    if (filter != PngFilterNone) {
        if (r == 0) {
            std::memset(above, 0, shape.rowBytes);
        } else {
            ConvertRow(SourceRow(pixels, shape, r - 1), above, shape);
        }
    }
    if (filter == kEachRowsOwn) {
        std::uint8_t* const trial = scratch + shape.rowBytes;
        filter = PngFilterNone;
        std::uint64_t least = SignedSum(line + 1, shape.rowBytes);
        for (PngFilter f : {PngFilterSub, PngFilterUp, PngFilterAverage, PngFilterPaeth}) {
            std::memcpy(trial, line + 1, shape.rowBytes);
            FilterPngRow(f, trial, above, shape.rowBytes, shape.pixelBytes);
            const std::uint64_t sum = SignedSum(trial, shape.rowBytes);
            if (sum < least) {
                least = sum;
                filter = f;
            }
        }
    }
    line[0] = filter;
    if (filter != PngFilterNone) FilterPngRow(filter, line + 1, above, shape.rowBytes, shape.pixelBytes);
}

// Choosing the filters. Deflate does best on rows that all use one filter
// (a row then repeats the one above it far more often), but one filter for a
// whole picture misses its parts of different kinds (a sky above a textured
// ground, a flat area beside a photograph). So the picture is cut into bands
// of kPngFilterBandRows rows (at most kMaxFilterBands, the rows shared out
// evenly; a shorter picture is one band), and each band takes the filter
// whose trial compressed a sample of rows at its middle the smallest. A
// sample is about kSampleBytes (at most kSampleRows rows, at least one), so
// the samples of a picture of 128 rows or more are 1/32 of it at most; at a
// fast level their five trials cost 1 to 3% of the whole deflate's time.
//
// Libpng's per-row choice (the least sum of the bytes taken as signed) was
// measured too: at the same level it makes full-colour pictures 5 to 8%
// larger than one filter per band (a paletted one about the same), because
// neighbouring rows with different filters repeat each other less.
constexpr unsigned kMaxFilterBands = 64;
constexpr std::uint32_t kSampleRows = 4;
constexpr std::size_t kSampleBytes = std::size_t{16} << 10;
constexpr PngFilter kCandidates[] = {PngFilterUp, PngFilterSub, PngFilterPaeth, PngFilterNone, PngFilterAverage};
constexpr std::size_t kFilterCount = sizeof kCandidates / sizeof kCandidates[0];

struct FilterPlan {
    std::uint32_t height;
    unsigned bands;
    PngFilter filters[kMaxFilterBands];
    // The rows are coded as literals alone (deflate/literals.h), not
    // through a string matcher.
    bool literalsOnly;
};

std::uint32_t BandStart(const FilterPlan& plan, unsigned band) {
    return static_cast<std::uint32_t>(std::uint64_t{band} * plan.height / plan.bands);
}

// The band of row r: the k with BandStart(k) <= r < BandStart(k + 1).
PngFilter FilterOfRow(const FilterPlan& plan, std::uint32_t r) {
    const std::uint64_t band = ((std::uint64_t{r} + 1) * plan.bands - 1) / plan.height;
    return plan.filters[band];
}

FilterPlan OneFilter(std::uint32_t height, PngFilter filter) {
    FilterPlan plan{height, 1, {}, false};
    plan.filters[0] = filter;
    return plan;
}

// Literals or the matcher: the band samples, each with its band's filter,
// are put together and coded both ways, the matching by our own matcher,
// which codes the whole picture then. Literals win on a tie, being much the
// faster. Where the literals come out far above what the trials made of the
// samples (`trialBytes`, at the trials' fast level), the picture is flat
// colour: they take two to twenty times the matcher's bytes there, and the
// judgement, a few % of the whole picture's time, is left out. False when a
// buffer cannot be had.
bool JudgeLiterals(const std::uint8_t* pixels, const Shape& shape, std::uint32_t sampleRows, std::size_t trialBytes,
                   FilterPlan* plan) {
    const std::size_t lineBytes = shape.rowBytes + 1;
    const std::size_t bandBytes = lineBytes * sampleRows;
    const std::size_t bytes = bandBytes * plan->bands;  // 64 samples of about 16 KiB at most
    HeapBlock above(2 * shape.rowBytes);
    HeapBlock sample(bytes);
    if (above.Get() == nullptr || sample.Get() == nullptr) return false;
    // Band k's sample: its rows from `first`, with `filter`, at `line`.
    auto putSample = [&](unsigned k, PngFilter filter, std::uint8_t* line) {
        const std::uint32_t start = BandStart(*plan, k);
        const std::uint32_t first = start + (BandStart(*plan, k + 1) - start - sampleRows) / 2;
        for (std::uint32_t r = first; r < first + sampleRows; ++r, line += lineBytes) {
            PutLine(pixels, shape, r, filter, above.Get(), line);
        }
    };
    for (unsigned k = 0; k < plan->bands; ++k) putSample(k, plan->filters[k], sample.Get() + k * bandBytes);
    const std::size_t literals = DeflateLiteralsSize(sample.Get(), bytes);
    if (literals / 5 * 4 > trialBytes) return true;  // flat colour: the matcher

    std::size_t bound = 0;
    if (!DeflateMatcherBound(bytes, &bound)) return false;
    HeapBlock packed(bound);
    if (packed.Get() == nullptr) return false;
    // 0 when the matcher's tables cannot be had: the literals then, which
    // need none.
    const std::size_t matched = DeflateMatcher(sample.Get(), bytes, packed.Get(), bound);
    plan->literalsOnly = matched == 0 || literals <= matched;

    // The filters were tried for the matcher; for literals alone, what
    // counts is how few bits the bytes' counts make, and each band's sample
    // says which filter gives the fewest.
    for (unsigned k = 0; plan->literalsOnly && k < plan->bands; ++k) {
        std::size_t best = 0;
        for (std::size_t c = 0; c < kFilterCount; ++c) {
            putSample(k, kCandidates[c], sample.Get());
            const std::size_t size = DeflateLiteralsSize(sample.Get(), bandBytes);
            if (c == 0 || size < best) {
                best = size;
                plan->filters[k] = kCandidates[c];
            }
        }
    }
    return true;
}

// Whether each row's own filter (kEachRowsOwn) beats `single` on band k:
// both on a longer sample than the trials', kEachRowsSampleRows rows at
// the band's middle, as its gain comes from rows that repeat rows further
// up, which a few rows do not show.
constexpr std::uint32_t kEachRowsSampleRows = 16;

// False when the buffers or the compressor cannot be had. With `judge`
// (fast), each band's winner is weighed against kEachRowsOwn, and
// JudgeLiterals then decides how the rows are coded.
bool ChooseFilters(const std::uint8_t* pixels, const Shape& shape, int level, bool judge, FilterPlan* plan) {
    std::uint32_t bands = shape.height / kPngFilterBandRows;
    bands = bands < 1 ? 1 : (bands > kMaxFilterBands ? kMaxFilterBands : bands);
    *plan = OneFilter(shape.height, PngFilterUp);
    plan->bands = bands;
    const std::size_t lineBytes = shape.rowBytes + 1;
    std::size_t rows = (kSampleBytes + lineBytes - 1) / lineBytes;  // at least 1
    if (rows > kSampleRows) rows = kSampleRows;
    if (rows > shape.height) rows = shape.height;
    const auto sampleRows = static_cast<std::uint32_t>(rows);
    const std::size_t sampleBytes = lineBytes * sampleRows;
    // An eighth of a band at most, so that a small picture's trials stay a
    // small part of its time; none below a few rows.
    std::uint32_t longRows = judge ? std::min(kEachRowsSampleRows, BandStart(*plan, 1) / 8) : 0;
    if (longRows < kSampleRows) longRows = 0;
    const std::size_t longBytes = std::max(sampleBytes, lineBytes * longRows);
    const Compressor compressor(libdeflate_alloc_compressor(level));
    if (compressor == nullptr) return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), longBytes);
    HeapBlock above(2 * shape.rowBytes);
    HeapBlock sample(longBytes);
    HeapBlock packed(bound);
    const bool had = above.Get() != nullptr && sample.Get() != nullptr && packed.Get() != nullptr;
    // The size of `count` rows from `first` with `filter`, at the trials' level.
    auto trial = [&](std::uint32_t first, std::uint32_t count, PngFilter filter) {
        std::uint8_t* line = sample.Get();
        for (std::uint32_t r = first; r < first + count; ++r, line += lineBytes) {
            PutLine(pixels, shape, r, filter, above.Get(), line);
        }
        const std::size_t size =
            libdeflate_zlib_compress(compressor.get(), sample.Get(), lineBytes * count, packed.Get(), bound);
        return size == 0 ? bound : size;
    };
    std::size_t trialBytes = 0;  // the best trial of each band, summed
    for (unsigned k = 0; had && k < bands; ++k) {
        // Every band has at least kPngFilterBandRows >= kSampleRows rows,
        // or is the whole picture.
        const std::uint32_t start = BandStart(*plan, k);
        const std::uint32_t length = BandStart(*plan, k + 1) - start;
        std::size_t best = 0;
        for (std::size_t c = 0; c < kFilterCount; ++c) {
            const std::size_t size = trial(start + (length - sampleRows) / 2, sampleRows, kCandidates[c]);
            if (c == 0 || size < best) {
                best = size;
                plan->filters[k] = kCandidates[c];
            }
        }
        trialBytes += best;
        // Only where the few rows put it near the winner: elsewhere the
        // longer trials cost more than they find.
        if (longRows > 0 && trial(start + (length - sampleRows) / 2, sampleRows, kEachRowsOwn) <= best + best / 32) {
            const std::uint32_t first = start + (length - longRows) / 2;
            if (trial(first, longRows, kEachRowsOwn) < trial(first, longRows, plan->filters[k])) {
                plan->filters[k] = kEachRowsOwn;
            }
        }
    }
    return had && (!judge || JudgeLiterals(pixels, shape, sampleRows, trialBytes, plan));
}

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

// The whole file in one buffer: head chunks, one IDAT compressed in place
// behind its head, its CRC, IEND; written with one call.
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

// A picture too large for memory: the rows are filtered one by one and fed
// to zlib, whose output goes out in IDAT chunks of kIdatBytes.
constexpr std::size_t kIdatBytes = std::size_t{64} << 10;

bool PutIdat(const PngSink& sink, std::uint8_t* chunk, std::size_t length) {
    PutPngChunkHead(chunk, "IDAT", static_cast<std::uint32_t>(length));
    PutPngU32(chunk + kPngChunkHeadSize + length, PngChunkCrc("IDAT", chunk + kPngChunkHeadSize, length));
    return sink.write(sink.target, chunk, length + kPngChunkOverhead);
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

// The sink over a safe output file: a failed or short write is noted with
// the system's reason and the file's final name.
bool WriteToFile(void* target, const std::uint8_t* data, std::size_t size) {
    auto* file = static_cast<OutputFile*>(target);
    if (WriteOutputBytes(file->handle, data, size)) return true;
    DWORD error = GetLastError();
    NoteFailure(error != ERROR_SUCCESS ? error : ERROR_HANDLE_DISK_FULL, file->finalPath);
    return false;
}

}  // namespace

void FilterPngRow(PngFilter filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                  std::size_t pixelBytes) {
    // a: the byte one pixel to the left, b: the byte above, c: above-left;
    // 0 outside the picture. In place, from the end backward, so that each a
    // is read before it is filtered itself: 16 bytes at a time (each block
    // reads the pixel in front of it, which the next block, lower down,
    // changes only afterwards), the bytes left at the front one by one.
    const std::size_t d = pixelBytes;
    if (filter == PngFilterNone) return;
    if (filter == PngFilterUp) {
        for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] - previous[i]);
        return;
    }
    const std::size_t first = bytes < d ? bytes : d;
    std::size_t end = bytes;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(1);
    for (; end >= first + 16; end -= 16) {
        std::uint8_t* at = row + end - 16;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - d));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + end - 16));
        __m128i predictor;
        if (filter == PngFilterSub) {
            predictor = a;
        } else if (filter == PngFilterAverage) {
            // (a + b) >> 1: the rounded-up mean less the bit it rounded up.
            predictor = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
        } else {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + end - 16 - d));
            predictor = _mm_packus_epi16(
                PaethPredictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                PaethPredictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi8(x, predictor));
    }
#endif
    for (std::size_t i = end; i-- > first;) {
        const int a = row[i - d];
        const int b = previous[i];
        const int c = previous[i - d];
        int predictor = a;
        if (filter == PngFilterAverage) predictor = (a + b) >> 1;
        if (filter == PngFilterPaeth) predictor = Paeth(a, b, c);
        row[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
    // The first pixel: a = c = 0, so Sub keeps it, Average takes b / 2 and
    // Paeth's predictor is b.
    if (filter == PngFilterSub) return;
    for (std::size_t i = 0; i < first; ++i) {
        const int predictor = filter == PngFilterAverage ? previous[i] >> 1 : previous[i];
        row[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
}

void SetPngThreads(unsigned threads) { pngThreads = threads < 1 ? 1 : threads; }

ConvertResult EncodePngProfile(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, PngProfile profile,
                               const PngSink& sink, ProgressCallback callback, CallbackContext* context,
                               const PngEncodeOptions& options) {
    Shape shape;
    if (header == nullptr || pixels == nullptr || profile == PngProfile::Compat || !ShapeOf(header, &shape)) {
        return ConvertResult::WriteFailed;
    }
    const Levels levels = LevelsOf(profile);
    shape.opaque = EveryAlphaZero(pixels, shape.sourceRowBytes * shape.height);
    Palette palette;
    if (profile == PngProfile::Small) SetForm(&shape, SmallestForm(pixels, shape, options.palette, &palette), &palette);
    const RowProgress progress{callback, context, shape.height};

    PngMoment moment;
    if (!TakePngMoment(&moment)) return ConvertResult::WriteFailed;
    FilterPlan plan;
    if (options.filter >= PngFilterNone && options.filter <= kPngFilterEachRow) {
        plan = OneFilter(shape.height, static_cast<PngFilter>(options.filter));
    } else if (!ChooseFilters(pixels, shape, levels.trial, profile == PngProfile::Fast, &plan)) {
        return ConvertResult::NoMemory;
    }

    std::size_t filteredBytes = 0;
    if (MulSize(shape.rowBytes + 1, shape.height, &filteredBytes) && filteredBytes <= options.inMemoryLimit) {
        const unsigned threads = options.threads != 0 ? options.threads : pngThreads.load();
        return EncodeInMemory(pixels, shape, plan, levels.whole, levels.ownMatcher, profile == PngProfile::Small,
                              threads, moment, sink, filteredBytes, progress);
    }
    return EncodeStreamed(pixels, shape, plan, levels.streamed, moment, sink, progress);
}

ConvertResult WritePngProfileImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                                   PngProfile profile, ProgressCallback callback, CallbackContext* context,
                                   const SourcePalette* palette) {
    if (path == nullptr || header == nullptr || pixels == nullptr) return ConvertResult::WriteFailed;
    OutputFile file;
    if (!OpenOutputFile(path, &file)) {
        NoteFailure(GetLastError(), path);
        return ConvertResult::WriteFailed;
    }
    PngSink sink{WriteToFile, &file};
    PngEncodeOptions options;
    options.palette = palette;
    ConvertResult result = EncodePngProfile(header, pixels, profile, sink, callback, context, options);
    if (result != ConvertResult::Ok) {
        if (result != ConvertResult::Cancelled) NoteFailure(ERROR_SUCCESS, path, "PNG: the picture cannot be written");
        return result;
    }
    if (!CommitOutputFile(&file)) {
        NoteFailure(GetLastError(), path);
        return ConvertResult::WriteFailed;
    }
    return ConvertResult::Ok;
}
