#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "decode/lz_copy.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a reference must give: the copy made one byte at a time, each byte
// read after the ones before it were written.
Bytes ByteByByte(const Bytes& before, std::size_t distance, std::size_t length) {
    Bytes out = before;
    std::size_t start = out.size();
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[start + i - distance]);
    return out;
}

// `distance` distinct bytes for the copy to repeat.
Bytes Prefix(std::size_t distance) {
    Bytes bytes(distance);
    for (std::size_t i = 0; i < distance; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

constexpr std::size_t kGuard = 32;
constexpr std::uint8_t kGuardByte = 0xA5;

// Every distance and length a reference of either stream can have (and the
// short ones in between), in a buffer with guard bytes on both sides: the
// result equals the byte-by-byte copy and nothing outside the reference's
// range changes.
TEST(LzCopy, EqualsTheByteByByteCopyForEveryDistanceAndLength) {
    for (std::size_t distance = 1; distance <= 64; ++distance) {
        Bytes prefix = Prefix(distance);
        for (std::size_t length = 1; length <= 64; ++length) {
            Bytes expected = ByteByByte(prefix, distance, length);

            Bytes buffer(kGuard + distance + length + kGuard, kGuardByte);
            std::copy(prefix.begin(), prefix.end(), buffer.begin() + kGuard);
            CopyBackReference(buffer.data() + kGuard + distance, distance, length);

            ASSERT_EQ(Bytes(buffer.begin() + kGuard, buffer.end() - kGuard), expected)
                << "distance " << distance << ", length " << length;
            for (std::size_t i = 0; i < kGuard; ++i) {
                ASSERT_EQ(buffer[i], kGuardByte) << "before: distance " << distance << ", length " << length;
                ASSERT_EQ(buffer[buffer.size() - 1 - i], kGuardByte)
                    << "after: distance " << distance << ", length " << length;
            }
        }
    }
}

// The same in a block of exactly the reference's range, so that the
// sanitizer build catches any access past either end.
TEST(LzCopy, StaysWithinTheReferencesRange) {
    for (std::size_t distance = 1; distance <= 64; ++distance) {
        Bytes prefix = Prefix(distance);
        for (std::size_t length = 1; length <= 64; ++length) {
            std::size_t size = distance + length;
            std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
            std::copy(prefix.begin(), prefix.end(), block.get());
            CopyBackReference(block.get() + distance, distance, length);
            ASSERT_EQ(Bytes(block.get(), block.get() + size), ByteByByte(prefix, distance, length))
                << "distance " << distance << ", length " << length;
        }
    }
}

// The wide form in a block that ends exactly kLzCopySlack bytes behind the
// reference (the least room it is used with; the sanitizer build catches an
// access past it): the reference's bytes equal the byte-by-byte copy, nothing
// before it changes, and the slack holds only bytes the stream produced.
TEST(LzCopy, TheWideFormGivesTheSameBytesWithinItsSlack) {
    for (std::size_t distance = 1; distance <= 80; ++distance) {
        Bytes prefix = Prefix(distance);
        for (std::size_t length = 1; length <= 64; ++length) {
            std::size_t size = kGuard + distance + length + kLzCopySlack;
            std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
            std::fill(block.get(), block.get() + size, kGuardByte);
            std::copy(prefix.begin(), prefix.end(), block.get() + kGuard);
            CopyBackReferenceWide(block.get() + kGuard + distance, distance, length);
            Bytes expected = ByteByByte(prefix, distance, length);
            ASSERT_EQ(Bytes(block.get() + kGuard, block.get() + kGuard + distance + length), expected)
                << "distance " << distance << ", length " << length;
            for (std::size_t i = 0; i < kGuard; ++i) {
                ASSERT_EQ(block[i], kGuardByte) << "before: distance " << distance << ", length " << length;
            }
            // Behind the reference: either untouched or what the copy would
            // give there had it gone on (never anything from outside).
            Bytes further = ByteByByte(prefix, distance, length + kLzCopySlack);
            for (std::size_t i = 0; i < kLzCopySlack; ++i) {
                std::uint8_t got = block[kGuard + distance + length + i];
                ASSERT_TRUE(got == kGuardByte || got == further[distance + length + i])
                    << "slack byte " << i << ": distance " << distance << ", length " << length;
            }
        }
    }
}

// The decoder's fast copies, for every distance and length of their stream,
// with few and many bytes in front (the pattern copies need 8), in a block
// that ends exactly at their reach: the reference's bytes equal the
// byte-by-byte copy, nothing in front changes, and what they write ahead is
// the copy's own continuation.
struct FastCopy {
    const char* name;
    void (*copy)(std::uint8_t*, std::size_t, std::size_t, std::size_t);
    std::size_t unit, shortest, longest, reach;
};

TEST(LzCopy, TheFastCopiesGiveTheSameBytesWithinTheirReach) {
    const FastCopy copies[] = {
        {"byte", CopyByteReferenceFast, 1, 2, 17, kByteCopyReach},
        {"pixel",
         [](std::uint8_t* out, std::size_t, std::size_t distance, std::size_t length) {
             CopyPixelReferenceFast(out, distance, length);
         },
         4, 4, 64, kPixelCopyReach},
    };
    for (const FastCopy& c : copies) {
        for (std::size_t distance = c.unit; distance <= 4095 * c.unit; distance += c.unit) {
            if (distance > 96 && distance != 4095 * c.unit) continue;
            for (std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{16}}) {
                std::size_t before = distance + extra * c.unit;
                Bytes prefix = Prefix(before);
                for (std::size_t length = c.shortest; length <= c.longest; length += c.unit) {
                    std::size_t size = before + c.reach;
                    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
                    std::fill(block.get(), block.get() + size, kGuardByte);
                    std::copy(prefix.begin(), prefix.end(), block.get());
                    c.copy(block.get() + before, before, distance, length);
                    Bytes expected = ByteByByte(prefix, distance, c.reach);
                    for (std::size_t i = 0; i < before + length; ++i) {
                        ASSERT_EQ(block[i], expected[i]) << c.name << ": byte " << i << ", distance " << distance
                                                         << ", length " << length << ", " << before << " before";
                    }
                    for (std::size_t i = before + length; i < size; ++i) {
                        ASSERT_TRUE(block[i] == kGuardByte || block[i] == expected[i])
                            << c.name << ": byte " << i << " ahead, distance " << distance << ", length " << length
                            << ", " << before << " before";
                    }
                }
            }
        }
    }
}

}  // namespace
