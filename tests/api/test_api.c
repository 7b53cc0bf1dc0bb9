/* The C interface of libtarnivo, exercised from C: every function, its
   error paths (NULL handles, bad data, cancelled runs), and the identity
   of its projects and exports with tarnivo-cli's for the same data,
   settings and seed.

   test_api SOURCE_DIR CLI WORK_DIR */
#define _XOPEN_SOURCE 700
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "api/tarnivo.h"

/* Count of failed checks across every test; each failure adds one and the run keeps going, and
   main returns 1 when it ends up nonzero. */
static int failures = 0;
/* Set from argv[1]; the example genotypes and the import fixtures are found under it. */
static const char* source_dir;
/* Set from argv[2]; spliced as the program name into the shell commands that run() executes. */
static const char* cli;

/* Records a failure and goes on instead of stopping, so one run reports every failed check; the
   do-while(0) makes it a single statement, which the unbraced if/else in test_settings relies on. */
#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            fprintf(stderr, "%s:%d: CHECK(%s) failed\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

/* Evaluates the call once into status_, then prints the call's text, the status with its
   tarnivo_status_text wording, and the status expected. */
#define CHECK_STATUS(call, expected)                                              \
    do {                                                                          \
        int status_ = (call);                                                     \
        if (status_ != (expected)) {                                              \
            fprintf(stderr, "%s:%d: %s gave %d (%s), expected %d\n", __FILE__, __LINE__, #call, \
                    status_, tarnivo_status_text(status_), (int)(expected));      \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

/* A NULL text counts as not containing, so a getter that returns NULL fails the check rather than
   reaching strstr; an empty part matches any non-NULL text. */
static int contains(const char* text, const char* part) {
    return text != NULL && strstr(text, part) != NULL;
}

/* The whole content of a file, NUL-terminated; NULL when it cannot be read. */
static char* slurp(const char* path, long* size) {
    /* Opened in binary mode so the bytes compared are the file's own, with no newline translation. */
    FILE* f = fopen(path, "rb");
    char* bytes;
    long n;
    if (f == NULL) return NULL;
    /* The size comes from seeking to the end and reading the position, then rewinding for the
       read. */
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* One byte more than the file for the terminating NUL. */
    bytes = malloc((size_t)n + 1);
    /* On a short read the size is taken as 0, so the buffer holds an empty string and *size
       reports 0. */
    if (fread(bytes, 1, (size_t)n, f) != (size_t)n) n = 0;
    bytes[n] = '\0';
    fclose(f);
    /* size is optional; NULL skips reporting it. */
    if (size != NULL) *size = n;
    return bytes;
}

/* Returns 1 only when both files are read and have equal sizes and equal bytes; any difference
   prints both names to stderr. */
static int same_files(const char* a, const char* b) {
    /* Distinct starting values keep the sizes unequal if a read fails before setting them. */
    long na = -1, nb = -2;
    char* x = slurp(a, &na);
    char* y = slurp(b, &nb);
    /* The && order reaches memcmp only after both reads succeeded and the sizes match. */
    int same = x != NULL && y != NULL && na == nb && memcmp(x, y, (size_t)na) == 0;
    if (!same) fprintf(stderr, "  %s and %s differ\n", a, b);
    free(x);
    free(y);
    return same;
}

/* Replaces the file's content with text exactly as given; used for small tab-separated fixtures
   and projects. */
static void write_text(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    fputs(text, f);
    fclose(f);
}

/* Returns system()'s status, which the callers compare with 0, meaning the shell command exited
   with 0. */
static int run(const char* command) {
    char line[4096];
    /* The redirection is appended at the end, so in a chain joined by && it applies to the last
       command of the chain. */
    snprintf(line, sizeof line, "%s > /dev/null 2>&1", command);
    return system(line);
}

/* Reads examples/example.txt into a new handle that the caller frees; test_data_files expects 60
   individuals and 8 loci from it. */
static tarnivo_data* example_data(void) {
    char path[1024];
    tarnivo_data* data = tarnivo_data_new();
    snprintf(path, sizeof path, "%s/examples/example.txt", source_dir);
    /* A failed read is counted, but the handle is returned all the same. */
    CHECK_STATUS(tarnivo_data_read(data, path), TARNIVO_OK);
    return data;
}

/* The settings of the small map the tests compute. */
static tarnivo_settings* small_settings(const tarnivo_data* data, const char* streams) {
    /* The result belongs to the caller, who frees it with tarnivo_settings_free. */
    tarnivo_settings* s = tarnivo_settings_new();
    /* Derive fills precision and max-bandwidth from the data; a fresh settings object without it
       fails check, naming Precision. */
    CHECK_STATUS(tarnivo_settings_derive(s, data), TARNIVO_OK);
    /* 5 lines by 4 columns give the 20 cells behind the 20 progress calls and the 20-value grid
       comparisons. */
    CHECK_STATUS(tarnivo_settings_set(s, "lines", "5"), TARNIVO_OK);
    CHECK_STATUS(tarnivo_settings_set(s, "columns", "4"), TARNIVO_OK);
    CHECK_STATUS(tarnivo_settings_set(s, "permutations", "20"), TARNIVO_OK);
    /* Seed 7 and 20 permutations match the flags cli_project passes, so the two projects can be
       compared byte for byte. */
    CHECK_STATUS(tarnivo_settings_set(s, "seed", "7"), TARNIVO_OK);
    /* The tests pass "sequence" or "rows". */
    CHECK_STATUS(tarnivo_settings_set(s, "streams", streams), TARNIVO_OK);
    return s;
}

/* Allocates lines × columns doubles for the chosen grid, for example 5 × 4 = 20; the caller frees
   them. */
static double* grid_of(const tarnivo_map* map, int which) {
    int lines = 0, columns = 0;
    double* values;
    tarnivo_map_size(map, &lines, &columns);
    values = malloc(sizeof(double) * (size_t)(lines * columns));
    CHECK_STATUS(tarnivo_map_grid(map, which, values), TARNIVO_OK);
    return values;
}

/* Compares with == and returns 0 on the first difference; written as !(a == b), so a NaN in either
   grid also counts as a difference. */
static int same_grids(const double* a, const double* b, int n) {
    int i;
    for (i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return 0;
    return 1;
}

/* ------------------------------------------------------------ NULL handles */

static void test_null_handles(void) {
    /* v and lines give valid pointers, so the NULL handle is the only bad argument in each call. */
    double v = 0;
    int lines = 0;
    CHECK_STATUS(tarnivo_data_set_arrays(NULL, 1, 1, NULL, &v, &v, &lines, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_data_read(NULL, "x"), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_data_import(NULL, "x", NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_data_write(NULL, "x", 0), TARNIVO_ERROR_ARGUMENT);
    /* For a NULL handle, counts come back as -1, pointers as NULL, the factor as 0.0 and
       nothing_significant as NaN. */
    CHECK(tarnivo_data_individuals(NULL) == -1);
    CHECK(tarnivo_data_loci(NULL) == -1);
    CHECK(tarnivo_data_id(NULL, 0) == NULL);
    CHECK_STATUS(tarnivo_data_coordinates(NULL, &v, &v), TARNIVO_ERROR_ARGUMENT);
    CHECK(tarnivo_data_factor(NULL) == 0.0);
    CHECK_STATUS(tarnivo_data_alleles(NULL, &lines), TARNIVO_ERROR_ARGUMENT);
    CHECK(tarnivo_data_crs(NULL) == NULL);
    CHECK(tarnivo_data_path(NULL) == NULL);
    CHECK_STATUS(tarnivo_data_deficit(NULL, &v, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    /* Even with no handle the message is non-empty text, so it can be printed without a test. */
    CHECK(strlen(tarnivo_data_message(NULL)) > 0);
    /* Like free(), the free functions accept NULL. */
    tarnivo_data_free(NULL);

    CHECK_STATUS(tarnivo_settings_derive(NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_settings_set(NULL, "lines", "5"), TARNIVO_ERROR_ARGUMENT);
    CHECK(tarnivo_settings_get(NULL, "lines") == NULL);
    CHECK_STATUS(tarnivo_settings_check(NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK(strlen(tarnivo_settings_message(NULL)) > 0);
    tarnivo_settings_free(NULL);

    CHECK_STATUS(tarnivo_map_setup(NULL, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_read_project(NULL, "x"), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_write_project(NULL, "x", NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_compute(NULL, 1, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    /* Cancel returns nothing; the check is that a NULL handle is accepted. */
    tarnivo_map_cancel(NULL);
    CHECK(tarnivo_map_complete(NULL) == -1);
    CHECK(tarnivo_map_cells_done(NULL) == -1);
    CHECK_STATUS(tarnivo_map_size(NULL, &lines, &lines), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_grid(NULL, TARNIVO_BANDWIDTH, &v), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_positions(NULL, &v, &v), TARNIVO_ERROR_ARGUMENT);
    /* isnan is needed because a NaN never compares equal to anything, itself included. */
    CHECK(isnan(tarnivo_map_nothing_significant(NULL)));
    CHECK(tarnivo_map_seed(NULL) == -1);
    CHECK_STATUS(tarnivo_map_settings(NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_data(NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK(tarnivo_map_crs(NULL) == NULL);
    CHECK_STATUS(tarnivo_map_export(NULL, "x.png", NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_null(NULL, 9, NULL, 1, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_null_value(NULL, "maps", &v), TARNIVO_ERROR_ARGUMENT);
    CHECK(strlen(tarnivo_map_message(NULL)) > 0);
    tarnivo_map_free(NULL);
}

/* Each status, together with an undefined value (42), must map to its fixed English wording. */
static void test_status_and_version(void) {
    static const struct {
        int status;
        const char* text;
    } cases[] = {{TARNIVO_OK, "ok"},
                 {TARNIVO_CANCELLED, "cancelled"},
                 {TARNIVO_ERROR_ARGUMENT, "bad argument"},
                 {TARNIVO_ERROR_DATA, "bad data"},
                 {TARNIVO_ERROR_FILE, "file error"},
                 {TARNIVO_ERROR_STATE, "wrong state"},
                 {TARNIVO_ERROR_MEMORY, "out of memory"},
                 {TARNIVO_ERROR_MODULE, "module not loaded"},
                 {TARNIVO_ERROR_INTERNAL, "internal error"},
                 {42, "unknown status"}};
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        CHECK(strcmp(tarnivo_status_text(cases[i].status), cases[i].text) == 0);
    /* The library's version string must match TARNIVO_TEST_VERSION exactly. */
    CHECK(strcmp(tarnivo_version(), TARNIVO_TEST_VERSION) == 0);
}

/* ------------------------------------------------------------------- data */

static void test_data_arrays(void) {
    /* Three individuals, two loci; coordinates with one decimal. */
    const char* ids[] = {"a b", "c", "d"};
    /* At most two decimals (3.25), so the factor is 100: 1.5 becomes 150, 3.25 becomes 325, and
       20.5 in y becomes 2050. */
    const double x[] = {1.5, 2, 3.25};
    const double y[] = {10, 20.5, 30};
    /* Two values per locus for each individual, 2 × 2 = 4 per row; -1 is accepted, while -3 in
       bad_alleles is refused. */
    const int alleles[] = {1, 2, 3, 3, /**/ 2, 2, -1, -1, /**/ 1, 1, 3, 4};
    /* Sized for 3 individuals and 3 × 2 × 2 = 12 alleles. */
    double cx[3], cy[3];
    int back[12];
    tarnivo_data* data = tarnivo_data_new();
    /* A new data handle reports 0 individuals and 0 loci rather than -1. */
    CHECK(tarnivo_data_individuals(data) == 0);
    CHECK(tarnivo_data_loci(data) == 0);
    CHECK_STATUS(tarnivo_data_set_arrays(data, 3, 2, ids, x, y, alleles, NULL), TARNIVO_OK);
    /* After a success the message is the empty string. */
    CHECK(strcmp(tarnivo_data_message(data), "") == 0);
    CHECK(tarnivo_data_individuals(data) == 3);
    CHECK(tarnivo_data_loci(data) == 2);
    /* The space in "a b" comes back as an underscore. */
    CHECK(strcmp(tarnivo_data_id(data, 0), "a_b") == 0);
    /* An index outside 0..2 gives NULL at either end. */
    CHECK(tarnivo_data_id(data, 3) == NULL);
    CHECK(tarnivo_data_id(data, -1) == NULL);
    CHECK(tarnivo_data_factor(data) == 100.0);
    CHECK_STATUS(tarnivo_data_coordinates(data, cx, cy), TARNIVO_OK);
    CHECK(cx[0] == 150 && cx[2] == 325 && cy[1] == 2050);
    CHECK_STATUS(tarnivo_data_alleles(data, back), TARNIVO_OK);
    /* The alleles come back exactly as given, -1 included. */
    CHECK(memcmp(back, alleles, sizeof back) == 0);
    /* With no crs option and no file, both texts are empty rather than NULL. */
    CHECK(strcmp(tarnivo_data_crs(data), "") == 0);
    CHECK(strcmp(tarnivo_data_path(data), "") == 0);

    /* Identifiers 1, 2, ... when none are given. */
    {
        tarnivo_data* plain = tarnivo_data_new();
        /* y serves as both coordinates here: one decimal (20.5), so the factor is 10; with no ids,
           identifiers are numbered from 1, so index 2 is "3". */
        CHECK_STATUS(tarnivo_data_set_arrays(plain, 3, 2, NULL, y, y, alleles, NULL), TARNIVO_OK);
        CHECK(strcmp(tarnivo_data_id(plain, 2), "3") == 0);
        CHECK(tarnivo_data_factor(plain) == 10.0);
        tarnivo_data_free(plain);
    }

    /* Refused arrays leave the data as they were. */
    {
        /* Each array below makes one case of the table fail: a repeated id, a TAB, a NaN, seven
           decimals, an allele of -3, an unknown option, an unknown system. */
        const char* twice[] = {"a", "b", "a"};
        const char* tab[] = {"a", "b\tc", "d"};
        const double bad_x[] = {1, NAN, 3};
        const double fine_x[] = {1.1234567, 2, 3};
        const int bad_alleles[] = {1, 2, 3, 3, 2, 2, -3, -1, 1, 1, 3, 4};
        const char* unknown[] = {"colour", "red", NULL};
        const char* bad_crs[] = {"crs", "EPSG:999999999", NULL};
        /* y is shared by every case; only the fields listed vary. */
        const struct {
            const char* name;
            int individuals, loci;
            const char* const* ids;
            const double* x;
            const int* alleles;
            const char* const* options;
            int status;
            const char* says;
        } cases[] = {
            {"no individuals", 0, 2, NULL, x, alleles, NULL, TARNIVO_ERROR_ARGUMENT, "at least"},
            {"repeated identifier", 3, 2, twice, x, alleles, NULL, TARNIVO_ERROR_DATA, "a"},
            {"TAB in identifier", 3, 2, tab, x, alleles, NULL, TARNIVO_ERROR_DATA, "TAB"},
            {"coordinate not finite", 3, 2, NULL, bad_x, alleles, NULL, TARNIVO_ERROR_DATA, "finite"},
            {"seven decimals", 3, 2, NULL, fine_x, alleles, NULL, TARNIVO_ERROR_DATA, "decimals"},
            {"negative allele", 3, 2, NULL, x, bad_alleles, NULL, TARNIVO_ERROR_DATA, "-3"},
            {"no coordinates", 3, 2, NULL, NULL, alleles, NULL, TARNIVO_ERROR_ARGUMENT, ""},
            {"unknown option", 3, 2, NULL, x, alleles, unknown, TARNIVO_ERROR_ARGUMENT, "colour"},
            {"unknown system", 3, 2, NULL, x, alleles, bad_crs, TARNIVO_ERROR_DATA, "EPSG:999999999"},
        };
        size_t i;
        for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            /* Every refused call targets the handle already holding three individuals, so the
               checks after it show that a refusal leaves the data unchanged. */
            int status = tarnivo_data_set_arrays(data, cases[i].individuals, cases[i].loci,
                                                 cases[i].ids, cases[i].x, y, cases[i].alleles,
                                                 cases[i].options);
            /* A case fails on a wrong status or when its text is not in the message; the empty
               text of "no coordinates" checks only the status. */
            if (status != cases[i].status || !contains(tarnivo_data_message(data), cases[i].says)) {
                fprintf(stderr, "set_arrays %s: %d %s\n", cases[i].name, status,
                        tarnivo_data_message(data));
                ++failures;
            }
            CHECK(tarnivo_data_individuals(data) == 3);
            CHECK(strcmp(tarnivo_data_id(data, 0), "a_b") == 0);
        }
    }

    /* Longitudes and latitudes are projected to UTM metres. */
    {
        const double lon[] = {2.35, 2.36, 2.40};
        const double lat[] = {48.85, 48.86, 48.90};
        /* Longitude and latitude in degrees, given by the crs option. */
        const char* lonlat[] = {"crs", "EPSG:4326", NULL};
        /* This successful call replaces the three individuals set earlier. */
        CHECK_STATUS(tarnivo_data_set_arrays(data, 3, 2, NULL, lon, lat, alleles, lonlat), TARNIVO_OK);
        /* Once projected to metres, the factor is 1. */
        CHECK(tarnivo_data_factor(data) == 1.0);
        /* 2.35°E to 2.40°E lie in UTM zone 31, which spans 0°E to 6°E, north of the equator. */
        CHECK(contains(tarnivo_data_crs(data), "UTM_Zone_31N"));
        CHECK_STATUS(tarnivo_data_coordinates(data, cx, cy), TARNIVO_OK);
        /* Zone 31's central meridian is 3°E with an easting of 500000, so points west of it fall
           below 500000; at 48.85°N the northing exceeds 5000000. */
        CHECK(cx[0] > 400000 && cx[0] < 500000 && cy[0] > 5000000);
    }
    tarnivo_data_free(data);
}

static void test_data_files(void) {
    /* path first holds the example file and is later reused for the places file of the import. */
    char path[1024], expected[1024];
    tarnivo_data* data = example_data();
    double fis = 0, observed = 0, expected_h = 0;
    CHECK(tarnivo_data_individuals(data) == 60);
    CHECK(tarnivo_data_loci(data) == 8);
    CHECK(strcmp(tarnivo_data_id(data, 0), "ind01") == 0);
    CHECK(strcmp(tarnivo_data_id(data, 59), "ind60") == 0);
    /* The stored path is absolute even though the file was read through a path built from
       source_dir. */
    CHECK(tarnivo_data_path(data)[0] == '/');
    CHECK(tarnivo_data_factor(data) == 1.0);
    CHECK_STATUS(tarnivo_data_deficit(data, &fis, &observed, &expected_h), TARNIVO_OK);
    /* F_IS must equal 1 − Ho/He to within 1e-12. */
    CHECK(observed > 0 && expected_h > 0 && fabs(fis - (1 - observed / expected_h)) < 1e-12);

    /* Written back, the file is the example's, byte for byte. */
    CHECK_STATUS(tarnivo_data_write(data, "copy.txt", 0), TARNIVO_OK);
    /* Written with overwrite 0 into the fresh run folder, the first write succeeds because
       copy.txt does not exist yet. */
    snprintf(path, sizeof path, "%s/examples/example.txt", source_dir);
    CHECK(same_files("copy.txt", path));
    /* Writing moves the data's path to the new file. */
    CHECK(contains(tarnivo_data_path(data), "/copy.txt"));
    /* With overwrite 0, an existing file is refused with a file error. */
    CHECK_STATUS(tarnivo_data_write(data, "copy.txt", 0), TARNIVO_ERROR_FILE);
    CHECK(contains(tarnivo_data_message(data), "exists already"));
    CHECK_STATUS(tarnivo_data_write(data, "copy.txt", 1), TARNIVO_OK);
    /* With overwrite 1 set, the folder is still absent, so the error is a file error. */
    CHECK_STATUS(tarnivo_data_write(data, "no/such/folder/x.txt", 1), TARNIVO_ERROR_FILE);

    /* A file that fails the check, one that is missing. */
    write_text("bad.txt", "ind1\t1\t2\t100\t102\nind 2\t3\t4\t100\t102\n");
    /* The second row differs from the first only by the space in "ind 2", and the message points
       at line number 2. */
    CHECK_STATUS(tarnivo_data_read(data, "bad.txt"), TARNIVO_ERROR_DATA);
    CHECK(contains(tarnivo_data_message(data), "line number 2"));
    /* The failed read keeps the 60 individuals read before. */
    CHECK(tarnivo_data_individuals(data) == 60);
    CHECK_STATUS(tarnivo_data_read(data, "missing.txt"), TARNIVO_ERROR_FILE);
    CHECK(contains(tarnivo_data_message(data), "does not seem to exist"));

    /* Every allele homozygous and the same: F_IS is not defined. */
    write_text("flat.txt", "a\t1\t2\t100\t100\nb\t3\t4\t100\t100\n");
    /* The file reads fine; with every allele 100, He is 0, so 1 − Ho/He has no value and deficit
       refuses. */
    CHECK_STATUS(tarnivo_data_read(data, "flat.txt"), TARNIVO_OK);
    /* observed and expected may be NULL when only F_IS is wanted. */
    CHECK_STATUS(tarnivo_data_deficit(data, &fis, NULL, NULL), TARNIVO_ERROR_DATA);

    /* The import: a table with its places, as tarnivo-cli import writes it. */
    {
        /* The options hold the pointer path, whose text is set two lines below, before the import
           uses it. */
        const char* options[] = {"coordinates", path, "format", "table", NULL};
        const char* bad_format[] = {"format", "xml", NULL};
        const char* bad_flag[] = {"structure-one-row", "yes", NULL};
        char input[1024];
        snprintf(input, sizeof input, "%s/tests/data/import/mice.tsv", source_dir);
        snprintf(path, sizeof path, "%s/tests/data/import/mice_places.csv", source_dir);
        snprintf(expected, sizeof expected, "%s/tests/data/import/mice.expected.txt", source_dir);
        CHECK_STATUS(tarnivo_data_import(data, input, options), TARNIVO_OK);
        /* Imported data carry no path, unlike data read with tarnivo_data_read. */
        CHECK(strcmp(tarnivo_data_path(data), "") == 0);
        CHECK_STATUS(tarnivo_data_write(data, "mice.txt", 1), TARNIVO_OK);
        /* The written import must equal the expected file byte for byte. */
        CHECK(same_files("mice.txt", expected));
        /* An unknown format value is an argument error, and so is the structure-one-row option
           given "yes". */
        CHECK_STATUS(tarnivo_data_import(data, input, bad_format), TARNIVO_ERROR_ARGUMENT);
        CHECK_STATUS(tarnivo_data_import(data, input, bad_flag), TARNIVO_ERROR_ARGUMENT);
        /* Without its places the table holds no coordinates. */
        CHECK_STATUS(tarnivo_data_import(data, input, NULL), TARNIVO_ERROR_DATA);
        /* The message must mention coordinates. */
        CHECK(contains(tarnivo_data_message(data), "coordinates"));
        /* A missing input is a file error, not a data error. */
        CHECK_STATUS(tarnivo_data_import(data, "missing.csv", NULL), TARNIVO_ERROR_FILE);
        write_text("broken.gen", "title\nL1\nPop\nx , 0101 0202\ny , 01\n");
        /* A malformed file is a data error, and its message must name the file. */
        CHECK_STATUS(tarnivo_data_import(data, "broken.gen", NULL), TARNIVO_ERROR_DATA);
        CHECK(contains(tarnivo_data_message(data), "broken.gen"));
    }
    tarnivo_data_free(data);
}

/* --------------------------------------------------------------- settings */

static void test_settings(void) {
    /* Order matters: entry i must be tarnivo_settings_name(i), paired with its value in a new
       settings object. */
    static const struct {
        const char* name;
        const char* fresh;
    } defaults[] = {{"name", "my_project"}, {"lines", "100"},  {"columns", "100"},
                    {"permutations", "200"}, {"confidence", "5"}, {"max-bandwidth", "573"},
                    {"precision", ""},       {"seed", "0"},       {"delta", "15000"},
                    {"geographic", "0"},     {"streams", "sequence"},
                    {"resampling", "individuals"}, {"search-start", "below-previous"}};
    /* Each value with the status set must give; on success it reads back, and on refusal the old
       value stays. */
    static const struct {
        const char* name;
        const char* value;
        int status;
    } sets[] = {{"lines", "12", TARNIVO_OK},          {"lines", "1.5", TARNIVO_ERROR_ARGUMENT},
                {"lines", "-3", TARNIVO_ERROR_ARGUMENT}, {"confidence", "0.5", TARNIVO_OK},
                {"confidence", "1e-2", TARNIVO_ERROR_ARGUMENT}, {"name", "two\nlines", TARNIVO_ERROR_ARGUMENT},
                {"streams", "rows", TARNIVO_OK},      {"streams", "columns", TARNIVO_ERROR_ARGUMENT},
                {"resampling", "individuals", TARNIVO_OK}, {"search-start", "maximum", TARNIVO_OK},
                {"search-start", "middle", TARNIVO_ERROR_ARGUMENT}, {"geographic", "1", TARNIVO_OK},
                {"colour", "red", TARNIVO_ERROR_ARGUMENT}};
    size_t i;
    int n = 0;
    tarnivo_settings* s = tarnivo_settings_new();
    tarnivo_data* data = example_data();
    /* Checks both the order of the names and the fresh values. */
    for (i = 0; i < sizeof defaults / sizeof defaults[0]; ++i) {
        CHECK(strcmp(tarnivo_settings_name((int)i), defaults[i].name) == 0);
        CHECK(strcmp(tarnivo_settings_get(s, defaults[i].name), defaults[i].fresh) == 0);
    }
    while (tarnivo_settings_name(n) != NULL) ++n;
    CHECK(n == (int)(sizeof defaults / sizeof defaults[0]));
    /* An index of -1 and an unknown name both give NULL. */
    CHECK(tarnivo_settings_name(-1) == NULL);
    CHECK(tarnivo_settings_get(s, "colour") == NULL);

    /* No precision yet: the check names it. */
    CHECK_STATUS(tarnivo_settings_check(s, NULL), TARNIVO_ERROR_DATA);
    /* A fresh precision is empty, and check names it. */
    CHECK(contains(tarnivo_settings_message(s), "Precision"));
    /* Derive needs data and refuses NULL. */
    CHECK_STATUS(tarnivo_settings_derive(s, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_settings_derive(s, data), TARNIVO_OK);
    CHECK(strcmp(tarnivo_settings_get(s, "precision"), "") != 0);
    /* Derive replaces the default max-bandwidth of 573. */
    CHECK(strcmp(tarnivo_settings_get(s, "max-bandwidth"), "573") != 0);
    CHECK_STATUS(tarnivo_settings_check(s, data), TARNIVO_OK);
    /* Once precision is set, check also passes without data. */
    CHECK_STATUS(tarnivo_settings_check(s, NULL), TARNIVO_OK);
    /* A passing check clears the message to "". */
    CHECK(strcmp(tarnivo_settings_message(s), "") == 0);

    for (i = 0; i < sizeof sets / sizeof sets[0]; ++i) {
        const char* before = tarnivo_settings_get(s, sets[i].name);
        /* Up to 63 characters of the old value, compared with the value after a refused set. */
        char kept[64] = "";
        /* An unknown name such as "colour" has no old value to keep. */
        if (before != NULL) snprintf(kept, sizeof kept, "%s", before);
        /* For example, "1.5" and "-3" are refused for lines, and "1e-2" for confidence although
           "0.5" is taken. */
        CHECK_STATUS(tarnivo_settings_set(s, sets[i].name, sets[i].value), sets[i].status);
        if (sets[i].status == TARNIVO_OK)
            CHECK(strcmp(tarnivo_settings_get(s, sets[i].name), sets[i].value) == 0);
        else if (before != NULL)
            CHECK(strcmp(tarnivo_settings_get(s, sets[i].name), kept) == 0);
    }
    /* set takes 1 as a valid integer, while check against the data refuses it, naming "Map nb of
       lines". */
    CHECK_STATUS(tarnivo_settings_set(s, "lines", "1"), TARNIVO_OK);
    CHECK_STATUS(tarnivo_settings_check(s, data), TARNIVO_ERROR_DATA);
    CHECK(contains(tarnivo_settings_message(s), "Map nb of lines"));

    /* All locations equal: nothing can be derived. */
    {
        const double same[] = {5, 5};
        const int alleles[] = {1, 2, 1, 1};
        tarnivo_data* flat = tarnivo_data_new();
        /* Both individuals sit at (5, 5). */
        CHECK_STATUS(tarnivo_data_set_arrays(flat, 2, 1, NULL, same, same, alleles, NULL), TARNIVO_OK);
        /* Derive refuses data whose locations are all equal. */
        CHECK_STATUS(tarnivo_settings_derive(s, flat), TARNIVO_ERROR_DATA);
        CHECK(contains(tarnivo_settings_message(s), "all locations are equal"));
        tarnivo_data_free(flat);
    }
    tarnivo_settings_free(s);
    tarnivo_data_free(data);
}

/* ------------------------------------------------------------------- maps */

struct stopper {
    /* The done count at which stop_after asks to stop; 0 means never. */
    long long stop_at;
    /* Number of callback calls, reset by the tests between runs. */
    long long calls;
    /* The done and total values of the most recent call. */
    long long last_done, total;
    /* The map call_inside recomputes from within the callback. */
    tarnivo_map* map;
    /* Status of that nested compute, checked afterwards. */
    int inner_status;
};

/* A nonzero return stops the run; with stop_at 3 that happens at the first call where done is 3 or
   more. */
static int stop_after(void* user, long long done, long long total) {
    struct stopper* s = user;
    ++s->calls;
    s->last_done = done;
    s->total = total;
    return s->stop_at > 0 && done >= s->stop_at;
}

/* Calls compute on the same map from inside its own progress callback, then returns 0 so the outer
   run goes on to its end. */
static int call_inside(void* user, long long done, long long total) {
    struct stopper* s = user;
    (void)done;
    (void)total;
    s->inner_status = tarnivo_map_compute(s->map, 1, NULL, NULL);
    return 0;
}

/* The CLI's project of the same data, settings and seed. */
static void cli_project(const char* genotypes, const char* project, const char* streams) {
    char command[4096];
    /* Joined by &&, compute runs only if new succeeds; --force lets new replace a project from an
       earlier run. */
    snprintf(command, sizeof command,
             "%s new %s %s --force --lines 5 --columns 4 --permutations 20 --seed 7 --streams %s"
             " && %s compute %s --threads 1",
             cli, genotypes, project, streams, cli, project);
    /* Either command failing makes the shell's status nonzero. */
    CHECK(run(command) == 0);
}

static void test_map_compute(const char* streams) {
    tarnivo_data* data = example_data();
    tarnivo_settings* s = small_settings(data, streams);
    /* whole runs in one go, parts is stopped and resumed, and again is read back from the written
       projects. */
    tarnivo_map* whole = tarnivo_map_new();
    tarnivo_map* parts = tarnivo_map_new();
    tarnivo_map* again = tarnivo_map_new();
    /* stop_at 0: the callback only counts and never stops. */
    struct stopper stopper = {0, 0, 0, 0, NULL, 0};
    double *a, *b, *c;
    /* One position per column (4) and per line (5). */
    double xs[4], ys[5];
    int lines = 0, columns = 0, cancelled = 0, status;
    char project[64];
    /* The rows of a map with one stream per row go on two threads. */
    const int threads = strcmp(streams, "rows") == 0 ? 2 : 1;

    /* Nothing set up yet. */
    CHECK(tarnivo_map_complete(whole) == 0);
    /* Before setup a map has 0 cells done and is not complete, rather than reporting -1. */
    CHECK(tarnivo_map_cells_done(whole) == 0);
    /* compute and size need setup first, and the seed is -1 until then. */
    CHECK_STATUS(tarnivo_map_compute(whole, 1, NULL, NULL), TARNIVO_ERROR_STATE);
    CHECK_STATUS(tarnivo_map_size(whole, &lines, &columns), TARNIVO_ERROR_STATE);
    CHECK(tarnivo_map_seed(whole) == -1);

    CHECK_STATUS(tarnivo_map_setup(whole, data, s), TARNIVO_OK);
    CHECK_STATUS(tarnivo_map_size(whole, &lines, &columns), TARNIVO_OK);
    CHECK(lines == 5 && columns == 4);
    /* The seed is the 7 of small_settings. */
    CHECK(tarnivo_map_seed(whole) == 7);
    /* Grids exist only after compute. */
    CHECK_STATUS(tarnivo_map_grid(whole, TARNIVO_BANDWIDTH, xs), TARNIVO_ERROR_STATE);
    /* A negative thread count is refused; 0 is accepted in test_map_projects. */
    CHECK_STATUS(tarnivo_map_compute(whole, -1, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_compute(whole, 1, stop_after, &stopper), TARNIVO_OK);
    /* One callback call per cell: 20 calls, ending with done = total = 20. */
    CHECK(stopper.calls == 20 && stopper.total == 20 && stopper.last_done == 20);
    CHECK(tarnivo_map_complete(whole) == 1);
    CHECK(tarnivo_map_cells_done(whole) == 20);
    /* Computing a complete map again returns OK. */
    CHECK_STATUS(tarnivo_map_compute(whole, 1, NULL, NULL), TARNIVO_OK);
    /* a is the reference grid that every stopped and resumed run must match. */
    a = grid_of(whole, TARNIVO_BANDWIDTH);
    CHECK_STATUS(tarnivo_map_positions(whole, xs, ys), TARNIVO_OK);
    /* Positions grow with the index along each axis. */
    CHECK(xs[0] < xs[3] && ys[0] < ys[4]);

    /* Written, it is the command line's project byte for byte. */
    snprintf(project, sizeof project, "api_%s.tnv", streams);
    /* NULL genotype name: the data came from a file, so the project refers to that file. */
    CHECK_STATUS(tarnivo_map_write_project(whole, project, NULL), TARNIVO_OK);
    {
        char path[1024], cli_path[64];
        snprintf(path, sizeof path, "%s/examples/example.txt", source_dir);
        /* cli_sequence.tnv or cli_rows.tnv, within the 64-byte buffer. */
        snprintf(cli_path, sizeof cli_path, "cli_%s.tnv", streams);
        cli_project(path, cli_path, streams);
        CHECK(same_files(project, cli_path));
    }

    /* Stopped by the callback, then by tarnivo_map_cancel, and gone on
       with: the very maps. */
    CHECK_STATUS(tarnivo_map_setup(parts, data, s), TARNIVO_OK);
    /* Stop once 3 cells are done. */
    stopper.stop_at = 3;
    /* Reset, since the uninterrupted run above counted 20 calls. */
    stopper.calls = 0;
    status = tarnivo_map_compute(parts, 1, stop_after, &stopper);
    CHECK_STATUS(status, TARNIVO_CANCELLED);
    /* A stop from the callback puts "stopped" in the message. */
    CHECK(contains(tarnivo_map_message(parts), "stopped"));
    CHECK(tarnivo_map_complete(parts) == 0);
    CHECK(tarnivo_map_cells_done(parts) < 20);
    {
        /* A stopped map's cells not computed are NaN. */
        double* partial = grid_of(parts, TARNIVO_SYSTEMIC);
        /* The last cell of the 5 × 4 grid must still be NaN after the early stop. */
        CHECK(isnan(partial[19]));
        free(partial);
    }
    /* Its project, read back, goes on too. */
    CHECK_STATUS(tarnivo_map_write_project(parts, "stopped.tnv", NULL), TARNIVO_OK);
    /* Cancel before compute makes the next compute return CANCELLED at once. */
    tarnivo_map_cancel(parts);
    CHECK_STATUS(tarnivo_map_compute(parts, 1, NULL, NULL), TARNIVO_CANCELLED);
    while ((status = tarnivo_map_compute(parts, threads, NULL, NULL)) == TARNIVO_CANCELLED) ++cancelled;
    /* That cancelled run used up the request, since the next run must complete on its first try
       (cancelled == 0); with "rows" it runs on 2 threads. */
    CHECK_STATUS(status, TARNIVO_OK);
    CHECK(cancelled == 0);
    b = grid_of(parts, TARNIVO_BANDWIDTH);
    /* The resumed grid must equal the uninterrupted one, cell for cell. */
    CHECK(same_grids(a, b, 20));

    /* The project saved after the stop is read into a third map. */
    CHECK_STATUS(tarnivo_map_read_project(again, "stopped.tnv"), TARNIVO_OK);
    CHECK(tarnivo_map_complete(again) == 0);
    CHECK_STATUS(tarnivo_map_compute(again, 1, NULL, NULL), TARNIVO_OK);
    c = grid_of(again, TARNIVO_BANDWIDTH);
    CHECK(same_grids(a, c, 20));
    CHECK_STATUS(tarnivo_map_write_project(again, "resumed.tnv", NULL), TARNIVO_OK);
    /* Resumed from that file and written again, it must be byte-identical to the uninterrupted
       project. */
    CHECK(same_files(project, "resumed.tnv"));
    free(c);

    /* The complete project read back: its maps at once, equal. */
    CHECK_STATUS(tarnivo_map_read_project(again, project), TARNIVO_OK);
    /* A complete project is complete once read, and its grids are there without compute. */
    CHECK(tarnivo_map_complete(again) == 1);
    c = grid_of(again, TARNIVO_BANDWIDTH);
    CHECK(same_grids(a, c, 20));
    free(c);

    /* A call from inside the progress callback is refused. */
    stopper.map = parts;
    /* A new setup leaves cells to compute, so the callback below is called. */
    CHECK_STATUS(tarnivo_map_setup(parts, data, s), TARNIVO_OK);
    CHECK_STATUS(tarnivo_map_compute(parts, 1, call_inside, &stopper), TARNIVO_OK);
    /* The outer run finishes, while the nested call was refused as wrong state. */
    CHECK_STATUS(stopper.inner_status, TARNIVO_ERROR_STATE);

    free(a);
    free(b);
    tarnivo_map_free(whole);
    tarnivo_map_free(parts);
    tarnivo_map_free(again);
    tarnivo_settings_free(s);
    tarnivo_data_free(data);
}

static void test_map_projects(void) {
    tarnivo_data* data = example_data();
    tarnivo_data* copy = tarnivo_data_new();
    tarnivo_settings* s = small_settings(data, "sequence");
    /* An empty settings object, filled from the map below. */
    tarnivo_settings* back = tarnivo_settings_new();
    tarnivo_map* map = tarnivo_map_new();
    char path[1024];
    snprintf(path, sizeof path, "%s/examples/example.txt", source_dir);

    /* Set up, not computed: the file `tarnivo-cli new` writes. */
    CHECK_STATUS(tarnivo_map_setup(map, data, s), TARNIVO_OK);
    /* Set up and not computed; it must match `tarnivo-cli new` with the same flags. */
    CHECK_STATUS(tarnivo_map_write_project(map, "fresh.tnv", NULL), TARNIVO_OK);
    {
        char command[4096];
        /* No --streams here, so the CLI's default has to give the same project as "sequence". */
        snprintf(command, sizeof command,
                 "%s new %s cli_fresh.tnv --force --lines 5 --columns 4 --permutations 20 --seed 7",
                 cli, path);
        CHECK(run(command) == 0);
        CHECK(same_files("fresh.tnv", "cli_fresh.tnv"));
    }
    /* The map's settings are copied into back, keeping seed 7 and 5 lines. */
    CHECK_STATUS(tarnivo_map_settings(map, back), TARNIVO_OK);
    CHECK(strcmp(tarnivo_settings_get(back, "seed"), "7") == 0);
    CHECK(strcmp(tarnivo_settings_get(back, "lines"), "5") == 0);
    /* The map's data are copied into copy, with the same path as the original. */
    CHECK_STATUS(tarnivo_map_data(map, copy), TARNIVO_OK);
    CHECK(tarnivo_data_individuals(copy) == 60);
    CHECK(strcmp(tarnivo_data_path(copy), tarnivo_data_path(data)) == 0);
    /* Compared with == against the sum of the two settings, each parsed from text with atof. */
    CHECK(tarnivo_map_nothing_significant(map) ==
          atof(tarnivo_settings_get(s, "precision")) + atof(tarnivo_settings_get(s, "max-bandwidth")));

    /* Data from arrays name no file: one must be given, and is written. */
    {
        /* Buffers for the example: 60 coordinates each and 60 × 2 × 8 = 960 alleles. */
        int n = tarnivo_data_individuals(data), loci = tarnivo_data_loci(data);
        double* x = malloc(sizeof(double) * (size_t)n);
        double* y = malloc(sizeof(double) * (size_t)n);
        int* alleles = malloc(sizeof(int) * (size_t)(n * 2 * loci));
        const char** ids = malloc(sizeof(char*) * (size_t)n);
        int i;
        tarnivo_data_coordinates(data, x, y);
        tarnivo_data_alleles(data, alleles);
        /* These id pointers come from data and are used while data is still alive. */
        for (i = 0; i < n; ++i) ids[i] = tarnivo_data_id(data, i);
        /* Rebuilt from arrays, copy names no genotype file. */
        CHECK_STATUS(tarnivo_data_set_arrays(copy, n, loci, ids, x, y, alleles, NULL), TARNIVO_OK);
        CHECK_STATUS(tarnivo_map_setup(map, copy, s), TARNIVO_OK);
        /* Without a genotype file name, a map built on array data cannot be written. */
        CHECK_STATUS(tarnivo_map_write_project(map, "arrays.tnv", NULL), TARNIVO_ERROR_STATE);
        /* threads 0 is accepted here. */
        CHECK_STATUS(tarnivo_map_compute(map, 0, NULL, NULL), TARNIVO_OK);
        write_text("other.txt", "a\t1\t2\t100\t100\nb\t3\t4\t100\t102\n");
        /* other.txt exists with other genotypes, so it is refused rather than replaced. */
        CHECK_STATUS(tarnivo_map_write_project(map, "arrays.tnv", "other.txt"), TARNIVO_ERROR_FILE);
        /* A new name gets the data written, byte for byte as the example file. */
        CHECK_STATUS(tarnivo_map_write_project(map, "arrays.tnv", "arrays.txt"), TARNIVO_OK);
        CHECK(same_files("arrays.txt", path));
        /* The same data already there are taken as they are. */
        CHECK_STATUS(tarnivo_map_write_project(map, "arrays.tnv", path), TARNIVO_OK);
        /* api_sequence.tnv was written by test_map_compute("sequence"), so that test must run
           before this one. */
        CHECK(same_files("arrays.tnv", "api_sequence.tnv"));

        /* A stopped computation whose genotype file changed since cannot go on. */
        {
            /* Stop at 3 cells, as in test_map_compute. */
            struct stopper stopper = {3, 0, 0, 0, NULL, 0};
            CHECK_STATUS(tarnivo_map_setup(map, copy, s), TARNIVO_OK);
            CHECK_STATUS(tarnivo_map_compute(map, 1, stop_after, &stopper), TARNIVO_CANCELLED);
            /* The stopped project refers to mine.txt, which is written with the data. */
            CHECK_STATUS(tarnivo_map_write_project(map, "changed.tnv", "mine.txt"), TARNIVO_OK);
            /* 100 becomes 102 and any other value becomes 100, so the first allele always changes. */
            alleles[0] = alleles[0] == 100 ? 102 : 100;
            CHECK_STATUS(tarnivo_data_set_arrays(copy, n, loci, ids, x, y, alleles, NULL), TARNIVO_OK);
            /* mine.txt is overwritten with the changed genotypes. */
            CHECK_STATUS(tarnivo_data_write(copy, "mine.txt", 1), TARNIVO_OK);
            /* The project itself still reads, as a stopped run. */
            CHECK_STATUS(tarnivo_map_read_project(map, "changed.tnv"), TARNIVO_OK);
            CHECK(tarnivo_map_complete(map) == 0);
            /* Resuming finds the file's genotypes changed and refuses with a data error whose
               message says they differ. */
            CHECK_STATUS(tarnivo_map_compute(map, 1, NULL, NULL), TARNIVO_ERROR_DATA);
            CHECK(contains(tarnivo_map_message(map), "differ"));
        }
        free(x);
        free(y);
        free(alleles);
        free(ids);
    }

    /* Projects that cannot be read. */
    CHECK_STATUS(tarnivo_map_read_project(map, "api_sequence.tnv"), TARNIVO_OK);
    /* A missing project is a file error. */
    CHECK_STATUS(tarnivo_map_read_project(map, "missing.tnv"), TARNIVO_ERROR_FILE);
    /* Only two short lines, with CRLF endings. */
    write_text("short.tnv", "name\r\nfile\r\n");
    CHECK_STATUS(tarnivo_map_read_project(map, "short.tnv"), TARNIVO_ERROR_DATA);
    /* A failed read leaves the map as it was. */
    CHECK(tarnivo_map_complete(map) == 1);
    /* Bad settings for these data. */
    CHECK_STATUS(tarnivo_settings_set(s, "precision", "0"), TARNIVO_OK);
    /* set takes "0", but setup checks it against the data and refuses, naming Precision. */
    CHECK_STATUS(tarnivo_map_setup(map, data, s), TARNIVO_ERROR_DATA);
    CHECK(contains(tarnivo_map_message(map), "Precision"));
    /* Settings are required. */
    CHECK_STATUS(tarnivo_map_setup(map, data, NULL), TARNIVO_ERROR_ARGUMENT);
    {
        tarnivo_data* empty = tarnivo_data_new();
        /* Data with no individuals are refused at setup. */
        CHECK_STATUS(tarnivo_map_setup(map, empty, back), TARNIVO_ERROR_DATA);
        tarnivo_data_free(empty);
    }
    tarnivo_map_free(map);
    tarnivo_settings_free(s);
    tarnivo_settings_free(back);
    tarnivo_data_free(data);
    tarnivo_data_free(copy);
}

static void test_map_null_and_exports(void) {
    tarnivo_data* data = example_data();
    tarnivo_settings* s = small_settings(data, "sequence");
    tarnivo_map* map = tarnivo_map_new();
    /* Used first for the stopped check, then for the projected data. */
    tarnivo_map* stopped = tarnivo_map_new();
    struct stopper stopper = {0, 0, 0, 0, NULL, 0};
    /* Options for a 3 × 3 grid of the check's own. */
    const char* fine_grid[] = {"lines", "3", "columns", "3", NULL};
    const char* bad_fdr[] = {"fdr", "100", NULL};
    /* Room for the 5 × 4 = 20 cells. */
    double value = 0, p[20], significant[20], *q;
    int status, i;
    char command[4096];

    CHECK_STATUS(tarnivo_map_setup(map, data, s), TARNIVO_OK);
    /* The check and the exports need a computed map. */
    CHECK_STATUS(tarnivo_map_null(map, 9, NULL, 1, NULL, NULL), TARNIVO_ERROR_STATE);
    CHECK_STATUS(tarnivo_map_export(map, "early.png", (const char* []){"map", "bandwidth", NULL}),
                 TARNIVO_ERROR_STATE);
    CHECK_STATUS(tarnivo_map_compute(map, 1, NULL, NULL), TARNIVO_OK);
    /* Before the check, there is no value and no cell p-value grid. */
    CHECK_STATUS(tarnivo_map_null_value(map, "maps", &value), TARNIVO_ERROR_STATE);
    CHECK_STATUS(tarnivo_map_grid(map, TARNIVO_CELL_P_VALUE, p), TARNIVO_ERROR_STATE);
    /* Zero maps is refused. */
    CHECK_STATUS(tarnivo_map_null(map, 0, NULL, 1, NULL, NULL), TARNIVO_ERROR_ARGUMENT);
    /* An fdr of 100 is refused. */
    CHECK_STATUS(tarnivo_map_null(map, 9, bad_fdr, 1, NULL, NULL), TARNIVO_ERROR_ARGUMENT);

    /* The check on the map's grid, then as the command line runs it. */
    CHECK_STATUS(tarnivo_map_null(map, 9, NULL, 1, stop_after, &stopper), TARNIVO_OK);
    /* 9 maps × 20 cells = 180 steps, and the last call reports all 180. */
    CHECK(stopper.total == 9 * 20 && stopper.last_done == stopper.total);
    CHECK_STATUS(tarnivo_map_null_value(map, "maps", &value), TARNIVO_OK);
    CHECK(value == 9);
    CHECK_STATUS(tarnivo_map_null_value(map, "p-cells", &value), TARNIVO_OK);
    /* p-cells lies in (0, 1]. */
    CHECK(value > 0 && value <= 1);
    CHECK_STATUS(tarnivo_map_null_value(map, "colour", &value), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_grid(map, TARNIVO_CELL_P_VALUE, p), TARNIVO_OK);
    CHECK_STATUS(tarnivo_map_grid(map, TARNIVO_SIGNIFICANT, significant), TARNIVO_OK);
    for (i = 0; i < 20; ++i) {
        /* The lower bound 0.1 equals 1/(9 + 1) for the 9 null maps. */
        CHECK(p[i] >= 0.1 && p[i] <= 1);
        CHECK(significant[i] == 0 || significant[i] == 1);
    }
    /* 9 names no grid. */
    CHECK_STATUS(tarnivo_map_grid(map, 9, p), TARNIVO_ERROR_ARGUMENT);
    CHECK_STATUS(tarnivo_map_write_project(map, "checked.tnv", NULL), TARNIVO_OK);
    /* The CLI checks a copy of the computed project from test_map_compute with the same 9 maps on
       one thread. */
    snprintf(command, sizeof command, "cp api_sequence.tnv cli_checked.tnv && %s null cli_checked.tnv --maps 9 --threads 1", cli);
    CHECK(run(command) == 0);
    /* The API's checked project must equal the CLI's byte for byte. */
    CHECK(same_files("checked.tnv", "cli_checked.tnv"));

    /* Stopped and gone on with: the same result. */
    CHECK_STATUS(tarnivo_map_read_project(stopped, "api_sequence.tnv"), TARNIVO_OK);
    /* Stop at 30 of the 180 steps. */
    stopper.stop_at = 30;
    status = tarnivo_map_null(stopped, 9, NULL, 1, stop_after, &stopper);
    CHECK_STATUS(status, TARNIVO_CANCELLED);
    /* A stopped check gives no values. */
    CHECK_STATUS(tarnivo_map_null_value(stopped, "maps", &value), TARNIVO_ERROR_STATE);
    /* Run again from the start, it completes. */
    CHECK_STATUS(tarnivo_map_null(stopped, 9, NULL, 1, NULL, NULL), TARNIVO_OK);
    CHECK_STATUS(tarnivo_map_write_project(stopped, "checked_again.tnv", NULL), TARNIVO_OK);
    /* The result is byte-identical to the uninterrupted check. */
    CHECK(same_files("checked.tnv", "checked_again.tnv"));
    /* On a grid of its own: the numbers, no cell p-values. */
    CHECK_STATUS(tarnivo_map_null(stopped, 4, fine_grid, 1, NULL, NULL), TARNIVO_OK);
    /* The check on its own grid records its 4 maps. */
    CHECK_STATUS(tarnivo_map_null_value(stopped, "maps", &value), TARNIVO_OK);
    CHECK(value == 4);
    /* On a grid of its own there are no per-cell p-values for the map's grid. */
    CHECK_STATUS(tarnivo_map_grid(stopped, TARNIVO_CELL_P_VALUE, p), TARNIVO_ERROR_STATE);

    /* The exports, as tarnivo-cli export writes them. */
    {
        static const struct {
            const char* file;
            /* Up to three option pairs and the closing NULL; {NULL} gives no options. */
            const char* options[7];
            int status;
        } cases[] = {
            {"map.csv", {NULL}, TARNIVO_OK},
            {"map.png", {"map", "bandwidth", "points", "1", NULL}, TARNIVO_OK},
            {"map.svg", {"map", "systemic", "scale", "percentile", NULL}, TARNIVO_OK},
            {"map.tif", {"map", "bandwidth", NULL}, TARNIVO_OK},
            {"map.asc", {"map", "systemic", "crs", "EPSG:32631", NULL}, TARNIVO_OK},
            {"map.png", {NULL}, TARNIVO_ERROR_ARGUMENT},
            {"map.doc", {"map", "bandwidth", NULL}, TARNIVO_ERROR_ARGUMENT},
            {"map.png", {"map", "height", NULL}, TARNIVO_ERROR_ARGUMENT},
            {"map.csv", {"scale", "log", NULL}, TARNIVO_ERROR_ARGUMENT},
            {"map.png", {"map", "bandwidth", "crs", "EPSG:4326", NULL}, TARNIVO_ERROR_ARGUMENT},
            {"map.png", {"map", "bandwidth", "size", "9", NULL}, TARNIVO_ERROR_ARGUMENT},
            {"no/such/folder/map.png", {"map", "bandwidth", NULL}, TARNIVO_ERROR_FILE},
        };
        size_t k;
        for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
            /* Only the status is checked; on a mismatch the message is printed to help. */
            status = tarnivo_map_export(map, cases[k].file, cases[k].options);
            if (status != cases[k].status) {
                fprintf(stderr, "export %s: %d %s\n", cases[k].file, status, tarnivo_map_message(map));
                ++failures;
            }
        }
        /* map.csv and map.png were just written by the first two cases from the same computed and
           checked map as checked.tnv. */
        snprintf(command, sizeof command,
                 "%s export checked.tnv --output cli_map.csv && %s export checked.tnv --map bandwidth "
                 "--points --output cli_map.png",
                 cli, cli);
        CHECK(run(command) == 0);
        CHECK(same_files("map.csv", "cli_map.csv"));
        /* --points on the command line matches the option pair "points" "1". */
        CHECK(same_files("map.png", "cli_map.png"));
    }
    /* Plane coordinates without a .prj: no system. */
    CHECK(tarnivo_map_crs(map) != NULL && strcmp(tarnivo_map_crs(map), "") == 0);

    /* Projected data: the system of their projection. */
    {
        const double lon[] = {2.35, 2.36, 2.40, 2.30};
        const double lat[] = {48.85, 48.86, 48.90, 48.80};
        /* One locus, two alleles for each of the four individuals. */
        const int alleles[] = {1, 2, 1, 1, 2, 2, 1, 2};
        const char* lonlat[] = {"crs", "EPSG:4326", NULL};
        tarnivo_data* places = tarnivo_data_new();
        tarnivo_settings* t = tarnivo_settings_new();
        CHECK_STATUS(tarnivo_data_set_arrays(places, 4, 1, NULL, lon, lat, alleles, lonlat), TARNIVO_OK);
        CHECK_STATUS(tarnivo_settings_derive(t, places), TARNIVO_OK);
        CHECK_STATUS(tarnivo_settings_set(t, "lines", "3"), TARNIVO_OK);
        CHECK_STATUS(tarnivo_settings_set(t, "columns", "3"), TARNIVO_OK);
        CHECK_STATUS(tarnivo_settings_set(t, "permutations", "5"), TARNIVO_OK);
        /* stopped is set up anew, leaving its checked project behind. */
        CHECK_STATUS(tarnivo_map_setup(stopped, places, t), TARNIVO_OK);
        /* These points lie in zone 31 north, as in test_data_arrays. */
        CHECK(contains(tarnivo_map_crs(stopped), "31N"));
        /* Seed 0: drawn from the clock, told by tarnivo_map_seed. */
        CHECK(tarnivo_map_seed(stopped) > 0);
        /* The seed was never set for t, so it keeps the fresh value 0. */
        CHECK_STATUS(tarnivo_map_compute(stopped, 1, NULL, NULL), TARNIVO_OK);
        CHECK_STATUS(tarnivo_map_export(stopped, "utm.tif", (const char* []){"map", "bandwidth", NULL}),
                     TARNIVO_OK);
        q = grid_of(stopped, TARNIVO_BANDWIDTH);
        /* The last cell of the 3 × 3 grid has a value. */
        CHECK(!isnan(q[8]));
        free(q);
        tarnivo_settings_free(t);
        tarnivo_data_free(places);
    }
    tarnivo_map_free(map);
    tarnivo_map_free(stopped);
    tarnivo_settings_free(s);
    tarnivo_data_free(data);
}

/* Run with TARNIVO_IO_MODULE naming a file that is not there: what needs
   the import and export module fails with TARNIVO_ERROR_MODULE and a
   message naming it; the rest works, in the library and in tarnivo-cli. */
static void test_without_module(void) {
    tarnivo_data* data = example_data();
    tarnivo_data* other = tarnivo_data_new();
    tarnivo_settings* s = small_settings(data, "sequence");
    tarnivo_map* map = tarnivo_map_new();
    const double x[] = {1, 2};
    const int alleles[] = {1, 2, 1, 1};
    char command[4096], path[1024];
    CHECK_STATUS(tarnivo_map_setup(map, data, s), TARNIVO_OK);
    CHECK_STATUS(tarnivo_map_compute(map, 1, NULL, NULL), TARNIVO_OK);
    /* A PNG needs the module, and the message must name the file that was looked for. */
    CHECK_STATUS(tarnivo_map_export(map, "map.png", (const char* []){"map", "bandwidth", NULL}),
                 TARNIVO_ERROR_MODULE);
    CHECK(contains(tarnivo_map_message(map), "no-such-module.so"));
    CHECK_STATUS(tarnivo_map_export(map, "map.tif", (const char* []){"map", "systemic", NULL}),
                 TARNIVO_ERROR_MODULE);
    /* A table needs no module. */
    CHECK_STATUS(tarnivo_map_export(map, "map.csv", NULL), TARNIVO_OK);
    /* Without the module the map's system is NULL, not the empty string it is with the module. */
    CHECK(tarnivo_map_crs(map) == NULL);
    /* Setting arrays needs the module even without a crs option. */
    CHECK_STATUS(tarnivo_data_set_arrays(other, 2, 1, NULL, x, x, alleles, NULL), TARNIVO_ERROR_MODULE);
    snprintf(path, sizeof path, "%s/tests/data/import/beetles.csv", source_dir);
    CHECK_STATUS(tarnivo_data_import(other, path, NULL), TARNIVO_ERROR_MODULE);
    CHECK(contains(tarnivo_data_message(other), "no-such-module.so"));
    /* Writing a project needs no module. */
    CHECK_STATUS(tarnivo_map_write_project(map, "alone.tnv", NULL), TARNIVO_OK);
    /* The CLI must compute and export a table; the PNG export must fail (the !) and leave no x.png
       behind. */
    snprintf(command, sizeof command,
             "%s compute alone.tnv && %s export alone.tnv --output x.csv && "
             "! %s export alone.tnv --map bandwidth --output x.png && test ! -e x.png",
             cli, cli, cli);
    CHECK(run(command) == 0);
    tarnivo_map_free(map);
    tarnivo_settings_free(s);
    tarnivo_data_free(data);
    tarnivo_data_free(other);
}

int main(int argc, char** argv) {
    /* Exactly one extra argument, --without-module, picks the module-less run. */
    int without_module = argc == 5 && strcmp(argv[4], "--without-module") == 0;
    if (argc != 4 && !without_module) {
        fprintf(stderr, "usage: test_api SOURCE_DIR CLI WORK_DIR [--without-module]\n");
        return 2;
    }
    source_dir = argv[1];
    cli = argv[2];
    {
        /* A fresh folder of its own for every run. */
        char folder[] = "run-XXXXXX";
        /* mkdtemp replaces the XXXXXX in folder with a new, unique directory under WORK_DIR; all
           the relative files the tests write land there, so copy.txt does not exist before its
           first write. */
        if (chdir(argv[3]) != 0 || mkdtemp(folder) == NULL || chdir(folder) != 0) {
            perror(argv[3]);
            return 2;
        }
    }
    /* This run only tests what works without the module; the other tests are not run. */
    if (without_module) {
        test_without_module();
        if (failures != 0) {
            fprintf(stderr, "%d check(s) failed\n", failures);
            return 1;
        }
        printf("every check passed\n");
        return 0;
    }
    /* Order matters: test_map_compute("sequence") writes api_sequence.tnv, which test_map_projects
       and test_map_null_and_exports read. */
    test_status_and_version();
    test_null_handles();
    test_data_arrays();
    test_data_files();
    test_settings();
    test_map_compute("sequence");
    test_map_compute("rows");
    test_map_projects();
    test_map_null_and_exports();
    /* Any counted failure gives exit status 1; usage and folder errors give 2. */
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("every check passed\n");
    return 0;
}
