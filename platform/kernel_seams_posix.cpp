// The kernel's seams as the programs have them: no call fails on purpose,
// writes have no limit, handles are not counted, the executable's path is
// the real one, the access check is access(2)'s.
#include "platform/kernel_seams.h"

bool KernelCallFails(FaultPoint) { return false; }
DWORD KernelWriteAllowance(DWORD bytes) { return bytes; }
void KernelWritten(DWORD) {}
void KernelHandleOpened() {}
void KernelHandleClosed() {}
bool KernelModuleFileOverride(std::string*) { return false; }
bool KernelWriteDenied(const char*) { return false; }
