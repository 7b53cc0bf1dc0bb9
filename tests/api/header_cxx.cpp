// The C interface's header as a C++ compiler sees it: the declarations
// keep C linkage, and the names do not clash with the standard library.
#include "api/tarnivo.h"

#include <type_traits>

static_assert(std::is_same<decltype(&tarnivo_map_compute),
                           int (*)(tarnivo_map*, int, tarnivo_progress_fn, void*)>::value,
              "tarnivo_map_compute keeps its C signature");
static_assert(TARNIVO_OK == 0 && TARNIVO_CANCELLED > 0 && TARNIVO_ERROR_ARGUMENT < 0,
              "success is 0, a cancel positive, errors negative");

extern "C" int tarnivo_header_cxx_uses() {
    tarnivo_progress_fn progress = nullptr;
    return progress == nullptr ? TARNIVO_OK : TARNIVO_ERROR_INTERNAL;
}
