#include "cli/memory_budget.h"

#include <malloc.h>

#include <chrono>

#include "cli/terminal.h"
#include "platform/win32.h"

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
    // The C library would otherwise raise its threshold for mapping blocks of
    // their own after the first large one is freed, and then keep freed
    // pictures in each job's arena: the process would hold far more than the
    // conversions running. A fixed threshold returns every large block to
    // the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

std::uint64_t DefaultMemoryBudget() {
    std::uint64_t memory = PhysicalMemoryBytes();
    if (memory == 0) return std::uint64_t{1} << 30;
    return memory / 2;
}

bool ParseMemorySize(const char* text, std::uint64_t* bytes) {
    std::uint64_t value = 0;
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    unsigned shift = 0;
    switch (*p) {
        case 'k':
        case 'K':
            shift = 10;
            ++p;
            break;
        case 'm':
        case 'M':
            shift = 20;
            ++p;
            break;
        case 'g':
        case 'G':
            shift = 30;
            ++p;
            break;
        case 't':
        case 'T':
            shift = 40;
            ++p;
            break;
        default: break;
    }
    if (shift != 0 && (*p == 'i' || *p == 'I')) ++p;
    if (*p == 'b' || *p == 'B') ++p;
    if (*p != '\0' || value == 0) return false;
    if (value > (UINT64_MAX >> shift)) return false;
    *bytes = value << shift;
    return true;
}

bool MemoryBudget::Admit(std::uint64_t bytes, bool (*stop)()) {
    std::unique_lock<std::mutex> hold(lock_);
    while (running_ > 0 && admitted_ + bytes > budget_) {
        if (stop != nullptr && stop()) return false;
        freed_.wait_for(hold, std::chrono::milliseconds(20));
    }
    admitted_ += bytes;
    ++running_;
    return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        admitted_ -= bytes;
        --running_;
    }
    freed_.notify_all();
}
