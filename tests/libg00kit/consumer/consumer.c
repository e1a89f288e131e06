/* A program of someone else's, built against the installed libg00kit only:
 *
 *   consumer SOURCE OUTPUT.png   the picture as a PNG file (compat profile)
 *   consumer SOURCE OUTPUT.raw   the picture as a BMP file holds its pixels:
 *                                bottom-up blue, green, red, alpha, as
 *                                decoded
 *
 * Exit status 0 when written, 1 when g00kit refused the source (its code
 * and reason on stderr), 2 when a file could not be read or written.
 */
#include <g00kit.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *read_file(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    unsigned char *bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)length + 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return bytes;
}

static int write_file(const char *path, const void *bytes, size_t size) {
    FILE *file = fopen(path, "wb");
    int ok;
    if (file == NULL) return 0;
    ok = fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

int main(int argc, char **argv) {
    size_t source_size = 0, image_size = 0, png_size = 0;
    unsigned char *source, *image = NULL;
    const void *png = NULL;
    struct g00kit_info info;
    g00kit_ctx *ctx;
    int error, status = 0;
    size_t length;
    int as_png;

    if (argc != 3) {
        fprintf(stderr, "usage: consumer SOURCE OUTPUT.png|OUTPUT.raw\n");
        return 2;
    }
    length = strlen(argv[2]);
    as_png = length >= 4 && strcmp(argv[2] + length - 4, ".png") == 0;
    source = read_file(argv[1], &source_size);
    if (source == NULL) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 2;
    }
    ctx = g00kit_ctx_new();
    if (ctx == NULL) {
        free(source);
        return 2;
    }
    error = g00kit_set_buffer(ctx, source, source_size);
    if (error == G00KIT_OK) error = g00kit_get_info(ctx, &info);
    if (error == G00KIT_OK) error = g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &image_size);
    if (error == G00KIT_OK) {
        image = malloc(image_size > 0 ? image_size : 1);
        if (image == NULL) error = G00KIT_ENOMEM;
    }
    if (error == G00KIT_OK) {
        if (as_png) {
            error = g00kit_decode_image(ctx, image, image_size, G00KIT_FMT_RGBA8, 0);
            if (error == G00KIT_OK) {
                error = g00kit_encode_png(ctx, image, info.width, info.height, G00KIT_FMT_RGBA8, 0, G00KIT_PNG_COMPAT,
                                          &png, &png_size);
            }
            if (error == G00KIT_OK && !write_file(argv[2], png, png_size)) status = 2;
        } else {
            error = g00kit_decode_image(ctx, image, image_size, G00KIT_FMT_BGRA8,
                                        G00KIT_DECODE_BOTTOM_UP);
            if (error == G00KIT_OK && !write_file(argv[2], image, image_size)) status = 2;
        }
    }
    if (error != G00KIT_OK) {
        fprintf(stderr, "%s: %d %s: %s\n", argv[1], error, g00kit_strerror(error), g00kit_last_error(ctx));
        status = 1;
    }
    g00kit_ctx_free(ctx);
    free(image);
    free(source);
    return status;
}
