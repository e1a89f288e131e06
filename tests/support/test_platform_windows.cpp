// The Windows test platform: the hooks of platform_faults.h for the test
// programs, in place of test_platform_posix.cpp.
//
// On POSIX the hooks sit in our own kernel layer's seams. On Windows the
// kernel is the system's, and code above platform/ reaches it through the
// executable's import table: every call of CreateFileA, HeapAlloc, ... jumps
// through one slot there. These hooks replace those slots, before any test
// runs, with forwards that count, fail on request and then call the system's
// function. Only calls made by the test program itself are seen, which is
// exactly the code under test; the runtime's own DLLs keep their own import
// tables.
#include "tests/support/platform_faults.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/win32.h"

namespace {

// One fault point's countdown: at 2, two calls pass and the third fails; at 0 the next one fails.
// The fields are plain because the hooks and the functions that arm them hold HookState's mutex.
struct Fault {
    long callsToPass = -1;  // negative: disarmed
    bool sticky = false;
};

// The system's functions, as the import table held them before patching.
struct SystemCalls {
    decltype(&CreateFileA) createFile = nullptr;
    decltype(&ReadFile) readFile = nullptr;
    decltype(&WriteFile) writeFile = nullptr;
    decltype(&CloseHandle) closeHandle = nullptr;
    decltype(&FindFirstFileA) findFirstFile = nullptr;
    decltype(&FindClose) findClose = nullptr;
    decltype(&HeapAlloc) heapAlloc = nullptr;
    decltype(&HeapFree) heapFree = nullptr;
    decltype(&GetModuleFileNameA) moduleFileName = nullptr;
};

// What the hooks and the Platform functions share, guarded by `mutex`. The mutex is recursive so
// that a thread already inside one hook can enter another without blocking itself.
struct HookState {
    std::recursive_mutex mutex;
    std::array<Fault, static_cast<std::size_t>(FaultPoint::Count)> faults;
    long long writeByteLimit = -1;
    // Holds the blocks handed out by HookHeapAlloc. The size is kept so that freeing takes off
    // exactly what allocating added.
    std::unordered_map<void*, std::size_t> heapBlocks;  // block -> its size
    unsigned long long heldHeapBytes = 0;
    unsigned long long peakHeapBytes = 0;
    int newHeapBlockFill = -1;
    std::unordered_set<HANDLE> openHandles;  // files and searches opened here
    std::string moduleFileOverride;
};

SystemCalls kernel;

HookState& State() {
    static HookState* state = new HookState;  // never destroyed: hooks may run during exit
    return *state;
}

// Must be called with the state's mutex held, since it both reads and changes the countdown. A
// one-time fault disarms itself as it fires; a sticky one stays at 0 and fires again on the next
// call.
bool ShouldFail(FaultPoint point) {
    Fault& fault = State().faults[static_cast<std::size_t>(point)];
    if (fault.callsToPass < 0) return false;
    if (fault.callsToPass > 0) {
        --fault.callsToPass;
        return false;
    }
    if (!fault.sticky) fault.callsToPass = -1;
    return true;
}

HANDLE WINAPI HookCreateFileA(LPCSTR fileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
    HookState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // A null name goes straight to the system's function and does not use up the countdown.
    if (fileName != nullptr && ShouldFail(FaultPoint::CreateFile)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = kernel.createFile(fileName, access, share, security, disposition, flags, templateFile);
    if (file != INVALID_HANDLE_VALUE) state.openHandles.insert(file);
    return file;
}

BOOL WINAPI HookReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    {
        // The lock covers only the fault check and is released before the real read, so a slow
        // read does not hold up the other hooks.
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        if (ShouldFail(FaultPoint::ReadFile)) {
            if (read != nullptr) *read = 0;
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
    }
    return kernel.readFile(file, buffer, toRead, read, overlapped);
}

BOOL WINAPI HookWriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    HookState& state = State();
    // Held across the system's write, so that reading the limit, writing and lowering the limit
    // are one step even when several threads write.
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (written != nullptr) *written = 0;
    if (ShouldFail(FaultPoint::WriteFile)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    // A test may make the disk "full" after a number of bytes: the call
    // writes what still fits and then fails.
    long long limit = state.writeByteLimit;
    // With a limit of 10 and a write of 25, `allowed` is 10: ten bytes go out, the limit drops to
    // 0, and the call fails with ERROR_DISK_FULL while `written` reports 10. The next write is
    // allowed 0 bytes and fails with `written` at 0.
    bool limited = limit >= 0 && static_cast<unsigned long long>(limit) < toWrite;
    DWORD allowed = limited ? static_cast<DWORD>(limit) : toWrite;
    DWORD moved = 0;
    // With nothing allowed the system is not called; TRUE here only leads on to the disk-full
    // failure below. A request for zero bytes is not limited and still goes to the system.
    BOOL ok = allowed == 0 && toWrite > 0 ? TRUE : kernel.writeFile(file, buffer, allowed, &moved, overlapped);
    if (written != nullptr) *written = moved;
    if (limit >= 0) state.writeByteLimit = limit - static_cast<long long>(moved);
    if (ok && limited) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ok;
}

BOOL WINAPI HookCloseHandle(HANDLE object) {
    BOOL ok = kernel.closeHandle(object);
    if (ok) {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        // Erasing a handle that was never recorded does nothing, so handles of other kinds, which
        // CloseHandle closes as well, leave the count alone.
        State().openHandles.erase(object);
    }
    return ok;
}

HANDLE WINAPI HookFindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    HANDLE search = kernel.findFirstFile(fileName, findData);
    if (search != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        State().openHandles.insert(search);
    }
    return search;
}

// Searches are closed by FindClose rather than CloseHandle, so they need a hook of their own to
// leave the shared set of open handles.
BOOL WINAPI HookFindClose(HANDLE search) {
    BOOL ok = kernel.findClose(search);
    if (ok) {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        State().openHandles.erase(search);
    }
    return ok;
}

LPVOID WINAPI HookHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    HookState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (ShouldFail(FaultPoint::HeapAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = kernel.heapAlloc(heap, flags, bytes);
    if (block == nullptr) return nullptr;
    // Blocks requested with HEAP_ZERO_MEMORY keep their zeros; the others get the fill byte, so
    // that code reading memory it never wrote shows itself.
    if (state.newHeapBlockFill >= 0 && (flags & HEAP_ZERO_MEMORY) == 0) {
        std::memset(block, state.newHeapBlockFill, bytes);
    }
    // Recorded with the size asked for, not the allocator's rounded one, so the peak is the sum of
    // the requests held at one time.
    state.heapBlocks[block] = bytes;
    state.heldHeapBytes += bytes;
    if (state.heldHeapBytes > state.peakHeapBytes) state.peakHeapBytes = state.heldHeapBytes;
    return block;
}

BOOL WINAPI HookHeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
    HookState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // A pointer that is not in the map, such as null or a block allocated before the hooks were
    // installed, is passed on without touching the counts.
    auto it = state.heapBlocks.find(memory);
    if (it != state.heapBlocks.end()) {
        state.heldHeapBytes -= it->second;
        state.heapBlocks.erase(it);
    }
    return kernel.heapFree(heap, flags, memory);
}

DWORD WINAPI HookGetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    HookState& state = State();
    std::unique_lock<std::recursive_mutex> lock(state.mutex);
    if (ShouldFail(FaultPoint::ModuleFileName)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The override stands for the executable only, named by null or by its own handle; any other
    // module is looked up by the system. The lock is dropped first, as nothing shared is needed
    // for that.
    if (state.moduleFileOverride.empty() || (module != nullptr && module != GetModuleHandleA(nullptr))) {
        lock.unlock();
        return kernel.moduleFileName(module, fileName, size);
    }
    // As the system does: a buffer too small gets what fits and its zero.
    const std::string& path = state.moduleFileOverride;
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equal sizes are too small as well, because the zero needs a place. For a path of 10
    // characters, a size of 10 stores 9 and the zero and returns 10; a size of 11 stores the whole
    // path and also returns 10. Callers tell the two apart by comparing the result with the size,
    // or by the last error.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// Replaces the import slot of the function called `name` in the executable
// with `hook`, keeping what it held in `*original`.
template <typename Function>
void Patch(const char* name, Function hook, Function* original) {
    // A module's handle is the address it is loaded at, and the offsets in its headers count from
    // there.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name != 0;
         ++module) {
        // The loader has overwritten the FirstThunk table with addresses, so only the original
        // table still has the names; without it there is nothing to search.
        if (module->OriginalFirstThunk == 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        // The two tables run in parallel: the entry at one index names the function whose address
        // sits in the slot at the same index. A zero entry ends them.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Functions imported by number have no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection = 0;
            // The import table may be read-only, so the slot is made writable just for the change
            // and then gets its former protection back.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) return;
            // Saved before the slot changes, so the hook has a function to forward to from its
            // first call. The search goes on after a match, since several descriptors may import
            // the same name; the first address found is kept.
            if (*original == nullptr) *original = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
}

// Where the program imports no such function, the hook is never called;
// the system's own one is still taken for the hook's use.
template <typename Function>
void Hook(const char* name, Function hook, Function* original) {
    Patch(name, hook, original);
    if (*original == nullptr) {
        *original =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
    }
}

// Runs as part of the program's static initialisation; only its side effect matters. State() comes
// first so that the shared state exists before a patched slot can lead into a hook.
const bool hooksInstalled = [] {
    State();
    Hook("CreateFileA", &HookCreateFileA, &kernel.createFile);
    Hook("ReadFile", &HookReadFile, &kernel.readFile);
    Hook("WriteFile", &HookWriteFile, &kernel.writeFile);
    Hook("CloseHandle", &HookCloseHandle, &kernel.closeHandle);
    Hook("FindFirstFileA", &HookFindFirstFileA, &kernel.findFirstFile);
    Hook("FindClose", &HookFindClose, &kernel.findClose);
    Hook("HeapAlloc", &HookHeapAlloc, &kernel.heapAlloc);
    Hook("HeapFree", &HookHeapFree, &kernel.heapFree);
    Hook("GetModuleFileNameA", &HookGetModuleFileNameA, &kernel.moduleFileName);
    return true;
}();

}  // namespace

void PlatformInjectFault(FaultPoint point, long callsToPass, bool sticky) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    Fault& fault = State().faults[static_cast<std::size_t>(point)];
    fault.sticky = sticky;
    fault.callsToPass = callsToPass < 0 ? -1 : callsToPass;
}

// Disarms the faults and lifts the write limit. The heap fill, the module file override and the
// records of live blocks and handles stay.
void PlatformClearFaults() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    for (Fault& fault : State().faults) fault = Fault{};
    State().writeByteLimit = -1;
}

void PlatformLimitWriteBytes(long long bytesBeforeFailure) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().writeByteLimit = bytesBeforeFailure < 0 ? -1 : bytesBeforeFailure;
}

// Blocks obtained through the hook and not yet freed; a test can compare the value before and
// after a piece of work to find a leak.
long PlatformLiveHeapBlocks() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return static_cast<long>(State().heapBlocks.size());
}

long PlatformOpenHandles() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return static_cast<long>(State().openHandles.size());
}

unsigned long long PlatformPeakHeapBytes() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().peakHeapBytes;
}

void PlatformResetPeakHeapBytes() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Starts from the bytes held now, so the next peak includes blocks that are already live.
    State().peakHeapBytes = State().heldHeapBytes;
}

void PlatformFillNewHeapBlocks(int value) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Only the low byte is used, as memset would: 0x1CD fills with 0xCD. A negative value turns
    // filling off.
    State().newHeapBlockFill = value < 0 ? -1 : (value & 0xFF);
}

void PlatformSetModuleFileName(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Null and the empty string both bring back the real name, as the hook takes an empty override
    // for none.
    State().moduleFileOverride = path != nullptr ? path : "";
}
