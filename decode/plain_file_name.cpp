#include "decode/plain_file_name.h"

#include <algorithm>
#include <iterator>

std::string FileNameFault(const std::string& name) {
    if (name.empty()) return "";
    if (name == "." || name == "..") return "it names a folder";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return "it holds a NUL";
        // C0 controls and DEL; and the C1 controls, U+0080 to U+009F (C2 80
        // to C2 9F in UTF-8), which a terminal acts on as well when the name
        // is shown.
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
        if (byte == 0xC2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80) {
            return "it holds a control character";
        }
        // Both separators and the drive's or stream's colon: the name would
        // reach outside the sidecar's folder on one system or another.
        if (c == '/' || c == '\\' || c == ':') return std::string("it holds '") + c + "'";
    }
    // Windows drops trailing dots and spaces, and opens a device for these
    // names with any extension (NUL.png is the null device).
    if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a space";
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool device = std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
        stem[3] <= '9') {
        device = true;
    }
    return device ? "it is a device's name on Windows" : "";
}
