/* Supplies the C benchmarks with a clock, a median and a whole-file reader. The feature macro must
   precede every include, or strict C99 mode hides clock_gettime. */
#define _POSIX_C_SOURCE 199309L

#include "capi_bench_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

double BenchNow(void) {
    struct timespec moment;
    clock_gettime(CLOCK_MONOTONIC, &moment);
    return (double)moment.tv_sec + (double)moment.tv_nsec * 1e-9;
}

static int Earlier(const void* a, const void* b) {
    const double left = *(const double*)a;
    const double right = *(const double*)b;
    /* Yields 1, 0 or -1; a difference cast to int would turn 0.3 - 0.1 into 0, a false tie. */
    return (left > right) - (left < right);
}

double BenchMedian(double* times, size_t count) {
    qsort(times, count, sizeof *times, Earlier);
    return times[count / 2];
}

unsigned char* BenchReadFile(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* data = NULL;
    long length = 0;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* An empty file still gets one byte, since malloc(0) may return NULL, which means failure
           here. */
        data = malloc(length > 0 ? (size_t)length : 1);
        if (data != NULL && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = NULL;
        }
    }
    fclose(file);
    *size = data != NULL ? (size_t)length : 0;
    return data;
}
