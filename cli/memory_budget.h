// The batch memory budget of `g00kit convert`: a source is admitted to a
// job only while the predicted peaks (convert/memory_prediction.h) of all
// running conversions fit the budget (by default half the physical memory,
// or --memory SIZE), so that many large pictures at a high -j cannot exhaust
// the machine. A source predicted to need more than the whole budget runs
// alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Makes every large block go back to the system when it is freed, so that
// what the process holds follows what the running conversions hold. Called
// once, before the jobs start.
void KeepLargeBlocksReturnable();

// Half the physical memory; 1 GiB when it cannot be had.
std::uint64_t DefaultMemoryBudget();

// "SIZE": a count of bytes with an optional K, M, G or T (powers of 1024,
// any case, an optional "B" or "iB" behind). False for anything else or 0.
bool ParseMemorySize(const char* text, std::uint64_t* bytes);

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t budget) : budget_(budget) {}

    // Waits until `bytes` fit beside what is admitted (or nothing is), then
    // takes them. Returns false without taking anything when `stop` becomes
    // true while waiting (it is looked at every few milliseconds, since a
    // signal handler cannot wake the wait).
    bool Admit(std::uint64_t bytes, bool (*stop)());
    void Release(std::uint64_t bytes);

    std::uint64_t Budget() const { return budget_; }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::uint64_t budget_;
    std::uint64_t admitted_ = 0;
    unsigned running_ = 0;
};
