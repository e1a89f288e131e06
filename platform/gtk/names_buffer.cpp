#include "platform/gtk/names_buffer.h"

#include <cstring>

namespace {

// Length of the folder part of an absolute path: everything before its last
// separator, or 1 (the root itself) when that separator is the first byte.
std::size_t FolderLength(const std::string& path, char separator) {
    std::size_t last = path.rfind(separator);
    return last == 0 ? 1 : last;
}

// The longest leading run of whole folders that `a` and `b` share, given as
// lengths of folder strings as FolderLength makes them.
std::size_t CommonFolderLength(const std::string& a, std::size_t aLength, const std::string& b, std::size_t bLength,
                               char separator) {
    std::size_t limit = aLength < bLength ? aLength : bLength;
    std::size_t same = 0;
    while (same < limit && a[same] == b[same]) ++same;
    // Whole folders only: the shared text must end at a separator of both,
    // or at the end of both folders.
    bool aEnds = same == aLength || a[same] == separator;
    bool bEnds = same == bLength || b[same] == separator;
    if (aEnds && bEnds) return same == 0 ? 1 : same;
    while (same > 0 && a[same - 1] != separator) --same;
    // `same` now stands behind a separator that both share.
    return same <= 1 ? 1 : same - 1;
}

void StoreRequiredSize(char* buffer, std::size_t size, std::size_t required) {
    if (buffer == nullptr || size < 2) return;
    std::size_t capped = required > 0xFFFF ? 0xFFFF : required;
    buffer[0] = static_cast<char>(capped & 0xFF);
    buffer[1] = static_cast<char>((capped >> 8) & 0xFF);
}

}  // namespace

std::string CollapseSeparators(const std::string& path, char separator) {
    std::string collapsed;
    collapsed.reserve(path.size());
    for (char c : path) {
        if (c == separator && !collapsed.empty() && collapsed.back() == separator) continue;
        collapsed += c;
    }
    return collapsed;
}

NamesLayout FillNamesBuffer(const std::vector<std::string>& chosen, char* buffer, std::size_t size, char separator) {
    NamesLayout layout{kNamesDialogFailure, 0, 0};
    if (chosen.empty()) return layout;
    std::vector<std::string> paths;
    paths.reserve(chosen.size());
    for (const std::string& path : chosen) {
        if (path.empty() || path[0] != separator || path.back() == separator || path.find('\0') != std::string::npos) {
            return layout;
        }
        paths.push_back(CollapseSeparators(path, separator));
    }

    if (paths.size() == 1) {
        const std::string& path = paths[0];
        std::size_t required = path.size() + 2;  // the path and two zeros
        if (buffer == nullptr || required > size || path.size() > 0xFFFF) {
            layout.error = kNamesBufferTooSmall;
            StoreRequiredSize(buffer, size, required);
            return layout;
        }
        std::memcpy(buffer, path.c_str(), path.size());
        buffer[path.size()] = '\0';
        buffer[path.size() + 1] = '\0';
        std::size_t nameOffset = path.rfind(separator) + 1;
        std::size_t dot = path.rfind('.');
        layout.error = 0;
        layout.fileOffset = static_cast<unsigned short>(nameOffset);
        layout.fileExtension = dot != std::string::npos && dot >= nameOffset ? static_cast<unsigned short>(dot + 1) : 0;
        return layout;
    }

    std::size_t folder = FolderLength(paths[0], separator);
    for (std::size_t i = 1; i < paths.size(); ++i) {
        folder = CommonFolderLength(paths[0], folder, paths[i], FolderLength(paths[i], separator), separator);
    }
    // Each name starts behind the folder and its separator; in the root the
    // folder is the separator itself.
    std::size_t nameStart = folder == 1 ? 1 : folder + 1;

    std::size_t required = folder + 1;  // the folder and its zero
    for (const std::string& path : paths) required += path.size() - nameStart + 1;
    required += 1;  // the empty string at the end
    if (buffer == nullptr || required > size || folder + 1 > 0xFFFF) {
        layout.error = kNamesBufferTooSmall;
        StoreRequiredSize(buffer, size, required);
        return layout;
    }
    char* out = buffer;
    std::memcpy(out, paths[0].data(), folder);
    out += folder;
    *out++ = '\0';
    for (const std::string& path : paths) {
        std::size_t length = path.size() - nameStart;
        std::memcpy(out, path.data() + nameStart, length);
        out += length;
        *out++ = '\0';
    }
    *out = '\0';
    layout.error = 0;
    layout.fileOffset = static_cast<unsigned short>(folder + 1);
    layout.fileExtension = 0;
    return layout;
}
