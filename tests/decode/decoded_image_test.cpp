// The in-memory decoders: the image they fill is the one the converting form
// writes, header and pixels, after the same progress calls; a failure leaves
// the image empty, and the image gives its blocks back wherever it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decoded_image.h"
#include "decode/decoders.h"
#include "tests/support/composite_builder.h"
#include "tests/support/decode_harness.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"

namespace {

// A heap copy of exactly the source, so the sanitizer sees a read past it.
struct ExactSource {
    // An empty source still gets one byte, because malloc(0) may return null. The view then has a
    // real pointer and size 0, which exercises the decoder's handling of empty input, not of null.
    explicit ExactSource(const Bytes& source) : size(source.size()) {
        data = static_cast<std::uint8_t*>(std::malloc(source.empty() ? 1 : source.size()));
        std::copy(source.begin(), source.end(), data);
    }
    ~ExactSource() { std::free(data); }
    // A copy would free `data` a second time.
    ExactSource(const ExactSource&) = delete;
    ExactSource& operator=(const ExactSource&) = delete;
    ByteView View() const { return ByteView{data, size}; }

    std::uint8_t* data;
    std::size_t size;
};

// Ties a source to its converting function and its expected pixels, so the tests below can run the
// same checks on each source type.
struct Picture {
    std::string name;
    DecoderFunction converting;
    Bytes source;
    std::uint32_t width;
    std::uint32_t height;
    Bytes bottomUp;  // what the picture decodes to
};

std::vector<Picture> Pictures() {
    Bytes bgr = NaturalPicture(9, 5, 3);
    PalettedPicture paletted = QuantizedPicture(NaturalPicture(7, 4, 5));
    // The heights 3 + 2 and the wider part make a 6 × 5 picture. The second part's block covers
    // columns 1 and 2 only, so rows 3 and 4 also hold transparent pixels.
    std::vector<CompositePart> parts = {
        CompositePart{6, 3, {PictureBlock(0, 0, 6, 3, 7)}},
        CompositePart{4, 2, {SolidBlock(1, 0, 2, 2, 0x80112233)}},
    };
    CompositePicture composite = CompositeImage(parts);
    return {
        {"full-colour", DecodeFullColour, FullColourSource(9, 5, bgr), 9, 5, BottomUpOpaque(9, 5, bgr)},
        {"paletted", DecodePaletted, PalettedSource(7, 4, paletted), 7, 4, PalettedImage(7, 4, paletted)},
        {"composite", DecodeComposite, CompositeSource(CompositeData(parts).data), composite.width, composite.height,
         composite.pixels},
    };
}

TEST(DecodedImage, EachTypeFillsTheImageTheConvertingFormWrites) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        DecodedBmp written;
        // The converting form's file is the reference for the pixels, the header and the progress
        // calls alike.
        DecodeToBmp(p.converting, p.source, &written);
        ASSERT_EQ(written.result, ConvertResult::Ok);

        // Taken before the image exists. The inner scope ends the image's life, so the check after
        // it can see that both blocks were given back.
        long before = PlatformLiveHeapBlocks();
        {
            ExactSource source(p.source);
            ProgressRecorder recorder;
            DecodedImage image;
            // No decoder is named here: the first byte of the source decides which one runs.
            ASSERT_EQ(DecodeSourceImage(source.View(), ProgressRecorder::Callback, recorder.Context(), &image),
                      ConvertResult::Ok);
            const BITMAPINFOHEADER* header = image.Header();
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->biSize, 40u);
            EXPECT_EQ(header->biWidth, std::int32_t(p.width));
            EXPECT_EQ(header->biHeight, std::int32_t(p.height));
            EXPECT_EQ(header->biPlanes, 1);
            EXPECT_EQ(header->biBitCount, 32);
            EXPECT_EQ(header->biCompression, 0u);
            ASSERT_EQ(header->biSizeImage, p.width * p.height * 4);
            // The buffer may be larger than the picture, as a last token can run past the end, so
            // just the first biSizeImage bytes are compared.
            ASSERT_GE(image.pixelBytes, header->biSizeImage);
            Bytes pixels(image.Pixels(), image.Pixels() + header->biSizeImage);
            EXPECT_EQ(pixels, p.bottomUp);
            EXPECT_EQ(pixels, written.Pixels());
            // The info header of the BMP is the image's header record.
            EXPECT_EQ(std::memcmp(written.file.data() + 14, header, 40), 0);
            EXPECT_EQ(recorder.TokenCalls(), written.recorder.TokenCalls());
            EXPECT_TRUE(recorder.Texts().empty());

            // Moving hands both blocks over and leaves the first holder empty.
            DecodedImage moved = std::move(image);
            EXPECT_EQ(image.Header(), nullptr);
            EXPECT_EQ(image.Pixels(), nullptr);
            // The same address shows that the block was handed over, not copied.
            EXPECT_EQ(moved.Header(), header);
            // Two blocks, header and pixels. The source's malloc block is alive too but does not
            // appear in this count.
            EXPECT_EQ(PlatformLiveHeapBlocks() - before, 2);
        }
        EXPECT_EQ(PlatformLiveHeapBlocks(), before);
    }
}

TEST(DecodedImage, AFailureLeavesTheImageEmptyAndTakesNothing) {
    Bytes fullColour = FullColourSource(4, 4, NaturalPicture(4, 4, 2));
    struct Case {
        std::string name;
        Bytes source;
        long stopAtCall;
        ConvertResult expected;
    };
    // Byte 0 of the source is the type, bytes 3 and 4 are the height, and 13 bytes hold the
    // headers with no stream behind them. Stop numbers count from 0, so 2 is the third call.
    const Case cases[] = {
        {"empty source", {}, -1, ConvertResult::Corrupt},
        {"type 3", WithByte(fullColour, 0, 3), -1, ConvertResult::Unsupported},
        {"type 255", WithByte(fullColour, 0, 0xFF), -1, ConvertResult::Unsupported},
        {"headers only", Truncated(fullColour, 13), -1, ConvertResult::Corrupt},
        {"stream cut short", Truncated(fullColour, fullColour.size() - 1), -1, ConvertResult::Corrupt},
        {"height 0", WithU16(fullColour, 3, 0), -1, ConvertResult::Corrupt},
        {"stopped at the first token", fullColour, 0, ConvertResult::Cancelled},
        {"stopped at the third token", fullColour, 2, ConvertResult::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image holds an earlier picture, which must not survive.
        DecodedImage image;
        ExactSource earlier(fullColour);
        ASSERT_EQ(DecodeSourceImage(earlier.View(), IgnoreProgress, nullptr, &image), ConvertResult::Ok);
        // This count includes the earlier picture's two blocks, so `before - 2` below means the
        // failed call freed them and left none of its own.
        long before = PlatformLiveHeapBlocks();

        ExactSource source(c.source);
        ProgressRecorder recorder;
        recorder.stopAtCall = c.stopAtCall;
        EXPECT_EQ(DecodeSourceImage(source.View(), ProgressRecorder::Callback, recorder.Context(), &image), c.expected);
        EXPECT_EQ(image.Header(), nullptr);
        EXPECT_EQ(image.Pixels(), nullptr);
        EXPECT_EQ(image.pixelBytes, 0u);
        EXPECT_EQ(PlatformLiveHeapBlocks(), before - 2);
    }
}

TEST(DecodedImage, NoBlockOnAnyAllocationFailure) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        ExactSource source(p.source);
        // Fail each allocation in turn until the decoder needs no more.
        for (long pass = 0;; ++pass) {
            long before = PlatformLiveHeapBlocks();
            DecodedImage image;
            // Fails allocation number `pass`. No file is written in this form, so each failure
            // must come back as NoMemory, never as WriteFailed.
            PlatformInjectFault(FaultPoint::HeapAlloc, pass);
            ConvertResult result = DecodeSourceImage(source.View(), IgnoreProgress, nullptr, &image);
            PlatformClearFaults();
            // Once `pass` is past the last allocation the decoder makes, the fault is never met
            // and the decode succeeds, which ends the loop.
            if (result == ConvertResult::Ok) break;
            EXPECT_EQ(result, ConvertResult::NoMemory) << "allocation " << pass;
            EXPECT_EQ(image.Header(), nullptr);
            // Checked while `image` is still alive, so a block it had kept would be counted.
            EXPECT_EQ(PlatformLiveHeapBlocks(), before);
            ASSERT_LT(pass, 100) << "the decoder never succeeds";
        }
    }
}

}  // namespace
