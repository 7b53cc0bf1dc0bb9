/* The C interface's header as a strict C99 compiler sees it: compiled
   with -std=c99 -pedantic-errors -Werror, nothing else to do. */
#include "api/tarnivo.h"

/* Every type and constant of the header used once. */
int tarnivo_header_c99_uses(void);
int tarnivo_header_c99_uses(void) {
    tarnivo_data* data = 0;
    tarnivo_settings* settings = 0;
    tarnivo_map* map = 0;
    tarnivo_progress_fn progress = 0;
    enum tarnivo_status status = TARNIVO_OK;
    enum tarnivo_grid grid = TARNIVO_BANDWIDTH;
    (void)data;
    (void)settings;
    (void)map;
    (void)progress;
    return (int)status + (int)grid + TARNIVO_CANCELLED + TARNIVO_ERROR_INTERNAL +
           TARNIVO_SIGNIFICANT;
}
