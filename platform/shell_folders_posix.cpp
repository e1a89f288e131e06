// SHGetFolderPathA over the desktop's conventions: the user's pictures
// folder as the XDG user directories name it.
//
// user-dirs.dirs is written by xdg-user-dirs-update and read by shell
// scripts (xdg-user-dir sources it), so each entry is a shell assignment of
// a double-quoted path that is either "$HOME/..." or absolute, with a
// backslash escaping the character behind it. Lines of any other form are
// not paths this layer can trust and are passed over; the last entry wins,
// as it does for the shell.
#include "platform/win32_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr HRESULT HresultFromError(DWORD error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu)); }

// The user's home: HOME as the shell has it, else the account's entry.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
    return found->pw_dir != nullptr ? found->pw_dir : "";
}

// The value of one line `XDG_PICTURES_DIR="..."`, or false when the line is
// not such an entry.
bool PicturesEntry(const std::string& line, const std::string& home, std::string* folder) {
    static constexpr char kKey[] = "XDG_PICTURES_DIR";
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, sizeof kKey - 1, kKey) != 0) return false;
    at = line.find_first_not_of(" \t", at + sizeof kKey - 1);
    if (at == std::string::npos || line[at] != '=') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"') return false;
    ++at;
    std::string value;
    static constexpr char kHome[] = "$HOME";
    if (line.compare(at, sizeof kHome - 1, kHome) == 0 &&
        (line[at + sizeof kHome - 1] == '/' || line[at + sizeof kHome - 1] == '"')) {
        value = home;
        at += sizeof kHome - 1;
    } else if (line[at] != '/') {
        return false;
    }
    for (;; ++at) {
        if (at >= line.size()) return false;  // no closing quote
        char c = line[at];
        if (c == '"') break;
        if (c == '\\' && at + 1 < line.size()) c = line[++at];
        value += c;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    if (value.empty()) return false;
    *folder = value;
    return true;
}

std::string PicturesFolder(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config = configHome != nullptr && *configHome != '\0' ? configHome : home + "/.config";
    std::string folder = home + "/Pictures";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) PicturesEntry(line, home, &folder);
    return folder;
}

// Makes every missing folder of an absolute path, as mkdir -p does.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string level = path.substr(0, at);
        if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

HRESULT SHGetFolderPathA(HWND /*owner*/, int folder, HANDLE /*token*/, DWORD /*flags*/, LPSTR path) {
    if (path == nullptr || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_MYPICTURES) return E_INVALIDARG;
    path[0] = '\0';
    std::string home = HomeFolder();
    if (home.empty() || home[0] != '/') return E_FAIL;
    std::string pictures = PicturesFolder(home);
    if (pictures.size() >= MAX_PATH) return HresultFromError(ERROR_FILENAME_EXCED_RANGE);
    if ((folder & CSIDL_FLAG_CREATE) != 0 && !MakeFolders(pictures)) return HresultFromError(ERROR_ACCESS_DENIED);
    std::memcpy(path, pictures.c_str(), pictures.size() + 1);
    return S_OK;
}
