#include "convert/cuts_sidecar_file.h"

#include <string_view>

#include "convert/source_file.h"
#include "platform/win32.h"

ConvertResult ReadCutsSidecarFile(const char* path, CompositeRecord* record, CutsSidecar* sidecar,
                                  std::string* reason) {
    reason->clear();
    HANDLE file = OpenSourceFile(path);
    if (file == INVALID_HANDLE_VALUE) return ReadFailed;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low != INVALID_FILE_SIZE && (high != 0 || low > kMaxCutsSidecarBytes)) {
        CloseHandle(file);
        *reason = "the sidecar is larger than the " + std::to_string(kMaxCutsSidecarBytes) +
                  " bytes a source's sidecar can need";
        return Unsupported;
    }
    WholeSource whole;
    ConvertResult result = ReadWholeSource(file, &whole);
    CloseHandle(file);
    if (result != Ok) return result;
    std::string_view text(reinterpret_cast<const char*>(whole.View().data), whole.View().size);
    std::string error;
    if (!ReadCutsSidecar(text, record, sidecar, &error)) {
        *reason = "the sidecar cannot be used: " + error;
        return Corrupt;
    }
    return Ok;
}
