// Functions of a C++ program's own (an engine's Win32 shim, say) under the
// names and parameter types that the conversion inside libg00kit also
// uses. Linked beside the static library they must neither clash with its
// names nor be called in place of them: these would fail every call.
#include <cstddef>

struct OVERLAPPED;

void* HeapAlloc(void* heap, unsigned flags, std::size_t bytes);
int ReadFile(void* file, void* buffer, unsigned size, unsigned* read, OVERLAPPED* overlapped);

void* HeapAlloc(void* /*heap*/, unsigned /*flags*/, std::size_t /*bytes*/) { return nullptr; }

int ReadFile(void* /*file*/, void* /*buffer*/, unsigned /*size*/, unsigned* /*read*/, OVERLAPPED* /*overlapped*/) {
    return 0;
}
