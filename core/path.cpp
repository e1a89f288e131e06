/*
 * Builds the path of an output file in a fixed-size buffer, telling single-byte characters from
 * the halves of double-byte ones. FormOutputPath joins folder and file name in `out`, and
 * ReplaceExtension then changes the ending there; both find their cutting points with
 * FindLastChar. When only that last step fails, `out` is left holding the joined path with its old
 * ending.
 */
#include "core/path.h"

#include <cstring>

#include "platform/win32.h"

namespace {

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

}  // namespace

int FindLastChar(const char* text, char ch) {
    int last = -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; bytes[i] != 0;) {
        // Looking one byte ahead stays inside the string: at worst it finds the terminating zero,
        // which is no trail byte.
        if (IsLeadByte(bytes[i])) {
            // A lead byte with a valid trail is one character; a lead byte
            // without one is passed over alone and its neighbour looked at.
            i += IsTrailByte(bytes[i + 1]) ? 2 : 1;
            continue;
        }
        if (bytes[i] == static_cast<unsigned char>(ch)) last = i;
        ++i;
    }
    return last;
}

bool ReplaceExtension(char* path, std::size_t capacity, const char* ext, char separator) {
    int lastSeparator = FindLastChar(path, separator);
    std::size_t nameStart = lastSeparator < 0 ? 0 : static_cast<std::size_t>(lastSeparator) + 1;
    int dot = FindLastChar(path + nameStart, '.');
    std::size_t cut = dot >= 0 ? nameStart + static_cast<std::size_t>(dot) : std::strlen(path);
    std::size_t extLength = std::strlen(ext);
    // The 1 is for the terminating zero: a cut at 255 with ".png" needs 255 + 4 + 1 = 260 bytes
    // and just fits in 260.
    if (cut + extLength + 1 > capacity) return false;
    std::memcpy(path + cut, ext, extLength + 1);
    return true;
}

bool FormOutputPath(char* out, const char* sourcePath, const char* outputFolder, OutputMode mode, char separator) {
    const char* name = sourcePath + (FindLastChar(sourcePath, separator) + 1);
    std::size_t folderLength = std::strlen(outputFolder);
    std::size_t nameLength = std::strlen(name);
    if (nameLength == 0 || folderLength + nameLength + 1 > MAX_PATH) return false;
    // The name's copy behind it brings the terminating zero.
    std::memcpy(out, outputFolder, folderLength);  // NOLINT(bugprone-not-null-terminated-result)
    std::memcpy(out + folderLength, name, nameLength + 1);
    return ReplaceExtension(out, MAX_PATH, IsPngMode(mode) ? ".png" : ".bmp", separator);
}
