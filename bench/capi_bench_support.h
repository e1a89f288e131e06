/* What the C99 benchmark programs over the C interface share: the clock,
 * the median of their turns and reading a source whole. */
#ifndef G00KIT_BENCH_CAPI_BENCH_SUPPORT_H
#define G00KIT_BENCH_CAPI_BENCH_SUPPORT_H

#include <stddef.h>

/* Seconds on the monotonic clock, from an arbitrary start. */
double BenchNow(void);

/* Sorts `times[0..count)` and gives the middle one (of an even count, the
 * upper of the two middle ones): robust against the odd turn that another
 * process slowed. `count` is at least 1. */
double BenchMedian(double* times, size_t count);

/* The whole file at `path` in a block of malloc's (free it), its length in
 * `*size`; NULL when it cannot be opened or read. */
unsigned char* BenchReadFile(const char* path, size_t* size);

#endif
