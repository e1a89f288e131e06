/*
 * Gives tests a scratch folder that lives as long as its object, and helpers to fill it, change
 * files and look at what is left. A missing file or folder reads as an empty or false result,
 * while failing to create the folder or to write throws, so a test does not go on without its
 * input. EditText joins the two sides: it reads a whole file, edits it in memory and writes it
 * back.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/path_separator.h"
#include "platform/win32.h"

#if defined(_WIN32)
#include <atomic>

TempDir::TempDir() {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, base);  // ends with its separator
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("GetTempPathA failed");
    // The process id keeps programs running side by side apart, the serial the folders of one
    // process. A name already taken, such as a leftover folder, is skipped for the next serial.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string path = std::string(base) + "g00kit-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(serial.fetch_add(1));
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            path_ = path;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("CreateDirectoryA failed");
}
#else
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/g00kit-test-XXXXXX";
    // mkdtemp fills in the X characters in place and creates the folder in the same step.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Done when the iterator reaches a folder, before increment steps into it, so that its
        // contents can be listed and removed.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + kPathSeparator + NativePath(name); }

std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = kPathSeparator;
    }
    return path;
}

// Through the C library's fopen, which takes names in the 8-bit code page on
// Windows too (the C++ library's streams do not take code page 932 there).
Bytes ReadBytes(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    unsigned char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

bool EditText(const std::string& path, const std::string& anchor, const std::string& from, const std::string& to) {
    Bytes bytes = ReadBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::size_t at = text.find(anchor);
    // The search starts at the anchor's first character: in "a=1 b=1" with anchor "b" and `from`
    // "1", the second 1 is replaced.
    if (at != std::string::npos) at = text.find(from, at);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    WriteBytes(path, Bytes(text.begin(), text.end()));
    return true;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is tested first so that the file is closed even after a short write; its failure
    // counts too, as buffered bytes may reach the disk only then.
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
#if defined(_WIN32)
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
#endif
}

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(folder, ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored)) {
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SamplePaths() {
    std::vector<std::string> paths;
    const char* root = std::getenv("G00KIT_SOURCE_DIR");
    if (root == nullptr) return paths;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + "/samples", ignored)) {
        if (entry.path().extension() == ".g00") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
