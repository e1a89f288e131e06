/* The C side of the Python decode figure (bench/python_decode_bench.py):
 * decodes each source through the C interface as g00kit.decode does (a new
 * context, the headers, the size query, the decode), but into one output
 * buffer kept for all turns, as a C program that decodes many pictures
 * would; REPETITIONS times, and prints the median time of one decode of
 * each, in seconds.
 *
 *   capi_decode_bench REPETITIONS SOURCE...
 */
#include <stdio.h>
#include <stdlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "capi_bench_support.h"
#include "g00kit.h"

/* One decode into `*out` (grown to the picture's size); 0 on success. */
static int DecodeOnce(const unsigned char* data, size_t size, unsigned char** out, size_t* room) {
    g00kit_ctx* ctx = g00kit_ctx_new();
    struct g00kit_info info;
    size_t needed = 0;
    int error = ctx == NULL ? G00KIT_ENOMEM : g00kit_set_buffer(ctx, data, size);
    if (error == 0) error = g00kit_get_info(ctx, &info);
    if (error == 0) error = g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &needed);
    if (error == 0 && needed > *room) {
        free(*out);
        *room = 0;
        if ((*out = malloc(needed)) == NULL) error = G00KIT_ENOMEM;
        else *room = needed;
    }
    if (error == 0) error = g00kit_decode_image(ctx, *out, needed, G00KIT_FMT_RGBA8, 0);
    g00kit_ctx_free(ctx);
    return error;
}

int main(int argc, char** argv) {
    int repetitions = argc > 2 ? atoi(argv[1]) : 0;
    double* times = NULL;
    unsigned char* out = NULL;
    size_t room = 0;
    int index;
    if (repetitions < 1) {
        fprintf(stderr, "usage: capi_decode_bench REPETITIONS SOURCE...\n");
        return 2;
    }
#ifdef __GLIBC__
    /* glibc maps each block above its threshold afresh and hands it back on
     * free, so that every decode would pay the page faults of its working
     * buffers: what is measured is then the kernel, not the decoder. glibc
     * raises the threshold by itself once such a block is freed, which a
     * long-running program (the Python interpreter among them) has long
     * done; this program sets it so from the start, up to glibc's maximum. */
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    times = malloc(sizeof *times * (size_t)repetitions);
    if (times == NULL) return 1;
    for (index = 2; index < argc; ++index) {
        size_t size = 0;
        unsigned char* data = BenchReadFile(argv[index], &size);
        int turn;
        if (data == NULL) {
            fprintf(stderr, "capi_decode_bench: cannot read %s\n", argv[index]);
            return 1;
        }
        for (turn = 0; turn < repetitions; ++turn) {
            const double start = BenchNow();
            const int error = DecodeOnce(data, size, &out, &room);
            times[turn] = BenchNow() - start;
            if (error != 0) {
                fprintf(stderr, "capi_decode_bench: %s: %s\n", argv[index], g00kit_strerror(error));
                return 1;
            }
        }
        printf("%s\t%.9f\n", argv[index], BenchMedian(times, (size_t)repetitions));
        free(data);
    }
    free(out);
    free(times);
    return 0;
}
