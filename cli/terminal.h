// What the command line needs to know about its surroundings: whether
// standard error is a terminal (the progress line is drawn only there), how
// wide that terminal is, and how many processors the process may use.
#pragma once

#include <cstdint>

bool StandardErrorIsTerminal();

// Columns of the terminal on standard error; 80 when it does not say.
unsigned TerminalColumns();

// Processors this process may run on (its affinity set), at least 1.
unsigned ProcessorCount();

// The machine's physical memory in bytes; 0 when it does not say.
std::uint64_t PhysicalMemoryBytes();
