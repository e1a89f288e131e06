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

#include <atomic>

#include "core/size_math.h"
#include "output/png_filter_choice.h"
#include "output/png_profile_encoding.h"
#include "output/png_row_form.h"
#include "output/png_writer.h"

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

}  // namespace

void SetPngThreads(unsigned threads) { pngThreads = threads < 1 ? 1 : threads; }

ConvertResult EncodePngProfile(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, PngProfile profile,
                               const PngSink& sink, ProgressCallback callback, CallbackContext* context,
                               const PngEncodeOptions& options) {
    using namespace png_profile_detail;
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
    const unsigned threads = options.threads != 0 ? options.threads : pngThreads.load();
    FilterPlan plan;
    if (options.filter >= PngFilterNone && options.filter <= kPngFilterEachRow) {
        plan = OneFilter(shape.height, static_cast<PngFilter>(options.filter));
    } else if (!ChooseFilters(pixels, shape, levels.trial, profile == PngProfile::Fast, threads, &plan)) {
        return ConvertResult::NoMemory;
    }

    std::size_t filteredBytes = 0;
    if (MulSize(shape.rowBytes + 1, shape.height, &filteredBytes) && filteredBytes <= options.inMemoryLimit) {
        return EncodeInMemory(pixels, shape, plan, levels.whole, levels.ownMatcher, profile == PngProfile::Small,
                              threads, moment, sink, filteredBytes, progress);
    }
    return EncodeStreamed(pixels, shape, plan, levels.streamed, moment, sink, progress);
}
