// The C interface against the conversion it wraps: the same pixels as the
// decoders and the PNG rows, the cuts and canvas as `convert` draws them,
// its refusals with their codes and reasons, limits, cancellation, the
// allocator hooks, and writing back (PNG files and sources) round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/decoded_image.h"
#include "decode/composite_cuts.h"
#include "decode/decoders.h"
#include "libg00kit/g00kit.h"
#include "output/png_writer.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/png_contents.h"
#include "tests/support/test_files.h"

namespace {

// Ignores its arguments, so the null context that the tests pass along with it is never looked at.
int NoProgress(const char*, int, int, CallbackContext*) { return 0; }

// Owns one g00kit context for the length of a scope. The source given to it is declared before it
// in the tests, and so outlives the context that was told of it.
struct Context {
    // The initializer runs before either constructor's body, so the context exists by the time
    // g00kit_set_buffer is called. A default-built Context has no source, which suits the encoding
    // tests and the calls that must answer G00KIT_EORDER.
    g00kit_ctx* ctx = g00kit_ctx_new();
    Context() = default;
    // The code returned here is dropped. A source that is no good has to show in the calls that
    // follow, which is where the tests look for it.
    explicit Context(const Bytes& source) { g00kit_set_buffer(ctx, source.data(), source.size()); }
    ~Context() { g00kit_ctx_free(ctx); }
    // A copy would hold the same pointer, and the two destructors would free one context twice.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// The picture through the interface, or an empty buffer and the code.
Bytes Decode(g00kit_ctx* ctx, int fmt, int flags, int* error) {
    // Asks for the size first and lets it set the buffer's length, as a caller of the interface
    // would. `error` is written without a check, so it must not be null.
    std::size_t size = 0;
    *error = g00kit_decoded_size(ctx, fmt, &size);
    // When the size is refused the decode is not tried, so the code reported is that of the size
    // call.
    if (*error != G00KIT_OK) return {};
    Bytes out(size);
    *error = g00kit_decode_image(ctx, out.data(), out.size(), fmt, flags);
    // Whatever a failed decode left in the buffer is dropped. An empty result cannot equal a
    // picture, so a comparison fails even where a test does not look at the code.
    return *error == G00KIT_OK ? out : Bytes{};
}

// What the decoders make of a source: bottom-up blue, green, red, alpha.
Bytes DecoderPixels(const Bytes& source, std::uint32_t* width, std::uint32_t* height) {
    // Goes to the decoders directly, without the C interface, which makes it the independent
    // answer that the interface's pixels are compared with. On failure the result is empty and
    // `width` and `height` keep the values they had.
    DecodedImage image;
    ConvertResult result = DecodeSourceImage(ByteView{source.data(), source.size()}, NoProgress, nullptr, &image);
    // The fatal ASSERT form returns without a value and so cannot be used in a function that
    // returns Bytes. Hence the EXPECT, followed by a return of its own.
    EXPECT_EQ(result, ConvertResult::Ok);
    if (result != ConvertResult::Ok) return {};
    *width = image.Width();
    *height = image.Height();
    // The pixels belong to `image`, which ends with this function, so they are copied out.
    return Bytes(image.Pixels(), image.Pixels() + image.Header()->biSizeImage);
}

// The rows a PNG file of the conversion holds: top-down RGBA, alpha rule.
Bytes PngRows(const Bytes& bottomUpBgra, std::uint32_t width, std::uint32_t height) {
    // `rgba` receives the converted pixels and `rows` the pointers to their rows. Joining the rows
    // in the order of the pointers gives the order a PNG file has, however they lie in `rgba`.
    Bytes rgba(bottomUpBgra.size());
    std::vector<std::uint8_t*> rows(height);
    ConvertPngRows(bottomUpBgra.data(), width, height, true, rgba.data(), rows.data());
    Bytes topDown;
    for (std::uint8_t* row : rows) topDown.insert(topDown.end(), row, row + std::size_t{width} * 4);
    return topDown;
}

// A composite of three parts (the third an alias of the first, one entry
// empty between) on a canvas, with blocks that overlap and leave gaps.
struct SmallComposite {
    // What went into the source is kept beside it, so a test can compare the answers with the
    // boxes in `regions` and can read or draw from `layout.data` without the interface.
    std::vector<CompositePart> parts;
    std::vector<CompositeRegionBox> regions;
    Bytes source;
    CompositeLayout layout;
};

// Not one colour, whatever the name says: byte i is seed + 7 * i modulo 256. Seed 10 begins 10,
// 17, 24, 31 for the first pixel and 38 for the next. Bytes repeat after 256, that is 64 pixels,
// so a block in the wrong place or order shows in these small pictures.
Bytes Solid(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(seed + i * 7);
    return pixels;
}

// Part 0 is 6 x 4. Its first block covers columns 0 to 3 of rows 0 to 2, the second columns 3 to 5
// of rows 1 to 3. They share two pixels (column 3, rows 1 and 2) and leave five uncovered: columns
// 4 and 5 of row 0, columns 0 to 2 of row 3.
SmallComposite MakeComposite() {
    SmallComposite c;
    CompositePart base;
    base.width = 6;
    base.height = 4;
    base.blocks = {{0, 0, 4, 3, Solid(4, 3, 10)}, {3, 1, 3, 3, Solid(3, 3, 99)}};
    CompositePart face;
    face.width = 3;
    face.height = 2;
    face.blocks = {{1, 0, 2, 2, Solid(2, 2, 200)}};
    // Keeps the size and block of `face` and differs in its entry kind alone, yet the interface
    // has to report it as unused.
    CompositePart empty = face;
    empty.entry = EntryKind::ZeroSize;
    CompositePart alias;
    // An index into `c.parts`, so `base` must stay first in that list. The tests expect the alias
    // to report the size and blocks of part 0.
    alias.aliasOf = 0;
    c.parts = {base, empty, face, alias};
    c.layout = CompositeData(c.parts);
    // Order is x1, y1, x2, y2, then the origin. Corners are inclusive: region 0 spans 0 to 5 and 0
    // to 3, the 6 x 4 of its part. Region i goes with entry i of `c.parts`, so the two lists must
    // keep the same order and length. Region 3 reaches column 10, past the 8 columns of the
    // canvas.
    c.regions = {{0, 0, 5, 3, 1, 2}, {9, 9, 9, 9, 0, 0}, {2, 1, 4, 2, 3, 4}, {5, 2, 10, 5, 0, 0}};
    CompositeOptions options;
    options.width = 8;
    options.height = 6;
    options.regions = c.regions;
    c.source = CompositeSource(c.layout.data, options);
    return c;
}

TEST(Interface, EverySampleDecodesToTheDecodersPixelsInEveryFormAsked) {
    std::vector<std::string> samples = SamplePaths();
    // Without samples the loop below would run zero times and the test would pass having compared
    // nothing.
    ASSERT_FALSE(samples.empty()) << "no samples under $G00KIT_SOURCE_DIR/samples";
    for (const std::string& path : samples) {
        SCOPED_TRACE(path);
        const Bytes source = ReadBytes(path);
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        const Bytes expected = DecoderPixels(source, &width, &height);
        Context c(source);
        g00kit_info info{};
        ASSERT_EQ(g00kit_get_info(c.ctx, &info), G00KIT_OK);
        // The first byte of a source is its type, which is what the interface has to report.
        EXPECT_EQ(info.type, source[0]);
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);

        int error = 0;
        // The next call overwrites this one's code. That loses nothing, since a failed Decode
        // gives an empty buffer and the comparison would fail.
        EXPECT_EQ(Decode(c.ctx, G00KIT_FMT_BGRA8, G00KIT_DECODE_BOTTOM_UP, &error), expected);
        EXPECT_EQ(Decode(c.ctx, G00KIT_FMT_RGBA8, G00KIT_DECODE_ALPHA_RULE, &error), PngRows(expected, width, height));
        EXPECT_EQ(error, G00KIT_OK);
        // After calls that succeeded the reason must be the empty string, not null and not some
        // leftover text.
        EXPECT_STREQ(g00kit_last_error(c.ctx), "");
    }
}

// The decoders' picture (bottom-up blue, green, red, alpha) in the form that
// `fmt` and `flags` ask for, pixel by pixel.
Bytes Arranged(const Bytes& bottomUpBgra, std::uint32_t width, std::uint32_t height, int fmt, int flags) {
    // The alpha rule looks at the whole picture before any pixel is written: alpha becomes 255
    // only when the flag is set and all alpha bytes are 0. A single pixel with alpha 9 leaves the
    // others at 0.
    bool anyAlpha = false;
    for (std::size_t i = 3; i < bottomUpBgra.size(); i += 4) anyAlpha = anyAlpha || bottomUpBgra[i] != 0;
    const bool opaque = (flags & G00KIT_DECODE_ALPHA_RULE) != 0 && !anyAlpha;
    Bytes out(bottomUpBgra.size());
    for (std::uint32_t row = 0; row < height; ++row) {
        // Input rows run from the bottom up. In a picture of height 3, input row 0 goes to output
        // row 2 for top-down output, and row 1 stays where it is.
        const std::uint32_t to = (flags & G00KIT_DECODE_BOTTOM_UP) != 0 ? row : height - 1 - row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* in = &bottomUpBgra[(std::size_t{row} * width + x) * 4];
            std::uint8_t* pixel = &out[(std::size_t{to} * width + x) * 4];
            // The two formats differ in bytes 0 and 2, which trade places. Green and alpha keep
            // theirs.
            pixel[0] = fmt == G00KIT_FMT_RGBA8 ? in[2] : in[0];
            pixel[1] = in[1];
            pixel[2] = fmt == G00KIT_FMT_RGBA8 ? in[0] : in[2];
            pixel[3] = opaque ? 0xFF : in[3];
        }
    }
    return out;
}

// Each type, in both formats, both row orders, with and without the alpha
// rule, on odd and even heights (the rows trade places in pairs), and a
// paletted source with an index past its palette and one whose alpha is 0
// everywhere.
TEST(Interface, EveryFormAndFlagIsTheDecodersPictureRearranged) {
    // Eight bytes make two palette entries, 0 and 1. The i % 3 below also yields index 2, which
    // has no entry. What such a pixel looks like is left to the decoders, whose picture is the
    // expected one.
    PalettedPicture pastThePalette;
    pastThePalette.palette = {10, 20, 30, 255, 40, 50, 60, 128};
    PalettedPicture noAlpha;
    noAlpha.palette = {10, 20, 30, 0, 40, 50, 60, 0};
    // Fifteen indexes serve both sources below, one being 5 x 3 and the other 3 x 5.
    for (int i = 0; i < 5 * 3; ++i) {
        pastThePalette.indexes.push_back(static_cast<std::uint8_t>(i % 3));
        noAlpha.indexes.push_back(static_cast<std::uint8_t>(i % 2));
    }
    const SmallComposite composite = MakeComposite();
    const Bytes sources[] = {
        FullColourSource(9, 7, NaturalPicture(9, 7)),
        FullColourSource(4, 6, NaturalPicture(4, 6)),
        PalettedSource(5, 3, pastThePalette),
        PalettedSource(3, 5, noAlpha),
        composite.source,
    };
    for (const Bytes& source : sources) {
        // Widened to int so that the trace prints the type as a number and not as a character.
        SCOPED_TRACE(int{source[0]});
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        const Bytes expected = DecoderPixels(source, &width, &height);
        // One context serves all eight forms, so a decode must leave the source as ready for the
        // next form as it was before.
        Context c(source);
        for (int fmt : {G00KIT_FMT_BGRA8, G00KIT_FMT_RGBA8}) {
            // The four combinations of the two lowest flag bits.
            for (int flags : {0, 1, 2, 3}) {
                int error = 0;
                EXPECT_EQ(Decode(c.ctx, fmt, flags, &error), Arranged(expected, width, height, fmt, flags))
                    << fmt << " " << flags;
                EXPECT_EQ(error, G00KIT_OK);
            }
        }
    }
}

TEST(Interface, AlphaIsRawUnlessTheRuleIsAskedAndColourUnderZeroAlphaStays) {
    // Every palette entry has alpha 0: the writers' rule makes it opaque.
    PalettedPicture picture{{1, 2, 3, 0, 4, 5, 6, 0}, {0, 1, 1, 0}};
    // Palette entries are blue, green, red, alpha, so entry 0 is 3, 2, 1, 0 in RGBA. The indexes
    // start with the top row: 0, 1 and then 1, 0.
    const Bytes source = PalettedSource(2, 2, picture);
    Context c(source);
    int error = 0;
    // Top-down RGBA: row 0 is indexes 0, 1.
    EXPECT_EQ(Decode(c.ctx, G00KIT_FMT_RGBA8, 0, &error), (Bytes{3, 2, 1, 0, 6, 5, 4, 0, 6, 5, 4, 0, 3, 2, 1, 0}));
    // The rule replaces the alpha byte and nothing else: 1, 2, 3, 0 becomes 1, 2, 3, 255.
    EXPECT_EQ(Decode(c.ctx, G00KIT_FMT_BGRA8, G00KIT_DECODE_ALPHA_RULE, &error),
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 255, 1, 2, 3, 255}));
    // One entry with alpha: nothing changes, zeros included.
    PalettedPicture partly{{1, 2, 3, 0, 4, 5, 6, 9}, {0, 1, 1, 0}};
    const Bytes second = PalettedSource(2, 2, partly);
    Context d(second);
    // Bottom-up output starts with the lower row, indexes 1 and 0. Entry 1 has alpha 9, so the
    // rule finds some alpha in the picture and entry 0 keeps its 0.
    EXPECT_EQ(Decode(d.ctx, G00KIT_FMT_BGRA8, G00KIT_DECODE_ALPHA_RULE | G00KIT_DECODE_BOTTOM_UP, &error),
              (Bytes{4, 5, 6, 9, 1, 2, 3, 0, 1, 2, 3, 0, 4, 5, 6, 9}));
}

TEST(Interface, RefusalsCarryTheirCodeAndAReason) {
    const Bytes good = FullColourSource(3, 2, NaturalPicture(3, 2));
    struct Case {
        const char* name;
        Bytes source;
        int error;
    };
    // Apart from the empty one, each case is the good source with a single change, so the code can
    // have no other cause. The empty source still counts as one that was set: it is to be called
    // damaged, where a context given no source answers G00KIT_EORDER.
    const Case cases[] = {
        {"empty", {}, G00KIT_EDAMAGED},
        {"type 3", WithByte(good, 0, 3), G00KIT_EUNSUPPORTED},
        {"truncated stream", Truncated(good, good.size() - 3), G00KIT_EDAMAGED},
        {"header only", Truncated(good, 4), G00KIT_EDAMAGED},
        {"zero width", WithU16(good, 1, 0), G00KIT_EDAMAGED},
        {"unreachable unpacked size", WithU32(good, 9, 0xFFFFFFF0u), G00KIT_EDAMAGED},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Context c(test.source);
        // The header is asked first because its width and height size the buffer for the decode. A
        // case refused here never reaches the decode, and either call may be the one that gives
        // the expected code.
        g00kit_info info{};
        int error = g00kit_get_info(c.ctx, &info);
        if (error == G00KIT_OK) {  // some damage shows only in the stream
            Bytes out(std::size_t{info.width} * info.height * 4);
            error = g00kit_decode_image(c.ctx, out.data(), out.size(), G00KIT_FMT_RGBA8, 0);
        }
        EXPECT_EQ(error, test.error);
        // A code alone is not enough: the context must also hold a reason in words.
        EXPECT_STRNE(g00kit_last_error(c.ctx), "");
    }
}

TEST(Interface, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
    const Bytes good = FullColourSource(3, 2, NaturalPicture(3, 2));
    // Has no source, so a question about one is a matter of order. The null context after it is a
    // bad argument and has a different code.
    Context none;
    g00kit_info info{};
    EXPECT_EQ(g00kit_get_info(none.ctx, &info), G00KIT_EORDER);
    EXPECT_EQ(g00kit_get_info(nullptr, &info), G00KIT_EINVAL);
    // Nothing is expected of this call but that it returns, as free() does for a null pointer.
    g00kit_ctx_free(nullptr);

    Context c(good);
    std::size_t size = 0;
    // A format the interface does not know is refused when the size is asked, before there is any
    // buffer.
    EXPECT_EQ(g00kit_decoded_size(c.ctx, 3, &size), G00KIT_EINVAL);
    ASSERT_EQ(g00kit_decoded_size(c.ctx, G00KIT_FMT_RGBA8, &size), G00KIT_OK);
    EXPECT_EQ(size, 3u * 2 * 4);
    Bytes out(size);
    // The picture takes 3 * 2 * 4 = 24 bytes. A buffer said to hold 23 must be refused, with a
    // code that sets it apart from a null pointer or an unknown flag.
    EXPECT_EQ(g00kit_decode_image(c.ctx, out.data(), size - 1, G00KIT_FMT_RGBA8, 0), G00KIT_EBUFSIZ);
    EXPECT_EQ(g00kit_decode_image(c.ctx, nullptr, size, G00KIT_FMT_RGBA8, 0), G00KIT_EINVAL);
    EXPECT_EQ(g00kit_decode_image(c.ctx, out.data(), size, G00KIT_FMT_RGBA8, 8), G00KIT_EINVAL);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(g00kit_get_canvas(c.ctx, &width, &height), G00KIT_ENOTCOMPOSITE);
    // After all the refusals above the same context still decodes, so a refused call must not
    // spoil the source it holds.
    EXPECT_EQ(g00kit_decode_image(c.ctx, out.data(), size, G00KIT_FMT_RGBA8, 0), G00KIT_OK);

    // Runs one past G00KIT_EINTERNAL, so a number that is not a known code must give some text
    // too. Callers print the result without checking it for null.
    for (int error = 0; error <= G00KIT_EINTERNAL + 1; ++error) EXPECT_NE(g00kit_strerror(error), nullptr);
    EXPECT_STREQ(g00kit_strerror(-1), "unknown error");
}

TEST(Interface, LimitsRefuseBeforeTheMemoryIsTaken) {
    const Bytes flat = FullColourSource(40, 30, NaturalPicture(40, 30));
    const SmallComposite composite = MakeComposite();
    // A limit of 0 means no limit. `decode` is not looked at when `info` is a refusal, so it is 0
    // in those cases.
    struct Case {
        const char* name;
        const Bytes* source;
        std::uint32_t maxWidth, maxHeight;
        std::size_t maxBytes;
        int info;    // get_info's answer
        int decode;  // decode_image's, when info succeeds
    };
    // Limits are inclusive: 40 x 30 passes at 40 and 30, while 39 or 29 is refused. The memory
    // limit of 40 * 30 * 4 - 1 = 4799 is one byte short of the flat picture, whose header can
    // still be read. The composite must be unpacked to answer even get_info, so 16 bytes already
    // fail there.
    const Case cases[] = {
        {"flat, wide", &flat, 39, 0, 0, G00KIT_ELIMITS, 0},
        {"flat, tall", &flat, 0, 29, 0, G00KIT_ELIMITS, 0},
        {"flat, exactly at the sides", &flat, 40, 30, 0, G00KIT_OK, G00KIT_OK},
        {"flat, memory for the picture", &flat, 0, 0, 40 * 30 * 4 - 1, G00KIT_OK, G00KIT_ELIMITS},
        {"composite, memory to unpack", composite.source.empty() ? nullptr : &composite.source, 0, 0, 16,
         G00KIT_ELIMITS, 0},
        // The stacked picture goes straight into the caller's memory: the
        // unpacked data held are all the working memory it takes.
        {"composite, the picture in the caller's memory", &composite.source, 0, 0, composite.layout.data.size() + 16,
         G00KIT_OK, G00KIT_OK},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new context for each case, so neither limits nor a refusal carry over from the one
        // before.
        Context c(*test.source);
        ASSERT_EQ(g00kit_set_limits(c.ctx, test.maxWidth, test.maxHeight, test.maxBytes), G00KIT_OK);
        g00kit_info info{};
        ASSERT_EQ(g00kit_get_info(c.ctx, &info), test.info) << g00kit_last_error(c.ctx);
        if (test.info != G00KIT_OK) continue;
        // Taken by the test and not by the context, as a caller of the interface would do.
        Bytes out(std::size_t{info.width} * info.height * 4);
        EXPECT_EQ(g00kit_decode_image(c.ctx, out.data(), out.size(), G00KIT_FMT_RGBA8, 0), test.decode);
        // Lifting the limits lets the same source decode.
        ASSERT_EQ(g00kit_set_limits(c.ctx, 0, 0, 0), G00KIT_OK);
        EXPECT_EQ(g00kit_decode_image(c.ctx, out.data(), out.size(), G00KIT_FMT_RGBA8, 0), G00KIT_OK);
    }
}

// The state behind the callback's user pointer. It must live as long as the context may still
// report to it.
struct Stopper {
    int calls = 0;
    int stopAt = 0;  // 0: never
    std::uint64_t lastTotal = 0;
};

// Counts before comparing, so `stopAt` of 1 stops at the first call. With 0 it never stops,
// because `calls` is at least 1 by then. The check of `done` against `total` is made at each
// report.
int StopAtCall(void* user, std::uint64_t done, std::uint64_t total) {
    auto* stopper = static_cast<Stopper*>(user);
    EXPECT_LE(done, total);
    stopper->lastTotal = total;
    return ++stopper->calls == stopper->stopAt ? 1 : 0;
}

TEST(Interface, TheProgressCallbackHearsTheWorkAndCanStopIt) {
    const SmallComposite composite = MakeComposite();
    const Bytes flat = FullColourSource(200, 100, NaturalPicture(200, 100));
    for (const Bytes* source : {&flat, &composite.source}) {
        Context c(*source);
        Stopper stopper;
        stopper.stopAt = 1;
        ASSERT_EQ(g00kit_set_progress(c.ctx, StopAtCall, &stopper), G00KIT_OK);
        int error = 0;
        // The picture is not wanted, just the code. Decode asks for the size before the pixels,
        // and a stop in either call ends up in `error`.
        Decode(c.ctx, G00KIT_FMT_RGBA8, 0, &error);
        EXPECT_EQ(error, G00KIT_ECANCELLED);
        // A stop is not remembered as the source's verdict.
        stopper.stopAt = 0;
        Decode(c.ctx, G00KIT_FMT_RGBA8, 0, &error);
        EXPECT_EQ(error, G00KIT_OK);
        // The count is not reset between the two runs. The stopped run accounts for one call, so a
        // higher count shows that the second run reported as well.
        EXPECT_GT(stopper.calls, 1);
        EXPECT_GT(stopper.lastTotal, 0u);
    }
}

TEST(Interface, CompositeFieldsCutsAndCanvasAreThoseOfTheSource) {
    const SmallComposite composite = MakeComposite();
    const ByteView source{composite.source.data(), composite.source.size()};
    const ByteView data{composite.layout.data.data(), composite.layout.data.size()};
    CompositeRecord record;
    // Reads the same source without the interface. The record gives the parts and boxes from which
    // the expected cuts and canvas are drawn further down.
    ASSERT_EQ(ReadCompositeRecord(source, data, &record), ConvertResult::Ok);

    Context c(composite.source);
    g00kit_info info{};
    ASSERT_EQ(g00kit_get_info(c.ctx, &info), G00KIT_OK);
    // Both counts include the empty entry and the alias, so indexes run from 0 to 3 and 4 is the
    // first one refused.
    EXPECT_EQ(info.region_count, 4u);
    EXPECT_EQ(info.part_count, 4u);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_EQ(g00kit_get_canvas(c.ctx, &width, &height), G00KIT_OK);
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 6u);

    // Region 1 shows the empty entry; region 3 the alias of part 0.
    const std::int32_t shown[] = {0, -1, 2, 0};
    for (std::uint32_t i = 0; i < 4; ++i) {
        g00kit_region region{};
        ASSERT_EQ(g00kit_get_region(c.ctx, i, &region), G00KIT_OK);
        const CompositeRegionBox& box = composite.regions[i];
        // The region's fields are put back into a box in the order MakeComposite lists them, so
        // one comparison covers all six.
        EXPECT_EQ((CompositeRegionBox{region.x1, region.y1, region.x2, region.y2, region.origin_x, region.origin_y}),
                  box);
        EXPECT_EQ(region.part, shown[i]);
    }
    g00kit_region region{};
    EXPECT_EQ(g00kit_get_region(c.ctx, 4, &region), G00KIT_EINVAL);

    g00kit_part part{};
    ASSERT_EQ(g00kit_get_part(c.ctx, 3, &part), G00KIT_OK);
    // An alias counts as used and answers with the size and block count of the part it stands for:
    // 6 wide with two blocks, though none were given to it.
    EXPECT_EQ(part.used, 1);
    EXPECT_EQ(part.alias_of, 0);
    EXPECT_EQ(part.width, 6u);
    EXPECT_EQ(part.block_count, 2u);
    ASSERT_EQ(g00kit_get_part(c.ctx, 1, &part), G00KIT_OK);
    EXPECT_EQ(part.used, 0);
    g00kit_block block{};
    // Part 0, block 1: the second block of `base`, at 3, 1 and 3 x 3. Index 2 below is one past
    // its blocks.
    ASSERT_EQ(g00kit_get_block(c.ctx, 0, 1, &block), G00KIT_OK);
    EXPECT_EQ(block.x, 3u);
    EXPECT_EQ(block.y, 1u);
    EXPECT_EQ(block.width, 3u);
    EXPECT_EQ(block.height, 3u);
    EXPECT_EQ(g00kit_get_block(c.ctx, 0, 2, &block), G00KIT_EINVAL);

    // Each cut as DrawCompositeCut draws it (bottom-up BGRA).
    for (std::uint32_t entry : {0u, 2u, 3u}) {
        SCOPED_TRACE(entry);
        // ShownPart resolves the alias, so entry 3 is expected to look like part 0. Entry 1 is
        // left out of the loop because it shows no part, and the cast needs an index that is not
        // negative.
        const PartRecord& shownPart = record.parts[static_cast<std::size_t>(ShownPart(record, entry))];
        Bytes expected(std::size_t{shownPart.header.width} * shownPart.header.height * 4);
        DrawCompositeCut(data, shownPart, expected.data());
        std::size_t size = 0;
        ASSERT_EQ(g00kit_cut_size(c.ctx, entry, G00KIT_FMT_BGRA8, &size), G00KIT_OK);
        Bytes cut(size);
        ASSERT_EQ(g00kit_decode_cut(c.ctx, entry, cut.data(), size, G00KIT_FMT_BGRA8, G00KIT_DECODE_BOTTOM_UP),
                  G00KIT_OK);
        EXPECT_EQ(cut, expected);
    }
    std::size_t size = 0;
    // The empty entry has no picture, so even its size is refused.
    EXPECT_EQ(g00kit_cut_size(c.ctx, 1, G00KIT_FMT_BGRA8, &size), G00KIT_EINVAL);

    // The canvas of regions 2 then 0, as DrawCutOver puts one over the other.
    Bytes expected(8 * 6 * 4);
    // Region 2 (columns 2 to 4, rows 1 and 2) lies wholly within region 0 (columns 0 to 5, rows 0
    // to 3), so drawing the two in the wrong order can show in the pixels.
    for (std::uint32_t r : {2u, 0u}) {
        const PartRecord& p = record.parts[static_cast<std::size_t>(ShownPart(record, r))];
        Bytes cut(std::size_t{p.header.width} * p.header.height * 4);
        DrawCompositeCut(data, p, cut.data());
        // The cut is placed by the first corner of its region, on the 8 x 6 canvas of
        // MakeComposite.
        DrawCutOver(expected.data(), 8, 6, cut.data(), p.header.width, p.header.height, record.regions[r].x1,
                    record.regions[r].y1);
    }
    ASSERT_EQ(g00kit_canvas_size(c.ctx, G00KIT_FMT_BGRA8, &size), G00KIT_OK);
    Bytes canvas(size);
    const std::uint32_t order[] = {2, 0};
    ASSERT_EQ(g00kit_decode_canvas(c.ctx, order, 2, canvas.data(), size, G00KIT_FMT_BGRA8, G00KIT_DECODE_BOTTOM_UP),
              G00KIT_OK);
    EXPECT_EQ(canvas, expected);
    const std::uint32_t outside[] = {4};
    EXPECT_EQ(g00kit_decode_canvas(c.ctx, outside, 1, canvas.data(), size, G00KIT_FMT_BGRA8, 0), G00KIT_EINVAL);
    // A null list is accepted when the count is 0: a canvas with no regions is a valid request.
    EXPECT_EQ(g00kit_decode_canvas(c.ctx, nullptr, 0, canvas.data(), size, G00KIT_FMT_BGRA8, 0), G00KIT_OK);
}

// Contexts share nothing: two threads decoding, failing and writing at
// once each get their own pictures and their own reasons. (The thread
// sanitizer's run of these tests sees any state they would share.)
TEST(Interface, TwoContextsOnTwoThreadsNeverMeet) {
    const SmallComposite composite = MakeComposite();
    const Bytes flat = FullColourSource(64, 48, NaturalPicture(64, 48));
    const Bytes damaged = Truncated(flat, flat.size() / 2);
    // One for each thread, which writes to its own alone. The main thread reads them after both
    // joins, so they need no lock.
    struct Outcome {
        Bytes first;
        Bytes again;
        int refused = 0;
        std::string reason;
        std::size_t pngBytes = 0;
    };
    // Runs on both threads at once. It shares `damaged`, which is only read, and records results
    // instead of checking them, so the expectations are all met or missed on the main thread.
    auto work = [&damaged](const Bytes* source, Outcome* outcome) {
        for (int round = 0; round < 20; ++round) {
            Context c(*source);
            int error = 0;
            Bytes picture = Decode(c.ctx, G00KIT_FMT_RGBA8, G00KIT_DECODE_ALPHA_RULE, &error);
            // The first round's picture is kept and `again` is overwritten each time. Comparing
            // the two later shows whether the twentieth round still gives what the first one gave.
            if (round == 0) outcome->first = picture;
            outcome->again = picture;
            const void* png = nullptr;
            g00kit_info info{};
            g00kit_get_info(c.ctx, &info);
            g00kit_encode_png(c.ctx, picture.data(), info.width, info.height, G00KIT_FMT_RGBA8, 0, G00KIT_PNG_FAST,
                              &png, &outcome->pngBytes);
            Context bad(damaged);
            outcome->refused = g00kit_get_info(bad.ctx, &info);
            if (outcome->refused == G00KIT_OK) outcome->refused = g00kit_decode_image(bad.ctx, nullptr, 0, 0, 0);
            // Copied into a string while `bad` is alive, since the context is freed at the end of
            // the round.
            outcome->reason = g00kit_last_error(bad.ctx);
        }
    };
    Outcome one;
    Outcome two;
    // The threads get pointers to `one`, `two` and the sources, which must all stay in place until
    // the joins.
    std::thread first(work, &flat, &one);
    std::thread second(work, &composite.source, &two);
    first.join();
    second.join();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The expected pictures are made after the joins, so no decoder runs on this thread while the
    // two are at work.
    const Bytes flatPixels = DecoderPixels(flat, &width, &height);
    EXPECT_EQ(one.first, PngRows(flatPixels, width, height));
    const Bytes compositePixels = DecoderPixels(composite.source, &width, &height);
    EXPECT_EQ(two.first, PngRows(compositePixels, width, height));
    EXPECT_EQ(one.again, one.first);
    EXPECT_EQ(two.again, two.first);
    EXPECT_GT(one.pngBytes, 0u);
    EXPECT_GT(two.pngBytes, 0u);
    for (const Outcome* outcome : {&one, &two}) {
        EXPECT_NE(outcome->refused, G00KIT_OK);
        EXPECT_FALSE(outcome->reason.empty());
    }
}

// `live` goes up with a block taken and down with one given back, while `taken` only grows. Both
// hooks reach it through the user pointer.
struct Counting {
    long live = 0;
    long taken = 0;
};

void* CountingAlloc(void* user, std::size_t size) {
    auto* counting = static_cast<Counting*>(user);
    ++counting->live;
    ++counting->taken;
    return std::malloc(size);
}

void CountingFree(void* user, void* block) {
    // A null block was never counted as taken, so counting it as given back would put `live` out
    // of balance.
    if (block == nullptr) return;
    --static_cast<Counting*>(user)->live;
    std::free(block);
}

// A picture of `width` x `height` in top-down RGBA with few colours and alpha.
Bytes FewColours(std::uint32_t width, std::uint32_t height) {
    Bytes rgba(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Pixels cycle through five colours. For k = 3 the pixel is 120, 165, 7, 180. The largest
        // k is 4, so alpha ends at 240 and nothing wraps. For k = 0 alpha is 0 under a colour that
        // is not, which the round trip must keep.
        const auto k = static_cast<std::uint8_t>((i / 4) % 5);
        rgba[i] = static_cast<std::uint8_t>(k * 40);
        rgba[i + 1] = static_cast<std::uint8_t>(255 - k * 30);
        rgba[i + 2] = 7;
        rgba[i + 3] = static_cast<std::uint8_t>(k * 60);
    }
    return rgba;
}

TEST(Interface, EncodedSourcesDecodeToThePictureAndTheHooksSeeEveryBlockBack) {
    Counting counting;
    // `counting` is declared before the contexts that use it and is read after the last of them is
    // freed.
    const g00kit_alloc hooks{CountingAlloc, CountingFree, &counting};
    const Bytes picture = FewColours(13, 7);
    struct Case {
        int type;
        int parse;
        int expectType;  // -1: refused as unsupported
    };
    // Five colours fit a palette, so the automatic choice is expected to be type 1. In the last
    // case the caller insists on a type that cannot hold the alpha, and must get a refusal, not a
    // changed picture.
    const Case cases[] = {
        {G00KIT_TYPE_AUTO, G00KIT_PARSE_OPTIMAL, 1},
        {G00KIT_TYPE_PALETTED, G00KIT_PARSE_FAST, 1},
        {G00KIT_TYPE_COMPOSITE, G00KIT_PARSE_OPTIMAL, 2},
        {G00KIT_TYPE_FULL_COLOUR, G00KIT_PARSE_OPTIMAL, -1},  // alpha would be lost
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.type);
        g00kit_ctx* ctx = g00kit_ctx_new_with(&hooks);
        ASSERT_NE(ctx, nullptr);
        const g00kit_encode_options options{test.type, test.parse, 0, 0};
        const void* source = nullptr;
        std::size_t sourceSize = 0;
        int error = g00kit_encode(ctx, picture.data(), 13, 7, G00KIT_FMT_RGBA8, 0, &options, &source, &sourceSize);
        if (test.expectType < 0) {
            EXPECT_EQ(error, G00KIT_EUNSUPPORTED);
            EXPECT_STRNE(g00kit_last_error(ctx), "");
            // Freed before moving on, because the blocks of a refused encode have to come back as
            // well for `live` to end at 0.
            g00kit_ctx_free(ctx);
            continue;
        }
        ASSERT_EQ(error, G00KIT_OK) << g00kit_last_error(ctx);
        // The encoded source is never freed here: it is treated as the context's memory. The copy
        // keeps it for use after later calls on `ctx`, which are handed the same output pointer.
        const Bytes bytes(static_cast<const std::uint8_t*>(source),
                          static_cast<const std::uint8_t*>(source) + sourceSize);
        // A context apart from the encoding one, so the picture can come from nowhere but the
        // encoded bytes.
        Context decoder(bytes);
        g00kit_info info{};
        ASSERT_EQ(g00kit_get_info(decoder.ctx, &info), G00KIT_OK);
        EXPECT_EQ(info.type, test.expectType);
        EXPECT_EQ(Decode(decoder.ctx, G00KIT_FMT_RGBA8, 0, &error), picture);

        // Update mode with the source as the original: its type and layout
        // kept, the new pixels in.
        ASSERT_EQ(g00kit_set_buffer(ctx, bytes.data(), bytes.size()), G00KIT_OK);
        Bytes changed = picture;
        // Adds 1 to red alone. The largest red is 160, so nothing wraps, and five colours stay
        // five colours, which a paletted original can still hold.
        for (std::size_t i = 0; i < changed.size(); i += 4) changed[i] = static_cast<std::uint8_t>(changed[i] + 1);
        ASSERT_EQ(g00kit_encode_like(ctx, changed.data(), 13, 7, G00KIT_FMT_RGBA8, 0, nullptr, &source, &sourceSize),
                  G00KIT_OK)
            << g00kit_last_error(ctx);
        const Bytes updated(static_cast<const std::uint8_t*>(source),
                            static_cast<const std::uint8_t*>(source) + sourceSize);
        Context again(updated);
        ASSERT_EQ(g00kit_get_info(again.ctx, &info), G00KIT_OK);
        EXPECT_EQ(info.type, test.expectType);
        EXPECT_EQ(Decode(again.ctx, G00KIT_FMT_RGBA8, 0, &error), changed);
        // The original is 13 wide, and a picture of 12 cannot take its place.
        EXPECT_EQ(g00kit_encode_like(ctx, changed.data(), 12, 7, G00KIT_FMT_RGBA8, 0, nullptr, &source, &sourceSize),
                  G00KIT_EINVAL);
        g00kit_ctx_free(ctx);
    }
    // Shows that the hooks were used at all. Otherwise a `live` of 0 would prove nothing.
    EXPECT_GT(counting.taken, 0);
    EXPECT_EQ(counting.live, 0);
}

// retile in update mode: a composite's part is tiled anew, so a block an
// edit emptied is dropped, where without it the block stays; the picture is
// the edited one either way. A flat original and a new source have no
// blocks to keep, so the field changes nothing there.
TEST(Interface, RetileTilesACompositeAnewInUpdateModeOnly) {
    // One part of two 8 x 8 blocks side by side; the edit empties the left.
    CompositePart part = Part(16, 8, {{0, 0, 8, 8, Solid(8, 8, 3)}, {8, 0, 8, 8, Solid(8, 8, 41)}});
    const Bytes composite = CompositeSource(CompositeData({part}).data, CompositeOptions{});
    Context original(composite);
    int error = G00KIT_OK;
    Bytes edited = Decode(original.ctx, G00KIT_FMT_RGBA8, 0, &error);
    ASSERT_EQ(error, G00KIT_OK);
    ASSERT_EQ(edited.size(), std::size_t{16} * 8 * 4);
    // A row is 16 * 4 = 64 bytes, of which the first 32 are the left block. Colour and alpha are
    // both set to 0, so nothing of that block remains to be seen.
    for (std::size_t y = 0; y < 8; ++y) std::fill_n(edited.begin() + static_cast<std::ptrdiff_t>(y * 16 * 4), 8 * 4, 0);

    // The source an encode of `ctx` gives, and the blocks of its part 0.
    auto encode = [&](g00kit_ctx* ctx, bool like, const Bytes& picture, std::uint32_t width, std::uint32_t height,
                      int retile, std::uint32_t* blocks) {
        // `retile` is the last field. The parse and type are the same in all calls, so two results
        // can differ through `retile` alone.
        const g00kit_encode_options options{G00KIT_TYPE_AUTO, G00KIT_PARSE_FAST, 0, retile};
        const void* source = nullptr;
        std::size_t size = 0;
        const int code =
            like ? g00kit_encode_like(ctx, picture.data(), width, height, G00KIT_FMT_RGBA8, 0, &options, &source, &size)
                 : g00kit_encode(ctx, picture.data(), width, height, G00KIT_FMT_RGBA8, 0, &options, &source, &size);
        EXPECT_EQ(code, G00KIT_OK) << g00kit_last_error(ctx);
        if (code != G00KIT_OK) return Bytes{};
        // Copied out because the tests compare the results of two encodes on the same context.
        Bytes bytes(static_cast<const std::uint8_t*>(source), static_cast<const std::uint8_t*>(source) + size);
        Context back(bytes);
        int decoded = G00KIT_OK;
        // Each encode is also decoded again, so a kept or dropped block that changed the picture
        // would be caught here.
        EXPECT_EQ(Decode(back.ctx, G00KIT_FMT_RGBA8, 0, &decoded), picture);
        // Flat sources have no parts: the question is refused for them and the count becomes 0.
        g00kit_part shown{};
        *blocks = g00kit_get_part(back.ctx, 0, &shown) == G00KIT_OK ? shown.block_count : 0;
        return bytes;
    };
    std::uint32_t kept = 0;
    std::uint32_t retiled = 0;
    const Bytes keptSource = encode(original.ctx, true, edited, 16, 8, 0, &kept);
    const Bytes retiledSource = encode(original.ctx, true, edited, 16, 8, 1, &retiled);
    EXPECT_EQ(kept, 2u) << "the emptied block stays";
    EXPECT_EQ(retiled, 1u) << "the emptied block is dropped";
    // The dropped block's data are gone from the file too, not just from the block count.
    EXPECT_LT(retiledSource.size(), keptSource.size());

    std::uint32_t unused = 0;
    // Plain g00kit_encode needs no original, so a context without a source will do.
    Context fresh;
    EXPECT_EQ(encode(fresh.ctx, false, edited, 16, 8, 1, &unused), encode(fresh.ctx, false, edited, 16, 8, 0, &unused));
    for (const std::string& path : SamplePaths()) {
        const Bytes sample = ReadBytes(path);
        // Type 2 is the composite, where `retile` does make a difference. The claim tested here is
        // for the flat types.
        if (sample.empty() || sample[0] == 2) continue;
        SCOPED_TRACE(path);
        Context flat(sample);
        g00kit_info info{};
        ASSERT_EQ(g00kit_get_info(flat.ctx, &info), G00KIT_OK);
        Bytes picture = Decode(flat.ctx, G00KIT_FMT_RGBA8, 0, &error);
        ASSERT_EQ(error, G00KIT_OK);
        // Flips one bit of the first pixel's red, so the update has a real change to write.
        picture[0] = static_cast<std::uint8_t>(picture[0] ^ 0x10);
        EXPECT_EQ(encode(flat.ctx, true, picture, info.width, info.height, 1, &unused),
                  encode(flat.ctx, true, picture, info.width, info.height, 0, &unused));
    }
}

// PNG files that carry the time of writing can be compared byte for byte only if the clock stands
// still between them.
std::time_t FixedClock() { return 1047100029; }

TEST(Interface, PngFilesInMemoryHoldThePictureAndCompatIsTheWritersFileByteForByte) {
    SetPngTimeSource(FixedClock);
    const Bytes picture = FewColours(21, 9);
    TempDir dir;
    // Has no source: a PNG is made from the caller's pixels alone.
    Context c;
    for (int profile : {G00KIT_PNG_COMPAT, G00KIT_PNG_FAST, G00KIT_PNG_SMALL}) {
        SCOPED_TRACE(profile);
        const void* png = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(g00kit_encode_png(c.ctx, picture.data(), 21, 9, G00KIT_FMT_RGBA8, 0, profile, &png, &size),
                  G00KIT_OK);
        const Bytes file(static_cast<const std::uint8_t*>(png), static_cast<const std::uint8_t*>(png) + size);
        // Goes through a file because ReadPng takes a path.
        WriteBytes(dir.File("in-memory.png"), file);
        PngContents contents;
        ASSERT_TRUE(ReadPng(dir.File("in-memory.png"), &contents));
        EXPECT_EQ(contents.rgba, picture);
        // The fast and small profiles must hold the same picture, but their bytes are not compared
        // with the writer's file.
        if (profile != G00KIT_PNG_COMPAT) continue;
        std::vector<std::uint8_t*> rows(9);
        // The writer takes pointers to rows that are not const, so it gets a copy and `picture`
        // stays as it was. Row y begins at byte y * 84.
        Bytes copy = picture;
        for (std::uint32_t y = 0; y < 9; ++y) rows[y] = &copy[std::size_t{y} * 21 * 4];
        ASSERT_EQ(WritePngFile(dir.File("written.png").c_str(), rows.data(), 21, 9), ConvertResult::Ok);
        EXPECT_EQ(file, ReadBytes(dir.File("written.png")));
    }
    const void* png = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(g00kit_encode_png(c.ctx, picture.data(), 21, 9, G00KIT_FMT_RGBA8, 0, 3, &png, &size), G00KIT_EINVAL);
    // The pointer was null before the refused call and must still be, so a caller finds no file
    // where none was made.
    EXPECT_EQ(png, nullptr);
    EXPECT_EQ(g00kit_encode_png(c.ctx, picture.data(), 0, 9, G00KIT_FMT_RGBA8, 0, 0, &png, &size), G00KIT_EUNSUPPORTED);
    // The clock is set outside any context and would otherwise stay fixed for the tests that run
    // later.
    SetPngTimeSource(nullptr);
}

// The file the conversion writes of `source` at `path` in `mode`.
ConvertResult ConvertSourceFile(const Bytes& source, const std::string& path, OutputMode mode) {
    // The type is read from the first byte, so `source` must not be empty; the test below skips
    // empty ones before calling.
    const auto length = static_cast<std::uint32_t>(source.size());
    switch (source[0]) {
        case 0: return DecodeFullColour(source.data(), length, path.c_str(), mode, NoProgress, nullptr);
        case 1: return DecodePaletted(source.data(), length, path.c_str(), mode, NoProgress, nullptr);
        default: return DecodeComposite(source.data(), length, path.c_str(), mode, NoProgress, nullptr);
    }
}

// A paletted source's small PNG lists its palette in the source's order, as
// the conversion writes it; without the source's palette the order is the
// picture's own, so the files differ. Other types have no palette.
TEST(Interface, TheSourcesPaletteMakesTheSmallPngOfTheConversion) {
    SetPngTimeSource(FixedClock);
    // The palette's order is not that of first appearance, and one entry is
    // not used at all.
    PalettedPicture picture;
    picture.palette = {9, 9, 200, 255, 0, 180, 0, 255, 250, 10, 10, 128, 1, 2, 3, 255};
    // The top row begins with indexes 2, 1, 0, so the order of first appearance is the reverse of
    // the palette's. Index 3 never occurs.
    for (std::uint8_t y = 0; y < 6; ++y) {
        for (std::uint8_t x = 0; x < 7; ++x)
            picture.indexes.push_back(static_cast<std::uint8_t>((x + y) % 3 == 0 ? 2 : (x + y) % 2));
    }
    const Bytes paletted = PalettedSource(7, 6, picture);
    const Bytes fullColour = ReadBytes(SamplePaths().empty() ? std::string() : SamplePaths().front());
    TempDir dir;
    struct Case {
        const char* name;
        Bytes source;
        bool paletteChangesTheFile;
    };
    const Case cases[] = {{"Paletted", paletted, true}, {"Sample", fullColour, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source.empty()) continue;
        const std::string path = dir.File(std::string(c.name) + ".png");
        ASSERT_EQ(ConvertSourceFile(c.source, path, OutputPngSmall), ConvertResult::Ok);
        const Bytes converted = ReadBytes(path);
        Context ctx(c.source);
        int error = G00KIT_OK;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // Called for the width and height, which the encode below needs.
        ASSERT_FALSE(DecoderPixels(c.source, &width, &height).empty());
        const Bytes rgba = Decode(ctx.ctx, G00KIT_FMT_RGBA8, 0, &error);
        ASSERT_EQ(error, G00KIT_OK);
        // A fresh context as well: the palette is read by a decode of its own.
        Context fresh(c.source);
        for (g00kit_ctx* context : {fresh.ctx, ctx.ctx}) {
            // The braces make both values int, as the list of a range-based for must have one
            // element type.
            for (int flags : {0, int{G00KIT_PNG_SOURCE_PALETTE}}) {
                const void* png = nullptr;
                std::size_t size = 0;
                ASSERT_EQ(g00kit_encode_png(context, rgba.data(), width, height, G00KIT_FMT_RGBA8, flags,
                                            G00KIT_PNG_SMALL, &png, &size),
                          G00KIT_OK);
                const Bytes file(static_cast<const std::uint8_t*>(png), static_cast<const std::uint8_t*>(png) + size);
                // For the paletted source the files must match with the flag and differ without
                // it. For the other they must match both times, so there the flag has to be
                // accepted and change nothing.
                EXPECT_EQ(file == converted, flags != 0 || !c.paletteChangesTheFile) << flags;
            }
        }
    }
    // The flag asks for the palette of a source, and this context was given none. That is a call
    // out of order and not a bad argument.
    Context empty;
    const Bytes pixel(4, 0xFF);
    const void* png = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(g00kit_encode_png(empty.ctx, pixel.data(), 1, 1, G00KIT_FMT_RGBA8, G00KIT_PNG_SOURCE_PALETTE,
                                G00KIT_PNG_SMALL, &png, &size),
              G00KIT_EORDER);
    SetPngTimeSource(nullptr);
}

}  // namespace
