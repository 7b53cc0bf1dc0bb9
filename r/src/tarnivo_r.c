/*
 * The glue between R and libtarnivo (tarnivo.h): handles as external
 * pointers freed by finalizers, settings as named character vectors, and
 * the computations run on a thread of their own so that R's main thread
 * can draw the progress bar and notice an interrupt (Ctrl-C), which asks
 * the library to stop after the cell in progress.
 */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Utils.h>

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <tarnivo.h>

/* ------------------------------------------------------------ helpers */

static SEXP data_tag(void) { return Rf_install("tarnivo_data"); }
/* The two tags tell data handles from map handles in handle_of; Rf_install returns the same symbol
   on every call, so the tags compare by pointer. */
static SEXP map_tag(void) { return Rf_install("tarnivo_map"); }

/* Runs when R collects the handle, or at R's exit, since it is registered with onexit TRUE.
   Clearing the address makes any later use fail in handle_of instead of reaching freed memory. */
static void data_finalizer(SEXP ptr) {
    tarnivo_data* data = (tarnivo_data*)R_ExternalPtrAddr(ptr);
    if (data != NULL) tarnivo_data_free(data);
    R_ClearExternalPtr(ptr);
}

static void map_finalizer(SEXP ptr) {
    tarnivo_map* map = (tarnivo_map*)R_ExternalPtrAddr(ptr);
    if (map != NULL) tarnivo_map_free(map);
    R_ClearExternalPtr(ptr);
}

static SEXP wrap_data(tarnivo_data* data) {
    /* Protected while the finalizer is registered, since registration can allocate; from here the
       R object owns the library object. */
    SEXP ptr = PROTECT(R_MakeExternalPtr(data, data_tag(), R_NilValue));
    R_RegisterCFinalizerEx(ptr, data_finalizer, TRUE);
    UNPROTECT(1);
    return ptr;
}

static SEXP wrap_map(tarnivo_map* map) {
    SEXP ptr = PROTECT(R_MakeExternalPtr(map, map_tag(), R_NilValue));
    R_RegisterCFinalizerEx(ptr, map_finalizer, TRUE);
    UNPROTECT(1);
    return ptr;
}

/* A NULL address is what an external pointer becomes after the workspace is saved and loaded
   again, and also after the finalizer has run. */
static void* handle_of(SEXP ptr, SEXP tag, const char* what) {
    if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != tag)
        Rf_error("not a tarnivo %s", what);
    void* address = R_ExternalPtrAddr(ptr);
    if (address == NULL)
        Rf_error("this tarnivo %s belongs to an earlier R session (saved and loaded again); "
                 "make it again", what);
    return address;
}

static tarnivo_data* data_of(SEXP ptr) { return (tarnivo_data*)handle_of(ptr, data_tag(), "data"); }
static tarnivo_map* map_of(SEXP ptr) { return (tarnivo_map*)handle_of(ptr, map_tag(), "map"); }

static const char* string_arg(SEXP x, const char* what) {
    if (TYPEOF(x) != STRSXP || XLENGTH(x) != 1 || STRING_ELT(x, 0) == NA_STRING)
        Rf_error("%s must be a single string", what);
    /* Rf_translateChar gives the text in the native encoding, valid until the .Call returns. */
    return Rf_translateChar(STRING_ELT(x, 0));
}

static int int_arg(SEXP x, const char* what) {
    if (XLENGTH(x) != 1) Rf_error("%s must be a single number", what);
    /* A double is coerced to int, and a value that cannot be coerced comes back as NA_INTEGER and
       is refused. */
    int value = Rf_asInteger(x);
    if (value == NA_INTEGER) Rf_error("%s must be a single whole number", what);
    return value;
}

/* A named character vector as the library's NULL-terminated list of
   name/value pairs; NULL for no options. Allocated with R_alloc: freed
   when the .Call returns. */
static const char* const* options_of(SEXP options) {
    if (Rf_isNull(options) || XLENGTH(options) == 0) return NULL;
    SEXP names = Rf_getAttrib(options, R_NamesSymbol);
    if (TYPEOF(options) != STRSXP || Rf_isNull(names)) Rf_error("options must be a named character vector");
    R_xlen_t n = XLENGTH(options);
    /* Two slots per option plus the terminator: c(a = "1", b = "2") becomes {"a", "1", "b", "2",
       NULL}. */
    const char** list = (const char**)R_alloc((size_t)(2 * n + 1), sizeof(char*));
    for (R_xlen_t i = 0; i < n; ++i) {
        if (STRING_ELT(options, i) == NA_STRING) Rf_error("option values must not be NA");
        list[2 * i] = Rf_translateChar(STRING_ELT(names, i));
        list[2 * i + 1] = Rf_translateChar(STRING_ELT(options, i));
    }
    list[2 * n] = NULL;
    return list;
}

/* Raises an R error with the library's message; the message is copied
   first, since the handle may be freed before the error is raised. */
static void fail_with(int status, const char* message, void (*release)(void*), void* handle) {
    char text[4096];
    /* The message is truncated to 4095 bytes; a NULL or empty message falls back to the library's
       text for the status. */
    snprintf(text, sizeof text, "%s", message != NULL && *message ? message : tarnivo_status_text(status));
    if (release != NULL) release(handle);
    /* Rf_error does not return, so the release above is the last chance to free the handle. */
    Rf_error("%s", text);
}

/* These adapt the typed free functions to the void* signature that fail_with takes. */
static void release_data(void* p) { tarnivo_data_free((tarnivo_data*)p); }
static void release_map(void* p) { tarnivo_map_free((tarnivo_map*)p); }
static void release_settings(void* p) { tarnivo_settings_free((tarnivo_settings*)p); }

static SEXP mkstring(const char* text) { return Rf_mkString(text != NULL ? text : ""); }

/* --------------------------------------------------------------- data */

SEXP tr_version(void) { return mkstring(tarnivo_version()); }

SEXP tr_valid(SEXP ptr) {
    /* TRUE for any external pointer with a live address; the tag is not checked here. */
    return Rf_ScalarLogical(TYPEOF(ptr) == EXTPTRSXP && R_ExternalPtrAddr(ptr) != NULL);
}

SEXP tr_data_arrays(SEXP ids, SEXP x, SEXP y, SEXP alleles, SEXP loci, SEXP options) {
    int nloci = int_arg(loci, "loci");
    R_xlen_t n = XLENGTH(x);
    if (TYPEOF(x) != REALSXP || TYPEOF(y) != REALSXP || XLENGTH(y) != n)
        Rf_error("x and y must be numeric vectors of the same length");
    /* The library takes the individual count as int. */
    if (n > 2147483647) Rf_error("too many individuals");
    /* The expected length is computed in R_xlen_t so that n * 2 * loci cannot overflow int. */
    if (TYPEOF(alleles) != INTSXP || nloci < 0 || XLENGTH(alleles) != n * 2 * (R_xlen_t)nloci)
        Rf_error("alleles must hold two integers per individual and locus");
    const char** idlist = NULL;
    if (!Rf_isNull(ids)) {
        if (TYPEOF(ids) != STRSXP || XLENGTH(ids) != n) Rf_error("ids must be one text per individual");
        /* At least one slot is allocated even when n is 0. */
        idlist = (const char**)R_alloc((size_t)(n > 0 ? n : 1), sizeof(char*));
        for (R_xlen_t i = 0; i < n; ++i)
            idlist[i] = STRING_ELT(ids, i) == NA_STRING ? "" : Rf_translateChar(STRING_ELT(ids, i));
    }
    const char* const* opts = options_of(options);
    /* Every argument check that can raise an R error runs before the library object exists, so
       such an error leaves nothing to free. */
    tarnivo_data* data = tarnivo_data_new();
    if (data == NULL) Rf_error("out of memory");
    int status = tarnivo_data_set_arrays(data, (int)n, nloci, idlist, REAL(x), REAL(y),
                                         INTEGER(alleles), opts);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_data_message(data), release_data, data);
    return wrap_data(data);
}

SEXP tr_data_read(SEXP path) {
    const char* file = string_arg(path, "file");
    tarnivo_data* data = tarnivo_data_new();
    if (data == NULL) Rf_error("out of memory");
    int status = tarnivo_data_read(data, file);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_data_message(data), release_data, data);
    return wrap_data(data);
}

SEXP tr_data_import(SEXP path, SEXP options) {
    const char* file = string_arg(path, "file");
    const char* const* opts = options_of(options);
    tarnivo_data* data = tarnivo_data_new();
    if (data == NULL) Rf_error("out of memory");
    int status = tarnivo_data_import(data, file, opts);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_data_message(data), release_data, data);
    return wrap_data(data);
}

/* Everything the R object keeps of the data. */
SEXP tr_data_info(SEXP ptr) {
    tarnivo_data* data = data_of(ptr);
    int n = tarnivo_data_individuals(data), loci = tarnivo_data_loci(data);
    /* A negative count signals the library's failure, with its message. */
    if (n < 0 || loci < 0) Rf_error("%s", tarnivo_data_message(data));
    const char* names[] = {"ids", "x", "y", "alleles", "loci", "factor", "crs", "path",
                           "fis", "observed", "expected", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SEXP ids = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        const char* id = tarnivo_data_id(data, i);
        SET_STRING_ELT(ids, i, Rf_mkChar(id != NULL ? id : ""));
    }
    SET_VECTOR_ELT(out, 0, ids);
    SEXP x = PROTECT(Rf_allocVector(REALSXP, n)), y = PROTECT(Rf_allocVector(REALSXP, n));
    /* Protected objects: out, ids, x, y and alleles, matching UNPROTECT(5) below. */
    SEXP alleles = PROTECT(Rf_allocVector(INTSXP, (R_xlen_t)n * 2 * loci));
    if (n > 0) {
        int status = tarnivo_data_coordinates(data, REAL(x), REAL(y));
        if (status == TARNIVO_OK) status = tarnivo_data_alleles(data, INTEGER(alleles));
        /* No release: the data belongs to the R object passed in. */
        if (status != TARNIVO_OK) fail_with(status, tarnivo_data_message(data), NULL, NULL);
    }
    SET_VECTOR_ELT(out, 1, x);
    SET_VECTOR_ELT(out, 2, y);
    SET_VECTOR_ELT(out, 3, alleles);
    SET_VECTOR_ELT(out, 4, Rf_ScalarInteger(loci));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(tarnivo_data_factor(data)));
    SET_VECTOR_ELT(out, 6, mkstring(tarnivo_data_crs(data)));
    SET_VECTOR_ELT(out, 7, mkstring(tarnivo_data_path(data)));
    double fis = NA_REAL, observed = NA_REAL, expected = NA_REAL;
    /* A failed deficit computation leaves all three values NA rather than raising an error. */
    if (n > 0 && tarnivo_data_deficit(data, &fis, &observed, &expected) != TARNIVO_OK)
        fis = observed = expected = NA_REAL;
    SET_VECTOR_ELT(out, 8, Rf_ScalarReal(fis));
    SET_VECTOR_ELT(out, 9, Rf_ScalarReal(observed));
    SET_VECTOR_ELT(out, 10, Rf_ScalarReal(expected));
    UNPROTECT(5);
    return out;
}

/* ----------------------------------------------------------- settings */

SEXP tr_settings_names(void) {
    int n = 0;
    while (tarnivo_settings_name(n) != NULL) ++n;
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) SET_STRING_ELT(out, i, Rf_mkChar(tarnivo_settings_name(i)));
    UNPROTECT(1);
    return out;
}

static SEXP settings_vector(const tarnivo_settings* settings) {
    int n = 0;
    while (tarnivo_settings_name(n) != NULL) ++n;
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        const char* name = tarnivo_settings_name(i);
        const char* value = tarnivo_settings_get(settings, name);
        SET_STRING_ELT(names, i, Rf_mkChar(name));
        /* A setting without a value becomes NA. */
        SET_STRING_ELT(out, i, value != NULL ? Rf_mkChar(value) : NA_STRING);
    }
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(2);
    return out;
}

/* The settings derived from the data, as a new project gets them. */
SEXP tr_settings_derived(SEXP data_ptr) {
    tarnivo_data* data = data_of(data_ptr);
    tarnivo_settings* settings = tarnivo_settings_new();
    if (settings == NULL) Rf_error("out of memory");
    int status = tarnivo_settings_derive(settings, data);
    if (status != TARNIVO_OK)
        fail_with(status, tarnivo_settings_message(settings), release_settings, settings);
    SEXP out = PROTECT(settings_vector(settings));
    /* The library settings are freed once their values are copied into the protected R vector. */
    tarnivo_settings_free(settings);
    UNPROTECT(1);
    return out;
}

/* --------------------------------------------------------------- maps */

/* Sets a map up: the program's defaults, those derived from the data,
   then each setting given (a named character vector) in its order. */
SEXP tr_map_setup(SEXP data_ptr, SEXP given) {
    tarnivo_data* data = data_of(data_ptr);
    SEXP names = Rf_getAttrib(given, R_NamesSymbol);
    /* A zero-length vector is accepted without names, and the loop below then does nothing. */
    if (XLENGTH(given) > 0 && (TYPEOF(given) != STRSXP || Rf_isNull(names)))
        Rf_error("settings must be a named character vector");
    tarnivo_settings* settings = tarnivo_settings_new();
    if (settings == NULL) Rf_error("out of memory");
    int status = tarnivo_settings_derive(settings, data);
    if (status != TARNIVO_OK)
        fail_with(status, tarnivo_settings_message(settings), release_settings, settings);
    for (R_xlen_t i = 0; i < XLENGTH(given); ++i) {
        const char* name = Rf_translateChar(STRING_ELT(names, i));
        /* An NA value is skipped, leaving the derived value in place; a name given twice takes its
           later value, since settings are applied in order. */
        if (STRING_ELT(given, i) == NA_STRING) continue;
        status = tarnivo_settings_set(settings, name, Rf_translateChar(STRING_ELT(given, i)));
        if (status != TARNIVO_OK)
            fail_with(status, tarnivo_settings_message(settings), release_settings, settings);
    }
    tarnivo_map* map = tarnivo_map_new();
    if (map == NULL) {
        /* The settings are freed by hand here, since Rf_error would skip any cleanup after it. */
        tarnivo_settings_free(settings);
        Rf_error("out of memory");
    }
    status = tarnivo_map_setup(map, data, settings);
    /* The settings are not needed once setup has run, so they are freed whatever its status. */
    tarnivo_settings_free(settings);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), release_map, map);
    return wrap_map(map);
}

SEXP tr_map_read_project(SEXP path) {
    const char* file = string_arg(path, "file");
    tarnivo_map* map = tarnivo_map_new();
    if (map == NULL) Rf_error("out of memory");
    int status = tarnivo_map_read_project(map, file);
    /* The map is released only on a failed read, since it is not yet wrapped. */
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), release_map, map);
    return wrap_map(map);
}

SEXP tr_map_write_project(SEXP map_ptr, SEXP path, SEXP genotypes) {
    tarnivo_map* map = map_of(map_ptr);
    const char* file = string_arg(path, "file");
    /* A NULL genotypes argument is passed to the library as NULL. */
    const char* geno = Rf_isNull(genotypes) ? NULL : string_arg(genotypes, "genotypes");
    int status = tarnivo_map_write_project(map, file, geno);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), NULL, NULL);
    return R_NilValue;
}

SEXP tr_map_data(SEXP map_ptr) {
    tarnivo_map* map = map_of(map_ptr);
    tarnivo_data* data = tarnivo_data_new();
    if (data == NULL) Rf_error("out of memory");
    int status = tarnivo_map_data(map, data);
    if (status != TARNIVO_OK) {
        /* The new data is freed before the error, as no R object owns it yet. */
        tarnivo_data_free(data);
        fail_with(status, tarnivo_map_message(map), NULL, NULL);
    }
    return wrap_data(data);
}

static SEXP grid_or_null(tarnivo_map* map, int which, int cells) {
    SEXP values = PROTECT(Rf_allocVector(REALSXP, cells));
    /* The library fills cells values, lines * columns of them. */
    int status = tarnivo_map_grid(map, which, REAL(values));
    UNPROTECT(1);
    /* A state error means the map does not hold this grid in its present state; the element
       becomes NULL. */
    if (status == TARNIVO_ERROR_STATE) return R_NilValue;
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), NULL, NULL);
    return values;
}

/* Everything a SpatRaster and its metadata are made from. */
SEXP tr_map_info(SEXP map_ptr) {
    tarnivo_map* map = map_of(map_ptr);
    int lines = 0, columns = 0;
    int status = tarnivo_map_size(map, &lines, &columns);
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), NULL, NULL);
    const char* names[] = {"lines", "columns", "x", "y", "bandwidth", "systemic", "p_value",
                           "significant", "nothing", "seed", "settings", "crs", "complete",
                           "cells_done", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(lines));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(columns));
    /* x holds one position per column and y one per line; protected objects are out, x and y. */
    SEXP x = PROTECT(Rf_allocVector(REALSXP, columns)), y = PROTECT(Rf_allocVector(REALSXP, lines));
    status = tarnivo_map_positions(map, REAL(x), REAL(y));
    if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), NULL, NULL);
    SET_VECTOR_ELT(out, 2, x);
    SET_VECTOR_ELT(out, 3, y);
    int cells = lines * columns;
    SET_VECTOR_ELT(out, 4, grid_or_null(map, TARNIVO_BANDWIDTH, cells));
    SET_VECTOR_ELT(out, 5, grid_or_null(map, TARNIVO_SYSTEMIC, cells));
    SET_VECTOR_ELT(out, 6, grid_or_null(map, TARNIVO_CELL_P_VALUE, cells));
    SET_VECTOR_ELT(out, 7, grid_or_null(map, TARNIVO_SIGNIFICANT, cells));
    SET_VECTOR_ELT(out, 8, Rf_ScalarReal(tarnivo_map_nothing_significant(map)));
    SET_VECTOR_ELT(out, 9, Rf_ScalarReal((double)tarnivo_map_seed(map)));
    tarnivo_settings* settings = tarnivo_settings_new();
    if (settings == NULL) Rf_error("out of memory");
    status = tarnivo_map_settings(map, settings);
    if (status != TARNIVO_OK) {
        /* Freed by hand because fail_with gets no release here. */
        tarnivo_settings_free(settings);
        fail_with(status, tarnivo_map_message(map), NULL, NULL);
    }
    SET_VECTOR_ELT(out, 10, settings_vector(settings));
    tarnivo_settings_free(settings);
    const char* crs = tarnivo_map_crs(map);
    SET_VECTOR_ELT(out, 11, mkstring(crs));
    /* TRUE only when the library returns exactly 1. */
    SET_VECTOR_ELT(out, 12, Rf_ScalarLogical(tarnivo_map_complete(map) == 1));
    /* Counts go to R as doubles, since R's integers are 32-bit. */
    SET_VECTOR_ELT(out, 13, Rf_ScalarReal((double)tarnivo_map_cells_done(map)));
    UNPROTECT(3);
    return out;
}

SEXP tr_map_null_values(SEXP map_ptr) {
    tarnivo_map* map = map_of(map_ptr);
    const char* names[] = {"maps", "cells", "median", "hits-cells", "hits-median", "p-cells",
                           "p-median", ""};
    SEXP out = PROTECT(Rf_mkNamed(REALSXP, names));
    /* The names double as the keys asked of the library, and the loop stops at the "" sentinel. */
    for (int i = 0; *names[i]; ++i) {
        double value = NA_REAL;
        int status = tarnivo_map_null_value(map, names[i], &value);
        /* A state error for any key makes the whole result NULL. */
        if (status == TARNIVO_ERROR_STATE) {
            UNPROTECT(1);
            return R_NilValue;
        }
        if (status != TARNIVO_OK) fail_with(status, tarnivo_map_message(map), NULL, NULL);
        REAL(out)[i] = value;
    }
    UNPROTECT(1);
    return out;
}

/* ------------------------------------------ computations on a thread */

typedef struct {
    /* map, threads, null_maps and options are set before the worker starts and only read
       afterwards; done, total, finished and status are shared and read or written under lock. */
    tarnivo_map* map;
    int threads;
    int null_maps; /* 0: the maps; above 0: the map-wide check with this many null maps */
    const char* const* options;
    pthread_mutex_t lock;
    pthread_cond_t cond;
    long long done, total;
    int finished;
    int status;
} run_state;

/* Runs on the worker thread and only stores the counts under the lock, since R's API must not be
   called from that thread. */
static int on_progress(void* user, long long done, long long total) {
    run_state* run = (run_state*)user;
    pthread_mutex_lock(&run->lock);
    run->done = done;
    run->total = total;
    pthread_mutex_unlock(&run->lock);
    return 0;
}

static int run_now(run_state* run) {
    if (run->null_maps > 0)
        return tarnivo_map_null(run->map, run->null_maps, run->options, run->threads, on_progress, run);
    return tarnivo_map_compute(run->map, run->threads, on_progress, run);
}

static void* run_thread(void* arg) {
    run_state* run = (run_state*)arg;
    /* The computation runs outside the lock, so the main thread can read progress meanwhile. */
    int status = run_now(run);
    pthread_mutex_lock(&run->lock);
    run->status = status;
    run->finished = 1;
    /* Setting finished under the lock and signalling wakes the main thread's timed wait at once. */
    pthread_cond_signal(&run->cond);
    pthread_mutex_unlock(&run->lock);
    return NULL;
}

static void check_interrupt(void* unused) {
    (void)unused;
    /* On a pending interrupt, R_CheckUserInterrupt jumps out instead of returning. */
    R_CheckUserInterrupt();
}

/* TRUE when the user asked R to stop (Ctrl-C); the request is taken here,
   the R code raises it again once the computation has stopped. */
static int interrupt_asked(void) { return !R_ToplevelExec(check_interrupt, NULL); }

static void draw_bar(long long done, long long total, int null_check) {
    /* 25 of 100 cells fill 10 of the 40 places and print " 25.0%"; the leading "\r" makes each
       call overwrite the previous bar on stderr. */
    const int width = 40;
    double part = total > 0 ? (double)done / (double)total : 0.0;
    if (part > 1.0) part = 1.0;
    char bar[64];
    int filled = (int)(part * width);
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[width] = '\0';
    REprintf("\r[%s] %5.1f%%  %lld of %lld cells%s", bar, 100.0 * part, done, total,
             null_check ? " of the null maps" : "");
}

/* Runs the computation (null_maps 0) or the map-wide check. Returns 0
   when it finished, 1 when R's interrupt stopped it (it can be run again
   from there). Any other outcome is an R error with the library's
   message. */
static SEXP run(SEXP map_ptr, int null_maps, SEXP options, SEXP threads, SEXP progress) {
    run_state state;
    /* Zeroing starts done, total, finished and status at 0. */
    memset(&state, 0, sizeof state);
    state.map = map_of(map_ptr);
    /* int_arg and options_of can raise R errors, so they run before the mutex and condition are
       initialised. */
    state.threads = int_arg(threads, "threads");
    state.null_maps = null_maps;
    state.options = options_of(options);
    int show = Rf_asLogical(progress) == TRUE;
    pthread_mutex_init(&state.lock, NULL);
    pthread_cond_init(&state.cond, NULL);

    pthread_t thread;
    int interrupted = 0, drawn = 0;
    if (pthread_create(&thread, NULL, run_thread, &state) != 0) {
        /* No thread to be had: compute here, without interrupts. */
        state.status = run_now(&state);
    } else {
        long long last = -1;
        pthread_mutex_lock(&state.lock);
        while (!state.finished) {
            struct timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            /* The wait is bounded by a 100 ms absolute deadline; 950000000 ns plus 100000000
               carries into one more second and 50000000 ns. */
            until.tv_nsec += 100 * 1000 * 1000;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            pthread_cond_timedwait(&state.cond, &state.lock, &until);
            if (state.finished) break;
            /* The counts are copied under the lock, which is then released while R is called, so
               the worker's progress callback is not held up. */
            long long done = state.done, total = state.total;
            pthread_mutex_unlock(&state.lock);
            /* The cancel is asked only once; the library stops after the cell in progress, and the
               loop keeps waiting for the worker to finish. */
            if (!interrupted && interrupt_asked()) {
                interrupted = 1;
                tarnivo_map_cancel(state.map);
            }
            /* The bar is redrawn only when the count of done cells has changed. */
            if (show && total > 0 && done != last) {
                draw_bar(done, total, null_maps > 0);
                drawn = 1;
                last = done;
            }
            pthread_mutex_lock(&state.lock);
        }
        pthread_mutex_unlock(&state.lock);
        /* Joined before the mutex and condition are destroyed, since the worker uses them until it
           exits. */
        pthread_join(thread, NULL);
        if (show && drawn) {
            /* A final draw with the last counts, then a line end so later output starts on a new
               line. */
            draw_bar(state.done, state.total, null_maps > 0);
            REprintf("\n");
        }
    }
    pthread_cond_destroy(&state.cond);
    pthread_mutex_destroy(&state.lock);

    /* A run that finished although an interrupt was asked returns 2. */
    if (state.status == TARNIVO_OK) return Rf_ScalarInteger(interrupted ? 2 : 0);
    if (state.status == TARNIVO_CANCELLED) return Rf_ScalarInteger(1);
    fail_with(state.status, tarnivo_map_message(state.map), NULL, NULL);
    return R_NilValue;
}

SEXP tr_map_compute(SEXP map_ptr, SEXP threads, SEXP progress) {
    /* null_maps 0 selects the map computation, which takes no options. */
    return run(map_ptr, 0, R_NilValue, threads, progress);
}

SEXP tr_map_null(SEXP map_ptr, SEXP maps, SEXP options, SEXP threads, SEXP progress) {
    int k = int_arg(maps, "maps");
    /* At least 1, since 0 would select the map computation in run. */
    if (k < 1) Rf_error("maps must be at least 1");
    return run(map_ptr, k, options, threads, progress);
}

/* ------------------------------------------------------- registration */

static const R_CallMethodDef calls[] = {
    {"tr_version", (DL_FUNC)&tr_version, 0},
    {"tr_valid", (DL_FUNC)&tr_valid, 1},
    {"tr_data_arrays", (DL_FUNC)&tr_data_arrays, 6},
    {"tr_data_read", (DL_FUNC)&tr_data_read, 1},
    {"tr_data_import", (DL_FUNC)&tr_data_import, 2},
    {"tr_data_info", (DL_FUNC)&tr_data_info, 1},
    {"tr_settings_names", (DL_FUNC)&tr_settings_names, 0},
    {"tr_settings_derived", (DL_FUNC)&tr_settings_derived, 1},
    {"tr_map_setup", (DL_FUNC)&tr_map_setup, 2},
    {"tr_map_read_project", (DL_FUNC)&tr_map_read_project, 1},
    {"tr_map_write_project", (DL_FUNC)&tr_map_write_project, 3},
    {"tr_map_data", (DL_FUNC)&tr_map_data, 1},
    {"tr_map_info", (DL_FUNC)&tr_map_info, 1},
    {"tr_map_null_values", (DL_FUNC)&tr_map_null_values, 1},
    {"tr_map_compute", (DL_FUNC)&tr_map_compute, 3},
    {"tr_map_null", (DL_FUNC)&tr_map_null, 5},
    {NULL, NULL, 0}};

void R_init_tarnivo(DllInfo* dll) {
    /* Each entry's count must match the function's number of arguments, and the NULL entry ends
       the table. */
    R_registerRoutines(dll, NULL, calls, NULL, NULL);
    /* Only the registered routines can be found, and R code must name them by their registered
       symbols rather than by strings. */
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
