// Both LZ decoders against a plain model of the stream: one token at a time,
// every reference copied byte by byte, every check made before the token's
// bytes are used. The decoders take shortcuts (whole groups of eight tokens
// without input or room checks, wide and pattern copies that write ahead),
// so they are held to the model on long mixed streams and on every way such
// a stream can go wrong: cut short anywhere, a bad distance at any place of
// a group, the buffer ending at any point, the callback stopping at any
// call. What must agree: the result, the bytes produced, every byte of them,
// and every progress call.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "decode/lz.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;

struct Form {
    const char* name;
    bool pixels;
    std::size_t literalIn, literalOut, unit, shortest, spare;
};
const Form kPixelForm{"pixel", true, 3, 4, 4, 1, kPixelLzSpare};
const Form kByteForm{"byte", false, 1, 1, 1, 2, kByteLzSpare};

struct Outcome {
    ConvertResult result = ConvertResult::Ok;
    std::size_t produced = 0;
    Bytes output;  // the first `produced` bytes
    Calls calls;
};

Outcome Model(const Form& form, const Bytes& stream, std::size_t capacity, std::uint32_t unpackedSize,
              long stopAtCall) {
    Outcome o;
    Bytes out(capacity);
    std::size_t in = 0, pos = 0;
    unsigned flags = 0;
    int bitsLeft = 0;
    while (pos < unpackedSize) {
        o.calls.emplace_back(static_cast<int>(pos), static_cast<int>(unpackedSize));
        if (static_cast<long>(o.calls.size()) - 1 == stopAtCall) {
            o.result = ConvertResult::Cancelled;
            break;
        }
        if (bitsLeft == 0) {
            if (in == stream.size()) {
                o.result = ConvertResult::Corrupt;
                break;
            }
            flags = stream[in++];
            bitsLeft = 8;
        }
        bool literal = (flags & 1) != 0;
        flags >>= 1;
        --bitsLeft;
        if (literal) {
            if (stream.size() - in < form.literalIn || capacity - pos < form.literalOut) {
                o.result = ConvertResult::Corrupt;
                break;
            }
            for (std::size_t k = 0; k < form.literalIn; ++k) out[pos + k] = stream[in + k];
            if (form.pixels) out[pos + 3] = 0xFF;
            in += form.literalIn;
            pos += form.literalOut;
        } else {
            if (stream.size() - in < 2) {
                o.result = ConvertResult::Corrupt;
                break;
            }
            unsigned t = stream[in] | (stream[in + 1] << 8);
            in += 2;
            std::size_t distance = (t >> 4) * form.unit;
            std::size_t length = ((t & 15) + form.shortest) * form.unit;
            if (distance == 0 || distance > pos || length > capacity - pos) {
                o.result = ConvertResult::Corrupt;
                break;
            }
            for (std::size_t k = 0; k < length; ++k) out[pos + k] = out[pos + k - distance];
            pos += length;
        }
    }
    if (!form.pixels && o.result == ConvertResult::Ok) {
        o.calls.emplace_back(static_cast<int>(unpackedSize), static_cast<int>(unpackedSize));
    }
    o.produced = pos;
    o.output.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pos));
    return o;
}

// The decoder, reading a heap copy of exactly the stream and writing a heap
// block of exactly `capacity` bytes, so that the sanitizer build sees any
// access outside either.
Outcome Decode(const Form& form, const Bytes& stream, std::size_t capacity, std::uint32_t unpackedSize,
               long stopAtCall) {
    auto in = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(stream.size(), 1));
    std::copy(stream.begin(), stream.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(capacity, 1));
    ProgressRecorder recorder;
    recorder.stopAtCall = stopAtCall;
    Outcome o;
    ByteView view{in.get(), stream.size()};
    o.produced = 987654321;
    o.result = form.pixels ? UnpackPixelLz(view, out.get(), capacity, unpackedSize, ProgressRecorder::Callback,
                                           recorder.Context(), &o.produced)
                           : UnpackByteLz(view, out.get(), capacity, unpackedSize, ProgressRecorder::Callback,
                                          recorder.Context(), &o.produced);
    if (o.produced <= capacity) o.output.assign(out.get(), out.get() + o.produced);
    o.calls = recorder.TokenCalls();
    return o;
}

void ExpectSame(const Form& form, const Bytes& stream, std::size_t capacity, std::uint32_t unpackedSize,
                long stopAtCall, const std::string& what) {
    Outcome want = Model(form, stream, capacity, unpackedSize, stopAtCall);
    Outcome got = Decode(form, stream, capacity, unpackedSize, stopAtCall);
    SCOPED_TRACE(std::string(form.name) + " stream, " + what + ": capacity " + std::to_string(capacity) +
                 ", unpacked size " + std::to_string(unpackedSize) + ", stop at call " + std::to_string(stopAtCall));
    ASSERT_EQ(got.result, want.result);
    ASSERT_EQ(got.produced, want.produced);
    ASSERT_EQ(got.calls.size(), want.calls.size());
    ASSERT_TRUE(got.calls == want.calls);
    ASSERT_TRUE(got.output == want.output) << "the bytes produced differ";
}

// A mixed stream: runs of literals, references of every length at short
// distances (the pattern copies: 1 to 17 units), middling and far ones.
struct Mixed {
    Bytes stream;
    std::uint32_t unpackedSize;  // what the tokens produce
};

Mixed MixedStream(const Form& form, std::uint32_t seed, int tokens, int literalPercent) {
    LzTokenWriter w;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::size_t units = 0;
    for (int k = 0; k < tokens; ++k) {
        bool literal = units == 0 || static_cast<int>(next() % 100) < literalPercent;
        if (literal) {
            std::uint8_t bytes[3] = {std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next())};
            w.Literal(bytes, form.literalIn);
            ++units;
            continue;
        }
        std::size_t most = std::min<std::size_t>(units, 4095);
        std::size_t distance;
        switch (next() % 4) {
            case 0: distance = 1; break;
            case 1: distance = 1 + next() % std::min<std::size_t>(most, 17); break;
            case 2: distance = 1 + next() % std::min<std::size_t>(most, 80); break;
            default: distance = 1 + next() % most; break;
        }
        // Half of them one unit long, as in real pictures, where a pixel
        // stream's literals and one-pixel references are as many.
        unsigned count = next() % 2 == 0 ? 0 : next() % 16;
        w.Reference(static_cast<unsigned>(distance), count);
        units += count + form.shortest;
    }
    return Mixed{w.Bytes(), static_cast<std::uint32_t>(units * form.unit)};
}

const Form* const kForms[] = {&kPixelForm, &kByteForm};

TEST(LzAgainstThePlainModel, WholeStreamsOfEveryMix) {
    for (const Form* form : kForms) {
        for (int literalPercent : {0, 5, 30, 70, 100}) {
            for (std::uint32_t seed : {1u, 2u, 3u}) {
                Mixed m = MixedStream(*form, seed * 7919 + literalPercent, 3000, literalPercent);
                std::string what = std::to_string(literalPercent) + "% literals, seed " + std::to_string(seed);
                // Room as the decoders give it, exactly the size, and an
                // unpacked size short of what the tokens make (the last
                // token then ends past it).
                ExpectSame(*form, m.stream, m.unpackedSize + form->spare, m.unpackedSize, -1, what);
                ExpectSame(*form, m.stream, m.unpackedSize, m.unpackedSize, -1, what);
                ExpectSame(*form, m.stream, m.unpackedSize + form->spare, m.unpackedSize - 1, -1, what);
                ExpectSame(*form, m.stream, m.unpackedSize + 1000, m.unpackedSize / 2, -1, what);
            }
        }
    }
}

TEST(LzAgainstThePlainModel, StreamsCutShortAnywhere) {
    for (const Form* form : kForms) {
        Mixed m = MixedStream(*form, 77, 400, 30);
        for (std::size_t cut = 0; cut < m.stream.size(); ++cut) {
            Bytes shorter(m.stream.begin(), m.stream.begin() + static_cast<std::ptrdiff_t>(cut));
            ExpectSame(*form, shorter, m.unpackedSize + form->spare, m.unpackedSize, -1,
                       "cut at " + std::to_string(cut));
        }
    }
}

TEST(LzAgainstThePlainModel, BuffersEndingAnywhere) {
    for (const Form* form : kForms) {
        Mixed m = MixedStream(*form, 78, 300, 30);
        for (std::size_t capacity = 0; capacity <= m.unpackedSize + form->spare; ++capacity) {
            ExpectSame(*form, m.stream, capacity, m.unpackedSize, -1, "buffer end");
        }
    }
}

TEST(LzAgainstThePlainModel, CancelledAtAnyCall) {
    for (const Form* form : kForms) {
        Mixed m = MixedStream(*form, 79, 300, 30);
        for (long stop = 0; stop <= 301; ++stop) {
            ExpectSame(*form, m.stream, m.unpackedSize + form->spare, m.unpackedSize, stop, "cancelled");
        }
    }
}

// A bad distance at every place of a group of eight, after a history long
// enough for the decoders' fastest paths: distance 0, one unit beyond the
// bytes produced, and the farthest distance early in the stream.
TEST(LzAgainstThePlainModel, ABadDistanceAtEveryPlaceOfAGroup) {
    for (const Form* form : kForms) {
        for (int place = 0; place < 8 * 3; ++place) {
            for (int kind = 0; kind < 3; ++kind) {
                LzTokenWriter w;
                std::size_t units = 0;
                for (int k = 0; k < 40; ++k, ++units) {
                    std::uint8_t bytes[3] = {std::uint8_t(k), std::uint8_t(k * 3), std::uint8_t(k * 7)};
                    w.Literal(bytes, form->literalIn);
                }
                for (int k = 0; k < place; ++k) {
                    w.Reference(1 + static_cast<unsigned>(k % 20), static_cast<unsigned>(k % 16));
                    units += k % 16 + form->shortest;
                }
                unsigned distance = kind == 0 ? 0 : kind == 1 ? static_cast<unsigned>(units + 1) : 4095;
                w.Reference(distance, 3);
                for (int k = 0; k < 30; ++k) w.Reference(2, 15);
                std::uint32_t size = static_cast<std::uint32_t>((units + 4 + 30 * (15 + form->shortest)) * form->unit);
                ExpectSame(*form, w.Bytes(), size + form->spare, size, -1,
                           "bad distance kind " + std::to_string(kind) + " at token " + std::to_string(40 + place));
            }
        }
    }
}

}  // namespace
