/* g00kit.h: the C interface of g00kit, for engines, tools and other
 * languages that read and write game images in the "g00" format.
 *
 * One opaque context per source: the caller lends it the source's bytes
 * (g00kit_set_buffer), may set limits, asks for the picture's size and
 * decodes it into memory of its own. Every call returns 0 (G00KIT_OK) or a
 * positive error code (enum g00kit_error); g00kit_strerror names a code and
 * g00kit_last_error tells why the context's last call failed.
 *
 * C99; includes only <stddef.h> and <stdint.h>. No globals: two contexts on
 * two threads never meet (one context is not to be used by two threads at
 * once). Nothing is written to stdout or stderr. docs/api.md tells each call
 * in full, and what may still change before 1.0.
 */
#ifndef G00KIT_H
#define G00KIT_H

#include <stddef.h>
#include <stdint.h>

#define G00KIT_VERSION_MAJOR 0
#define G00KIT_VERSION_MINOR 1
#define G00KIT_VERSION_PATCH 0

#if defined(_WIN32) && !defined(G00KIT_STATIC)
#if defined(G00KIT_BUILDING)
#define G00KIT_API __declspec(dllexport)
#else
#define G00KIT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define G00KIT_API __attribute__((visibility("default")))
#else
#define G00KIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Errors ------------------------------------------------------------ */

enum g00kit_error {
    G00KIT_OK = 0,
    G00KIT_EDAMAGED = 1,      /* the source's data are damaged (or empty) */
    G00KIT_EUNSUPPORTED = 2,  /* a type of 3 or more; a picture of 2^26 pixels or more; a picture a type cannot hold */
    G00KIT_ENOMEM = 3,        /* memory could not be had */
    G00KIT_ELIMITS = 4,       /* beyond a limit of g00kit_set_limits */
    G00KIT_ECANCELLED = 5,    /* the progress callback asked to stop */
    G00KIT_EINVAL = 6,        /* a null pointer, an unknown format, flag, profile or option, an index out of range */
    G00KIT_EORDER = 7,        /* a call out of order: no source buffer set */
    G00KIT_ENOTCOMPOSITE = 8, /* a call for composites (type 2) on another type */
    G00KIT_EBUFSIZ = 9,       /* the output buffer is smaller than the size the size query gives */
    G00KIT_EINTERNAL = 10     /* a fault inside g00kit (an encoded source that does not decode to its picture) */
};

/* The code's meaning in English; never NULL (an unknown code has a text too). */
G00KIT_API const char* g00kit_strerror(int error);

/* "0.1.0": the library's own version, which may differ from the header's. */
G00KIT_API const char* g00kit_version(void);

/* ---- The context ------------------------------------------------------- */

typedef struct g00kit_ctx g00kit_ctx;

/* Optional allocator hooks for the context itself and for the bytes it
 * hands back (PNG files, encoded sources). alloc_fn returns NULL when it
 * cannot; free_fn takes NULL. The working buffers of a decoder come from the
 * system allocator, bounded by the limits. */
struct g00kit_alloc {
    void* (*alloc_fn)(void* user, size_t size);
    void (*free_fn)(void* user, void* block);
    void* user;
};

G00KIT_API g00kit_ctx* g00kit_ctx_new(void);                                  /* NULL when out of memory */
G00KIT_API g00kit_ctx* g00kit_ctx_new_with(const struct g00kit_alloc* alloc); /* NULL alloc: as _new */
G00KIT_API void g00kit_ctx_free(g00kit_ctx* ctx);                             /* NULL is fine */

/* The source: `size` bytes at `data`, borrowed (not copied) until
 * g00kit_ctx_free or the next g00kit_set_buffer, which must not change them
 * meanwhile. Forgets what was learnt of the previous buffer. */
G00KIT_API int g00kit_set_buffer(g00kit_ctx* ctx, const void* data, size_t size);

/* Limits for reading sources: a picture (stacked, cut or canvas) wider or
 * taller than the maxima, or a call whose working memory would exceed
 * max_bytes, fails with G00KIT_ELIMITS before the memory is taken. 0 means
 * the default: no limit on either side, 1 GiB of working memory. */
G00KIT_API int g00kit_set_limits(g00kit_ctx* ctx, uint32_t max_width, uint32_t max_height, size_t max_bytes);
G00KIT_API int g00kit_get_limits(g00kit_ctx* ctx, uint32_t* max_width, uint32_t* max_height, size_t* max_bytes);

/* Called during long work with the bytes or rows done and their total for
 * the step under way (each step counts from 0 again); a nonzero answer ends
 * the call with G00KIT_ECANCELLED. NULL fn: none. */
typedef int (*g00kit_progress_fn)(void* user, uint64_t done, uint64_t total);
G00KIT_API int g00kit_set_progress(g00kit_ctx* ctx, g00kit_progress_fn fn, void* user);

/* Why the context's last failed call failed, in English; "" when the last
 * call succeeded. Valid until the next call on the context. */
G00KIT_API const char* g00kit_last_error(const g00kit_ctx* ctx);

/* ---- The picture ------------------------------------------------------- */

/* type 0 full colour, 1 paletted, 2 composite; width and height of the
 * picture decode_image gives (for type 2 the stacked parts, not the canvas);
 * region_count and part_count are 0 except for type 2 (part_count counts the
 * part index's entries, empty ones included). */
struct g00kit_info {
    int type;
    uint32_t width, height;
    uint32_t region_count, part_count;
};
G00KIT_API int g00kit_get_info(g00kit_ctx* ctx, struct g00kit_info* info);

enum g00kit_format { G00KIT_FMT_RGBA8 = 1, G00KIT_FMT_BGRA8 = 2 }; /* 4 bytes a pixel, rows top-down */

/* BOTTOM_UP: rows bottom row first. ALPHA_RULE: a picture whose alpha is 0
 * everywhere comes out opaque, as the PNG writers make it (a BMP file keeps
 * alpha as decoded). Without it alpha is as decoded. Colour under alpha 0 is
 * always kept. */
enum g00kit_decode_flags { G00KIT_DECODE_BOTTOM_UP = 1, G00KIT_DECODE_ALPHA_RULE = 2 };

/* width * height * 4. */
G00KIT_API int g00kit_decoded_size(g00kit_ctx* ctx, int fmt, size_t* size);
/* The picture into `out`, which holds at least decoded_size bytes. */
G00KIT_API int g00kit_decode_image(g00kit_ctx* ctx, void* out, size_t out_size, int fmt, int flags);

/* ---- Composites (type 2) ----------------------------------------------- */

/* The canvas the regions' rectangles lie on (the common header's sizes). */
G00KIT_API int g00kit_get_canvas(g00kit_ctx* ctx, uint32_t* width, uint32_t* height);

/* Region `index`: its rectangle on the canvas (corners included), its
 * origin, and the part it shows: the index entry holding the part (an
 * entry that repeats an earlier one's part names that earlier one), or -1
 * when the region shows nothing. */
struct g00kit_region {
    int32_t x1, y1, x2, y2;
    int32_t origin_x, origin_y;
    int32_t part;
};
G00KIT_API int g00kit_get_region(g00kit_ctx* ctx, uint32_t index, struct g00kit_region* region);

/* Part index entry `index`: used is 0 for an empty entry (the rest then 0);
 * alias_of names the earlier entry whose part this one repeats, or -1;
 * width, height and block_count are those of the part shown. */
struct g00kit_part {
    int used;
    int32_t alias_of;
    uint32_t width, height;
    uint32_t block_count;
};
G00KIT_API int g00kit_get_part(g00kit_ctx* ctx, uint32_t index, struct g00kit_part* part);

/* Block `block` of the part entry `part` shows: its place in the part
 * (from the part's top-left) and its size. */
struct g00kit_block {
    uint32_t x, y, width, height;
};
G00KIT_API int g00kit_get_block(g00kit_ctx* ctx, uint32_t part, uint32_t block, struct g00kit_block* out);

/* One part as a picture of its own (a cut), as `convert --cuts` writes it:
 * part width * height pixels, transparent black where no block lies. */
G00KIT_API int g00kit_cut_size(g00kit_ctx* ctx, uint32_t part, int fmt, size_t* size);
G00KIT_API int g00kit_decode_cut(g00kit_ctx* ctx, uint32_t part, void* out, size_t out_size, int fmt, int flags);

/* The canvas with the cut of each region in `regions` (count entries, in
 * that order) drawn over it at the region's (x1, y1), as `convert --canvas`
 * draws it; regions NULL: every region in table order. A region past the
 * table is G00KIT_EINVAL. The size is the canvas's: width * height * 4. */
G00KIT_API int g00kit_canvas_size(g00kit_ctx* ctx, int fmt, size_t* size);
G00KIT_API int g00kit_decode_canvas(g00kit_ctx* ctx, const uint32_t* regions, size_t count, void* out, size_t out_size,
                                    int fmt, int flags);

/* ---- Writing ----------------------------------------------------------- */

/* A caller's picture: width * height pixels of 4 bytes in `fmt`, rows
 * top-down unless G00KIT_DECODE_BOTTOM_UP is in the flags, no gaps. The
 * bytes a writing call returns are the context's: valid until the next
 * writing call on it or g00kit_ctx_free. */

enum g00kit_png_profile { G00KIT_PNG_COMPAT = 0, G00KIT_PNG_FAST = 1, G00KIT_PNG_SMALL = 2 };

/* SOURCE_PALETTE, for g00kit_encode_png alone: the picture is the context's
 * source's, and a paletted source (type 1) lends its palette to the small
 * profile, whose indexed PNG then lists the source's colours first, in the
 * source's order, as `convert --png small` writes that source. A source of
 * another type has no palette: the flag changes nothing. Without a source
 * buffer it is G00KIT_EORDER. */
enum g00kit_png_flags { G00KIT_PNG_SOURCE_PALETTE = 4 };

/* The picture as a PNG file in memory, as `convert --png PROFILE` writes it
 * (the alpha rule applied, dated now or by SOURCE_DATE_EPOCH); flags:
 * BOTTOM_UP and SOURCE_PALETTE. */
G00KIT_API int g00kit_encode_png(g00kit_ctx* ctx, const void* pixels, uint32_t width, uint32_t height, int fmt,
                                 int flags, int profile, const void** png, size_t* png_size);

enum g00kit_source_type {
    G00KIT_TYPE_AUTO = -1,
    G00KIT_TYPE_FULL_COLOUR = 0,
    G00KIT_TYPE_PALETTED = 1,
    G00KIT_TYPE_COMPOSITE = 2
};
enum g00kit_parse { G00KIT_PARSE_OPTIMAL = 0, G00KIT_PARSE_FAST = 1 };

/* type: G00KIT_TYPE_AUTO picks the smallest type that holds the picture
 * exactly; lossy lets type 0 drop alpha. retile (`encode --retile`), in
 * update mode (encode_like, encode_cuts): every part of a composite is tiled
 * anew on its 8-pixel grid, covering exactly its pixels that are not
 * transparent black, in place of the original's blocks (a block an edit
 * emptied is dropped); a new source is always tiled so. A zeroed record plus
 * type AUTO is what `g00kit encode` does by default. */
struct g00kit_encode_options {
    int type;
    int parse;
    int lossy;
    int retile;
};

/* The picture as a new source, decoded again and compared before it is
 * handed back. G00KIT_EUNSUPPORTED when the type asked for cannot hold it. */
G00KIT_API int g00kit_encode(g00kit_ctx* ctx, const void* pixels, uint32_t width, uint32_t height, int fmt, int flags,
                             const struct g00kit_encode_options* options, const void** source, size_t* source_size);

/* Update mode (`encode --like`): a source like the context's buffer (same
 * type, canvas, regions, parts, blocks and every byte not read) with the
 * picture's pixels, which must have the size decode_image gives. The
 * options' type is not used. */
G00KIT_API int g00kit_encode_like(g00kit_ctx* ctx, const void* pixels, uint32_t width, uint32_t height, int fmt,
                                  int flags, const struct g00kit_encode_options* options, const void** source,
                                  size_t* source_size);

/* One image of a cut set: its name (UTF-8, as the sidecar names it) and the
 * bytes of its PNG or BMP file. */
struct g00kit_cut_image {
    const char* name;
    const void* data;
    size_t size;
};

/* The way back for a cut set: the composite source that `g00kit encode`
 * makes of a sidecar (the <name>.cuts.json text of `convert --cuts`, in
 * `sidecar`) and the cut images it names (`images`, count entries; the
 * sidecar's names must all be among them, G00KIT_EINVAL otherwise; others
 * are not read). A name the sidecar could not give as text (U+FFFD in it)
 * matches the one image whose name ends as it does from its last "_cut".
 * When the context has a source buffer, that is the original (`encode
 * --like`): a set that changes nothing gives the original's bytes back.
 * blocks_added, unless NULL, receives the blocks added for edited pixels past
 * the original's blocks. The options' type is AUTO or COMPOSITE. */
G00KIT_API int g00kit_encode_cuts(g00kit_ctx* ctx, const void* sidecar, size_t sidecar_size,
                                  const struct g00kit_cut_image* images, size_t count,
                                  const struct g00kit_encode_options* options, const void** source, size_t* source_size,
                                  size_t* blocks_added);

#ifdef __cplusplus
}
#endif

#endif /* G00KIT_H */
