/* SPDX-License-Identifier: MIT */
/*
 * libkelmora-convert: pictures (JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF, HEIF/HEIC, AVIF,
 * JPEG XL, PPM, PGM, PBM, Targa, ICO, CUR) to JPEG, as kelmora-convert converts them, for
 * programs that convert many files: batch systems and the Python module. C linkage; no Qt and no
 * C++ types across the boundary.
 *
 * Every function may be called from several threads at once, each on its own files and
 * buffers. The library cannot confine the process that calls it, so a flaw in a decoder reaches
 * whatever that process can. kelmora-convert confines itself once its files are open (Landlock
 * and a system-call filter): a service that converts untrusted pictures runs it instead.
 */
#ifndef KELMORA_CONVERT_H
#define KELMORA_CONVERT_H

#include <stddef.h>

/* The version of the API this header declares; kelmora_convert_version() gives the library's. */
#define KELMORA_CONVERT_VERSION_MAJOR 1
#define KELMORA_CONVERT_VERSION_MINOR 1
#define KELMORA_CONVERT_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes, the same as ConvertImageFile's. */
#define KELMORA_CONVERTED 1
#define KELMORA_SOURCE_MISSING (-1)
#define KELMORA_SOURCE_UNREADABLE (-3)
#define KELMORA_TARGET_NOT_WRITTEN (-4)
#define KELMORA_INVALID_ARGUMENTS (-7)
/* Added in 1.1: the target was written, but the source is damaged (a JPEG cut short or with
 * corrupt data, a TIFF strip that libtiff repaired): the picture is what the reader could decode,
 * and the reason is the reader's first warning. A sound source never gives it. */
#define KELMORA_CONVERTED_DAMAGED 2

/* kelmora_result.detail (1.1): what kind of answer the code is, so that callers need not compare
 * reasons. */
#define KELMORA_DETAIL_NONE 0
#define KELMORA_DETAIL_UNKNOWN_FORMAT 1   /* bytes no reader knows */
#define KELMORA_DETAIL_UNSUPPORTED_KIND 2 /* a known format, of a kind not read */
#define KELMORA_DETAIL_OVER_CAPS 3        /* larger than the readers or a JPEG allow */
#define KELMORA_DETAIL_DAMAGED 4          /* damaged: converted, or refused with strict */
#define KELMORA_DETAIL_SOURCE_CHANGED 5   /* the source changed while it was read */

/* kelmora_options.on_message's kinds. */
#define KELMORA_MESSAGE_DAMAGE 1 /* a reader's warning about damaged data, each one */
#define KELMORA_MESSAGE_NOTE 2   /* something of the source left out, such as its EXIF block */

/* Fields are only ever appended; the library reads those the caller's size holds and takes the
 * defaults for the rest. */
typedef struct kelmora_options {
    /* sizeof(kelmora_options) as the caller was built: kelmora_options_init sets it. */
    size_t size;
    int quality;     /* 1 to 100 (default 75) */
    int grayscale;   /* 1: a one-component JPEG; default 0 */
    int optimize;    /* optimized Huffman tables; default 1 */
    int smoothing;   /* input smoothing, 0 to 100 (default 0) */
    int progressive; /* default 0 */
    /* The luma's sampling factors, sample_h by sample_v: 2x2 (4:2:0, the default), 2x1 (4:2:2)
     * or 1x1 (4:4:4). */
    int sample_h;
    int sample_v;
    int keep_metadata;  /* the source's ICC profile and EXIF block, where they fit; default 1 */
    int has_background; /* 1: transparent pixels are laid over background_rgb */
    unsigned background_rgb; /* 0xRRGGBB */
    int max_width;           /* both above 0: scale down to fit inside (a thumbnail); default 0 */
    int max_height;
    int no_clobber; /* kelmora_convert_file: refuse a target that exists; default 0 */
    /* 1.1, from past 1.0's whole struct (its padding included) on. Called, on the converting
     * thread, with every warning of the reader and every note; the text lasts only for the call.
     * NULL: none. */
    void (*on_message)(int kind, const char* text, void* context);
    void* message_context;
    int strict; /* 1: a damaged source is refused (KELMORA_SOURCE_UNREADABLE, nothing written) */
    /* The threads one conversion may keep busy, decoding and encoding together, 0 to 1024
     * (default 0), 0 being every processor this process may use. A program that converts
     * several files at once gives each its share. */
    int threads;
} kelmora_options;

typedef struct kelmora_result {
    int code; /* KELMORA_CONVERTED, KELMORA_CONVERTED_DAMAGED or one of the failures above */
    /* Why, or "" when converted: the reader's own reason for a source it refused, the step for a
     * target. A text that lasts as long as the library is loaded. */
    const char* reason;
    int error;            /* errno of the step that failed, where the system gave one; else 0 */
    int unsupported_kind; /* the source is of a known format, of a kind not read: reason names it */
    int source_changed;   /* the source changed while it was read */
    int detail;           /* 1.1: KELMORA_DETAIL_*; it fills what was padding, the size is kept */
} kelmora_result;

/* A JPEG in memory, allocated by the library: give it back with kelmora_buffer_free. */
typedef struct kelmora_buffer {
    unsigned char* data;
    size_t size;
} kelmora_buffer;

/* The defaults of kelmora-convert (those of Kelmora's own save, with the metadata kept) for a
 * struct of `size` bytes: the caller's sizeof(kelmora_options), which kelmora_options_init
 * passes, so that a program built against an older header keeps its smaller struct. */
void kelmora_options_init_size(kelmora_options* options, size_t size);

#ifndef KELMORA_CONVERT_NO_INLINE_INIT
static inline void kelmora_options_init(kelmora_options* options) {
    kelmora_options_init_size(options, sizeof(kelmora_options));
}
#else
void kelmora_options_init(kelmora_options* options);
#endif

/* SOURCE into TARGET, replacing TARGET only once the JPEG is complete; a failure leaves an
 * existing TARGET as it was. Options may be NULL for the defaults. */
kelmora_result kelmora_convert_file(const char* source_path, const char* target_path,
                                    const kelmora_options* options);

/* The same from an open regular file (read from its start; the descriptor stays the caller's)
 * into TARGET, or where target_path is NULL, written as it is encoded to target_fd. */
kelmora_result kelmora_convert_descriptor(int source_fd, const char* target_path, int target_fd,
                                          const kelmora_options* options);

/* A picture's bytes into a JPEG in memory, with no file on the way. On success *out holds the
 * JPEG; on failure it is empty. */
kelmora_result kelmora_convert_memory(const void* data, size_t size, const kelmora_options* options,
                                      kelmora_buffer* out);

void kelmora_buffer_free(kelmora_buffer* buffer);

/* The processors this process may keep busy: its affinity, within a cgroup v2 CPU quota. */
int kelmora_available_cores(void);

/* Loads what conversions otherwise load at their first file of a kind (libtiff, libheif and its
 * codecs) and reads the processor count the encoder keeps, so that a process that confines itself
 * afterwards (no file opened, as kelmora-convert does) still converts every kind. */
void kelmora_preload(void);

/* As kelmora_preload, but only what converting a file that starts with these bytes needs (its
 * first 12 bytes are enough): a process that confines itself after opening its sources loads no
 * codec that none of them uses. */
void kelmora_preload_for(const void* start, size_t size);

/* The library's version, such as "1.1.0.0": the API's major, minor and patch, then a build. */
const char* kelmora_convert_version(void);

#ifdef __cplusplus
}
#endif

#endif
