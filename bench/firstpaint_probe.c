/* LD_PRELOAD probe, the same for every program measured: writes the monotonic time of
 * the first image put to the X server (the first painted window of a raster toolkit) and
 * the processor time the process had used by then (all its threads; less moved by a busy
 * machine than the clock), both in nanoseconds, to the file named by FIRSTPAINT_FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct { unsigned int sequence; } cookie_t;

static void record(void) {
    static int done;
    if (done)
        return;
    done = 1;
    const char *path = getenv("FIRSTPAINT_FILE");
    struct timespec now, used;
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    FILE *file = path ? fopen(path, "w") : NULL;
    if (file) {
        fprintf(file, "%lld %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                (long long)used.tv_sec * 1000000000LL + used.tv_nsec);
        fclose(file);
    }
}

/* xcb_shm_put_image and xcb_put_image, forwarded with all their arguments. */
cookie_t xcb_shm_put_image(void *c, uint32_t drawable, uint32_t gc, uint16_t total_width,
                           uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                           uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth,
                           uint8_t format, uint8_t send_event, uint32_t shmseg, uint32_t offset) {
    static cookie_t (*real)(void *, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                            uint32_t, uint32_t);
    if (!real)
        real = dlsym(RTLD_NEXT, "xcb_shm_put_image");
    record();
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
                dst_x, dst_y, depth, format, send_event, shmseg, offset);
}

cookie_t xcb_put_image(void *c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                       uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad,
                       uint8_t depth, uint32_t data_len, const uint8_t *data) {
    static cookie_t (*real)(void *, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t,
                            int16_t, uint8_t, uint8_t, uint32_t, const uint8_t *);
    if (!real)
        real = dlsym(RTLD_NEXT, "xcb_put_image");
    record();
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}
