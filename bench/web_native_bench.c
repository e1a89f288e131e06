/* The native side of the browser page's figures (bench/web-bench): what
 * the page's module does for one source, here natively through the same C
 * interface: a new context, the headers, the size query and the decode into
 * a new block (as g00kit.decode gives a new picture each time), and the
 * same followed by the PNG file of the fast profile in memory (as
 * g00kit.toPng does). REPETITIONS turns of each, in turns; prints for each
 * source the median seconds of one decode and of one decode and PNG.
 *
 *   web_native_bench REPETITIONS SOURCE...
 */
#include <stdio.h>
#include <stdlib.h>

#include "capi_bench_support.h"
#include "g00kit.h"

/* One decode, and with `png` the PNG file too; 0 on success. */
static int Once(const unsigned char* data, size_t size, int png) {
    g00kit_ctx* ctx = g00kit_ctx_new();
    struct g00kit_info info;
    size_t needed = 0;
    unsigned char* out = NULL;
    int error = ctx == NULL ? G00KIT_ENOMEM : g00kit_set_buffer(ctx, data, size);
    if (error == 0) error = g00kit_get_info(ctx, &info);
    if (error == 0) error = g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &needed);
    if (error == 0 && (out = malloc(needed)) == NULL) error = G00KIT_ENOMEM;
    if (error == 0) error = g00kit_decode_image(ctx, out, needed, G00KIT_FMT_RGBA8, 0);
    if (error == 0 && png) {
        const void* file = NULL;
        size_t fileSize = 0;
        error = g00kit_encode_png(ctx, out, info.width, info.height, G00KIT_FMT_RGBA8, 0, G00KIT_PNG_FAST, &file,
                                  &fileSize);
    }
    free(out);
    g00kit_ctx_free(ctx);
    return error;
}

int main(int argc, char** argv) {
    int repetitions = argc > 2 ? atoi(argv[1]) : 0;
    double* decodes = NULL;
    double* pngs = NULL;
    int index;
    if (repetitions < 1) {
        fprintf(stderr, "usage: web_native_bench REPETITIONS SOURCE...\n");
        return 2;
    }
    decodes = malloc(sizeof *decodes * (size_t)repetitions);
    pngs = malloc(sizeof *pngs * (size_t)repetitions);
    if (decodes == NULL || pngs == NULL) return 1;
    for (index = 2; index < argc; ++index) {
        size_t size = 0;
        unsigned char* data = BenchReadFile(argv[index], &size);
        int turn;
        if (data == NULL) {
            fprintf(stderr, "web_native_bench: cannot read %s\n", argv[index]);
            return 1;
        }
        for (turn = 0; turn < repetitions; ++turn) {
            double start = BenchNow();
            int error = Once(data, size, 0);
            decodes[turn] = BenchNow() - start;
            start = BenchNow();
            if (error == 0) error = Once(data, size, 1);
            pngs[turn] = BenchNow() - start;
            if (error != 0) {
                fprintf(stderr, "web_native_bench: %s: %s\n", argv[index], g00kit_strerror(error));
                return 1;
            }
        }
        printf("%s\t%.9f\t%.9f\n", argv[index], BenchMedian(decodes, (size_t)repetitions),
               BenchMedian(pngs, (size_t)repetitions));
        free(data);
    }
    free(decodes);
    free(pngs);
    return 0;
}
