/*
 * tarnivo.h: the C interface of libtarnivo.
 *
 * Tarnivo maps where allele frequencies change across a sampled area: for
 * every cell of a grid spanning the sampled locations, the bandwidth map
 * holds the smallest bandwidth of a Gaussian kernel at which a local
 * gradient statistic of the allele frequencies is significant under a
 * resampling test, and the systemic map the statistic where that search
 * ended. This interface gives other languages (R, Python, Julia, C) the
 * program's own computation, with the same results bit for bit as the
 * desktop application and tarnivo-cli for the same data, settings and
 * seed.
 *
 * Three kinds of opaque handles, each created and freed in pairs:
 *
 *   tarnivo_data      the individuals: identifiers, locations (whole
 *                     numbers, as a genotype file holds them) and two
 *                     alleles per locus; from arrays, a genotype file or
 *                     any file the import reads (GENEPOP, STRUCTURE,
 *                     CSV/TSV tables, VCF/BCF)
 *   tarnivo_settings  the settings of a map, as texts, as the project file
 *                     keeps them; the program's defaults, those derived
 *                     from the data included
 *   tarnivo_map       one computation of the two maps: set up from data
 *                     and settings or read from a project file (".tnv"),
 *                     computed with a progress callback and a cancel flag,
 *                     its grids read out, written as a project, exported
 *                     as figures, rasters and tables, checked against
 *                     null maps
 *
 * Conventions:
 *   - Every function that can fail returns a status (enum tarnivo_status):
 *     TARNIVO_OK, TARNIVO_CANCELLED, or a negative error code. The message
 *     of the last failure is kept by the handle (tarnivo_data_message,
 *     tarnivo_settings_message, tarnivo_map_message) until its next call
 *     that can fail; it is a sentence a user can read, the program's own
 *     words (a genotype file's fault names the line, an import's fault the
 *     file, line and column).
 *   - A NULL handle gives TARNIVO_ERROR_ARGUMENT (getters return the
 *     documented "nothing" value) and never crashes; the messages of a
 *     NULL handle are a fixed text.
 *   - Strings are NUL-terminated, in the system's 8-bit encoding, as the
 *     program's files are. A string returned by a getter belongs to the
 *     handle and stays valid until the handle's next call or its free.
 *   - Nothing crosses this interface but C types: no C++ exceptions, no
 *     allocation the caller must free with anything but the free function
 *     of its handle.
 *   - Options of an import or an export are given as a NULL-terminated
 *     list of name/value pairs, the names of tarnivo-cli's options without
 *     their dashes: {"format", "vcf", "coordinates", "places.csv", NULL}.
 *     A flag takes the value "1" (or "0" to leave it off). NULL stands for
 *     no options. An unknown name is an error.
 *   - The library prints nothing: everything it has to say goes through
 *     the statuses, the messages and the progress callback.
 *   - A handle is used by one thread at a time; different handles may be
 *     used on different threads at once. tarnivo_map_cancel is the
 *     exception: any thread (or a signal handler) may call it.
 *
 * Link with the flags of `pkg-config --cflags --libs tarnivo`. This header
 * compiles as C99 and as C++.
 */
#ifndef TARNIVO_H
#define TARNIVO_H

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ statuses */

enum tarnivo_status {
    TARNIVO_OK = 0,
    /* The computation stopped on request (tarnivo_map_cancel, or the
       progress callback returned non-zero) after the cell in progress;
       computing again goes on from there with the very results an
       uninterrupted run gives. */
    TARNIVO_CANCELLED = 1,
    /* A NULL handle or pointer, an unknown name, a size or index out of
       range, an option value of the wrong form. */
    TARNIVO_ERROR_ARGUMENT = -1,
    /* Data or settings the computation cannot work with, or a file whose
       content is at fault (a genotype file that fails the check, a
       malformed import, a damaged project). */
    TARNIVO_ERROR_DATA = -2,
    /* A file that cannot be opened, read or written (the system's reason
       is in the message). Nothing is left half-written. */
    TARNIVO_ERROR_FILE = -3,
    /* Not in this state: grids asked of a map set up but not computed,
       a map-wide check of a map not complete, a call from inside the
       progress callback of the same map. */
    TARNIVO_ERROR_STATE = -4,
    /* Not enough memory for this data and these settings. */
    TARNIVO_ERROR_MEMORY = -5,
    /* The import and export module (the part of the library that reads
       other formats and writes figures and rasters) cannot be loaded;
       the message names the file and the reason. */
    TARNIVO_ERROR_MODULE = -6,
    /* A fault of the library itself; the message says what. */
    TARNIVO_ERROR_INTERNAL = -7
};

/* The status as a short English text ("ok", "cancelled", "bad argument",
   ...); "unknown status" for any other number. */
const char* tarnivo_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH" (the program's version). */
const char* tarnivo_version(void);

/* --------------------------------------------------------------- data */

typedef struct tarnivo_data tarnivo_data;

/* An empty data handle (no individuals); NULL only when out of memory. */
tarnivo_data* tarnivo_data_new(void);
/* Frees the handle; NULL is allowed. */
void tarnivo_data_free(tarnivo_data* data);
/* The message of the handle's last failure; "" after a success. */
const char* tarnivo_data_message(const tarnivo_data* data);

/* Sets the data from arrays, replacing what the handle held (on failure
   it is left as it was):
     individuals, loci  at least 1 each
     ids      individuals identifiers (texts without TAB, CR or LF; spaces
              become '_'; empty or repeated ones are refused), or NULL for
              "1", "2", ...
     x, y     individuals coordinates each, finite
     alleles  individuals x 2 x loci allele numbers, individual after
              individual, the two alleles of locus 1, then of locus 2, ...
              (the order of a genotype file's line); -1 a missing allele.
              Alleles are told apart by their number, any numbering works.
   Coordinates are made whole numbers as the import makes them: whole
   numbers are taken as they are; otherwise all are multiplied by the
   smallest power of ten (at most 1000000) that makes them whole
   (tarnivo_data_factor gives it, and the grids' positions stay in the
   whole units). Options: "crs" (EPSG:CODE of the coordinates; longitudes
   and latitudes, EPSG:4326, are projected to metres in the UTM zone of
   the data's centre) and "to-crs" (EPSG:CODE or "utm"), as the import
   takes them. */
int tarnivo_data_set_arrays(tarnivo_data* data, int individuals, int loci,
                            const char* const* ids, const double* x, const double* y,
                            const int* alleles, const char* const* options);

/* Reads a genotype file (one TAB-separated line per individual: the
   identifier, X, Y, two alleles per locus), checked first exactly as the
   application and `tarnivo-cli check` check it (TARNIVO_ERROR_DATA with
   the check's message naming the line, TARNIVO_ERROR_FILE when it cannot
   be opened). The data remember the file (tarnivo_data_path). */
int tarnivo_data_read(tarnivo_data* data, const char* path);

/* Reads genotypes in another format, as `tarnivo-cli import` reads them,
   without writing anything. Options: "format" (genepop, structure, table,
   vcf; guessed from the name and the content otherwise), "coordinates"
   (a CSV/TSV table of id and x, y or lon, lat), "crs", "to-crs",
   "structure-one-row", "structure-locus-names",
   "structure-extra-columns". TARNIVO_ERROR_DATA with the import's message
   (file, line, column) when the input is malformed. */
int tarnivo_data_import(tarnivo_data* data, const char* path, const char* const* options);

/* Writes the data as a genotype file (TAB-separated, LF line ends) through
   a temporary file renamed into place, and, when the coordinate system is
   known, its WKT beside it (the name with ".prj"). An existing file is
   replaced only when `replace` is not 0. The data then remember the file. */
int tarnivo_data_write(tarnivo_data* data, const char* path, int replace);

/* The number of individuals and of loci; 0 for empty data, -1 for NULL. */
int tarnivo_data_individuals(const tarnivo_data* data);
int tarnivo_data_loci(const tarnivo_data* data);
/* The identifier of individual i (0 .. individuals - 1), NULL out of range. */
const char* tarnivo_data_id(const tarnivo_data* data, int i);
/* Copies the coordinates the computation uses (whole numbers: scaled or
   projected as the import made them) into x and y (individuals each). */
int tarnivo_data_coordinates(const tarnivo_data* data, double* x, double* y);
/* The power of ten the coordinates given were multiplied by to make them
   whole (1 when they were whole or were projected); 0 for NULL. */
double tarnivo_data_factor(const tarnivo_data* data);
/* Copies the alleles (individuals x 2 x loci, the layout of
   tarnivo_data_set_arrays, -1 missing). */
int tarnivo_data_alleles(const tarnivo_data* data, int* alleles);
/* The coordinate reference system of the coordinates as WKT, "" when
   unknown (the import's projection, or the ".prj" beside a genotype file
   read or written); NULL for NULL. */
const char* tarnivo_data_crs(const tarnivo_data* data);
/* The genotype file the data were read from or last written to (an
   absolute path), "" when none; NULL for NULL. */
const char* tarnivo_data_path(const tarnivo_data* data);
/* The heterozygote deficit F_IS over all loci, with the mean observed and
   expected heterozygosities (any pointer may be NULL); TARNIVO_ERROR_DATA
   when it is not defined (no locus with an individual with both alleles
   and more than one allele among them). */
int tarnivo_data_deficit(const tarnivo_data* data, double* fis, double* observed,
                         double* expected);

/* ----------------------------------------------------------- settings */

typedef struct tarnivo_settings tarnivo_settings;

/* The settings of a new project before any data: name "my_project", 200
   permutations, confidence level 5, 100 lines and 100 columns, maximum
   bandwidth 573, seed 0 (from the clock), delta 15000, plane coordinates,
   the computation options of a new project. NULL only when out of memory. */
tarnivo_settings* tarnivo_settings_new(void);
void tarnivo_settings_free(tarnivo_settings* settings);
const char* tarnivo_settings_message(const tarnivo_settings* settings);

/* The settings derived from the data's locations, as a new project gets
   them when its genotype file is chosen (`tarnivo-cli new`): maximum
   bandwidth, precision, delta and random seed; set the others afterwards
   to keep them. TARNIVO_ERROR_DATA (those four left as they were) when all
   locations are equal. */
int tarnivo_settings_derive(tarnivo_settings* settings, const tarnivo_data* data);

/* Sets one setting from its text, checked as `tarnivo-cli new` checks its
   options. The names, in order:
     "name"           project name (no line break)
     "lines"          map number of lines, grid positions along Y
     "columns"        map number of columns, grid positions along X
     "permutations"   number of permutations (resamples per test)
     "confidence"     confidence level (%), read as a significance level in
                      percent (5 means 5 %)
     "max-bandwidth"  maximum bandwidth, a whole number
     "precision"      the step of the bandwidth search
     "seed"           random seed, 0 for one drawn from the clock
                      (tarnivo_map_seed then tells the seed in use)
     "delta"          kept with the project; it does not change the maps
     "geographic"     "0" plane coordinates; another whole number:
                      longitudes (X) and latitudes (Y) in degrees,
                      distances in km
     "streams"        "sequence" or "rows" (one random stream per map
                      column)
     "resampling"     what a resample permutes: "individuals" (new
                      settings) or "gene-copies" (the original method)
     "search-start"   where a cell's bandwidth search starts, as
                      `tarnivo-cli new --search-start` takes it:
                      "below-previous" (new settings), "previous" (the
                      original method) or "maximum"
   Whole numbers are digits only, decimal numbers digits with an optional
   point (as the command line's options). */
int tarnivo_settings_set(tarnivo_settings* settings, const char* name, const char* value);
/* The text of a setting, NULL for an unknown name (or a NULL handle). */
const char* tarnivo_settings_get(const tarnivo_settings* settings, const char* name);
/* The name of setting `index` (0, 1, ... in the order above), NULL past
   the last. */
const char* tarnivo_settings_name(int index);
/* Whether a map can be computed with these settings and (when not NULL)
   these data: TARNIVO_ERROR_DATA with the reason (the setting named, as
   "Compute map" names it) otherwise. */
int tarnivo_settings_check(tarnivo_settings* settings, const tarnivo_data* data);

/* --------------------------------------------------------------- maps */

typedef struct tarnivo_map tarnivo_map;

/* An empty map handle; NULL only when out of memory. */
tarnivo_map* tarnivo_map_new(void);
void tarnivo_map_free(tarnivo_map* map);
const char* tarnivo_map_message(const tarnivo_map* map);

/* Sets a computation up from data and settings (both copied): checks the
   settings against the data (TARNIVO_ERROR_DATA with the reason), takes
   the seed in use (drawn from the clock for seed 0) and leaves both grids
   not computed. Replaces whatever the handle held. */
int tarnivo_map_setup(tarnivo_map* map, const tarnivo_data* data,
                      const tarnivo_settings* settings);

/* Reads a project file: its settings, the genotype file its line 2 names
   (a relative path taken from the project's folder), its grids and its
   record. A project with complete maps gives them at once; one whose
   computation was stopped goes on from where it stopped at the next
   tarnivo_map_compute (refused, with the reason, when its data or
   settings changed since); one never computed starts from its first
   cell. Replaces whatever the handle held. */
int tarnivo_map_read_project(tarnivo_map* map, const char* path);

/* Writes the project file (through a temporary file renamed over it):
   the settings, the grids when any cell is computed, and the record of
   the computation (how far it got, the seed when it came from the clock,
   the options, the map-wide check). Its line 2 names `genotypes` as an
   absolute path: NULL for the genotype file the data were read from
   (TARNIVO_ERROR_STATE when there is none); another path gets the data
   written there as a genotype file first, unless that file already holds
   these very data (a file there with other content is refused). For the
   same data, settings and seed the file is byte for byte the one
   `tarnivo-cli new` and `tarnivo-cli compute` write. */
int tarnivo_map_write_project(tarnivo_map* map, const char* path, const char* genotypes);

/* Called on the computing thread after every computed cell: `done` of
   `total` cells are computed. A non-zero return cancels the computation
   after this cell (as tarnivo_map_cancel). */
typedef int (*tarnivo_progress_fn)(void* user, long long done, long long total);

/* Computes the maps from where the map stands until they are complete
   (TARNIVO_OK, also when they already were) or a cancel is asked
   (TARNIVO_CANCELLED: at least one cell was computed, and computing again
   goes on from the next). `threads`: 0 every core this process may use,
   1 the calling thread alone, N at most N threads; the results do not
   depend on it. `progress` may be NULL; `user` is handed to it. */
int tarnivo_map_compute(tarnivo_map* map, int threads, tarnivo_progress_fn progress, void* user);

/* Asks the running computation (or map-wide check) of the map to stop
   after the cell in progress. Safe from any thread and from a signal
   handler. Asked while nothing runs, it stops the next run after its
   first cell. */
void tarnivo_map_cancel(tarnivo_map* map);

/* 1 when both maps are complete, 0 when not (or nothing is set up), -1
   for NULL. */
int tarnivo_map_complete(const tarnivo_map* map);
/* Cells computed so far; -1 for NULL. */
long long tarnivo_map_cells_done(const tarnivo_map* map);
/* The grid's size: lines (positions along Y) and columns (along X). */
int tarnivo_map_size(const tarnivo_map* map, int* lines, int* columns);

/* What tarnivo_map_grid copies. */
enum tarnivo_grid {
    /* The bandwidth map; a cell where no bandwidth up to the maximum is
       significant holds tarnivo_map_nothing_significant. */
    TARNIVO_BANDWIDTH = 0,
    /* The systemic map: the statistic where each cell's search ended. */
    TARNIVO_SYSTEMIC = 1,
    /* After a map-wide check on the map's own grid: the cell's p-value
       against the null maps. */
    TARNIVO_CELL_P_VALUE = 2,
    /* After that check: 1 where the cell is significant after the
       Benjamini-Hochberg correction, 0 where not. */
    TARNIVO_SIGNIFICANT = 3
};

/* Copies one grid into values (lines x columns doubles): the cell at
   column x (0 .. columns - 1, from the smallest X) and line y (0 .. lines
   - 1, from the smallest Y) goes to values[x * lines + y]. Values are
   those the project file keeps (six significant digits), so a map
   computed here and the same map read back from its project are equal;
   a cell not computed is NaN. TARNIVO_ERROR_STATE when the map holds no
   such grid. */
int tarnivo_map_grid(const tarnivo_map* map, int which, double* values);
/* Copies the grid's positions: x (columns values) and y (lines values),
   in the units of the data's coordinates (tarnivo_data_coordinates). */
int tarnivo_map_positions(const tarnivo_map* map, double* x, double* y);
/* The bandwidth map's value for "nothing significant": the precision plus
   the maximum bandwidth; NaN for NULL or nothing set up. */
double tarnivo_map_nothing_significant(const tarnivo_map* map);
/* The seed in use (for seed 0 the one drawn from the clock, or the one
   the project's record keeps); -1 for NULL or nothing set up. */
long long tarnivo_map_seed(const tarnivo_map* map);
/* Copies the map's settings into `settings` (the seed setting as given: 0
   stays 0), or its data into `data`, replacing what that handle held. */
int tarnivo_map_settings(const tarnivo_map* map, tarnivo_settings* settings);
int tarnivo_map_data(const tarnivo_map* map, tarnivo_data* data);
/* The coordinate reference system of the map as WKT, as a GeoTIFF export
   writes it: WGS 84 for geographic coordinates, otherwise the data's
   (the import's projection, the ".prj" beside the genotype file); ""
   when unknown, NULL on failure (the message says why). */
const char* tarnivo_map_crs(tarnivo_map* map);

/* Writes a computed map to `path`, the format chosen by its extension, as
   `tarnivo-cli export` writes it: a figure (.png .svg .pdf), a raster
   (.tif .asc) or both maps as a table (.csv). Options, as that command's:
   "map" (bandwidth or systemic; needed but for a table), "scale" (full,
   percentile, log), "points" (1: the sampled locations on a figure),
   "crs" (EPSG:CODE of a raster). The file is written whole or not at
   all. */
int tarnivo_map_export(tarnivo_map* map, const char* path, const char* const* options);

/* The map-wide check of a complete map, as `tarnivo-cli null` runs it:
   `maps` null maps of the same data and settings with the coordinates
   permuted among the individuals, compared with the map. Its result is
   kept with the map (tarnivo_map_null_value; tarnivo_map_write_project
   writes it into the record). Options, as that command's (for example
   "lines", "columns" for a grid of its own, "fdr" for the false discovery
   rate of the cells). Progress counts the cells of all null maps;
   TARNIVO_CANCELLED keeps the finished null maps, and the same call again
   goes on from there. */
int tarnivo_map_null(tarnivo_map* map, int maps, const char* const* options, int threads,
                     tarnivo_progress_fn progress, void* user);
/* One number of the check's result by name: "maps" (null maps), "cells"
   (significant cells of the map), "median" (its median bandwidth),
   "hits-cells" and "hits-median" (null maps with at least as many
   significant cells, with a median at most as large), "p-cells",
   "p-median" (the p-values, (1 + hits) / (maps + 1)).
   TARNIVO_ERROR_STATE when the map holds no check, TARNIVO_ERROR_ARGUMENT
   for an unknown name. */
int tarnivo_map_null_value(const tarnivo_map* map, const char* name, double* value);

#ifdef __cplusplus
}
#endif

#endif /* TARNIVO_H */
