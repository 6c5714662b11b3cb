/*
 * libft3share: the published FT3 frame, exchange, data-helper and event
 * functions of silotherm, with C linkage.
 *
 * Conventions
 * - Every function that can fail returns an int status: FT3_OK (0) or one of
 *   the FT3_E* codes below. ft3_last_error() then gives the calling thread's
 *   message (UTF-8, carriage returns kept), valid until its next call into the
 *   library.
 * - A function that returns a value and can fail gives the value through one
 *   extra last pointer argument. CalcLenPackageFT3, TestNew, LongEventLen and
 *   ShortEventLen return their value directly.
 * - Byte buffers are opaque handles (ft3_buffer_*). Text outputs are a char
 *   buffer and its capacity; FT3_ETEXT when the text (with its terminating
 *   NUL) does not fit, the buffer then holds as much as fits.
 * - No C++ exception crosses this boundary.
 */
#ifndef SILOTHERM_FT3SHARE_H
#define SILOTHERM_FT3SHARE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FT3_OK = 0,
    FT3_ESHARE = 1,   /* EShareFT3Exception: frame out of bounds, unsupported data */
    FT3_ENOREPLY = 2, /* ENoReply: no reply, no start octets, length mismatch */
    FT3_ECRC = 3,     /* EErrCRC: block CRC mismatch */
    FT3_EDEVSTATE = 4,/* EDevState: the controller reports an error */
    FT3_EPORT = 5,    /* EPortException: the serial port failed */
    FT3_EOTHER = 6,   /* any other failure */
    FT3_EARG = 7,     /* bad argument or handle */
    FT3_ETEXT = 8     /* text buffer too small */
};

/* The calling thread's message of its last failed call ("" after success). */
const char* ft3_last_error(void);

/* Byte buffers. */
typedef struct ft3_buffer ft3_buffer;
ft3_buffer* ft3_buffer_new(void);
void ft3_buffer_free(ft3_buffer* buffer);
/* Replaces the content by size octets from data (data may be NULL when size is 0). */
int ft3_buffer_assign(ft3_buffer* buffer, const uint8_t* data, size_t size);
size_t ft3_buffer_size(const ft3_buffer* buffer);
/* The content; valid until the buffer is next changed. NULL for an empty buffer. */
const uint8_t* ft3_buffer_data(const ft3_buffer* buffer);

#include "ft3share_frames.h"
#include "ft3share_exchange.h"
#include "ft3share_control.h"
#include "ft3share_events.h"

#ifdef __cplusplus
}
#endif

#endif
