// Genotypes in the formats users have, turned into a genotype file: one
// reader per format, all filling an ImportedGenotypes, then the
// coordinates (from the input or a separate table), then one writer.
#pragma once

#include <string>
#include <vector>

#include "genotypes/import_data.h"

enum class ImportFormat { Genepop, Structure, Table, Vcf };

// "genepop", "structure", "table", "vcf"; false for anything else.
bool importFormatFromName(const std::string& name, ImportFormat& format);
const char* importFormatName(ImportFormat format);
// From the file name's extension, then from its first bytes; an
// ImportError when neither tells.
ImportFormat guessImportFormat(const std::string& path);

// Whether the file at path, which is not a genotype file, holds genotypes
// in a format the import turns into one: GENEPOP or VCF/BCF (by the name's
// extension or the content, as guessImportFormat tells them), STRUCTURE (by
// the extension alone: its content looks like too many other texts).
bool looksImportable(const std::string& path, ImportFormat& format);

// GENEPOP: a title line, locus names (one per line or comma-separated),
// "Pop" lines, then "name , genotypes" with 2- or 3-digit alleles
// ("120124": 120 and 124; "00"/"000" missing).
ImportedGenotypes importGenepop(const std::string& path);

struct StructureLayout {
    bool oneRow = false;      // one row per individual, two columns per locus
    bool locusNames = false;  // the first line names the loci
    int extraColumns = 0;     // columns between the identifier and the alleles
};
// STRUCTURE: white-space separated, two rows per individual (or one row by
// the layout); -9 missing.
ImportedGenotypes importStructure(const std::string& path, const StructureLayout& layout);

// A CSV or TSV table with a header: identifier, then x and y (or lon and
// lat) when the header names them, then per locus one column "a/b" or two
// columns. Missing: "NA", empty, an allele 0, -1 or -9 ("0/0", "NA/NA").
ImportedGenotypes importTable(const std::string& path);

// VCF or BCF: diploid GT calls; an allele is its index (0 for REF); "."
// missing. Haploid and polyploid calls are refused.
ImportedGenotypes importVcf(const std::string& path);

// A coordinates table: CSV or TSV, a header naming "id" and "x","y" or
// "lon","lat" (or "longitude","latitude").
struct CoordinatesTable {
    std::vector<std::string> ids, x, y;
    std::vector<long> lines;
    bool lonLat = false;
};
CoordinatesTable readCoordinatesTable(const std::string& path);
// Gives every individual the coordinates of its identifier; individuals
// without any are refused with their names. Returns the identifiers of
// the table that match no individual.
std::vector<std::string> attachCoordinates(ImportedGenotypes& data, const CoordinatesTable& table,
                                           const std::string& tablePath);

// Whole-number coordinates for the genotype file.
struct CoordinateOptions {
    std::string crs;    // "EPSG:CODE" of the input's coordinates, empty when unknown
    std::string toCrs;  // "EPSG:CODE" or "utm" (the default for longitudes and latitudes)
};
struct ResolvedCoordinates {
    std::vector<long long> x, y;
    long long factor = 1;         // decimals multiplied by this power of ten
    bool projected = false;       // longitudes/latitudes (or --crs) projected with PROJ
    std::string fromCrs, toCrs;   // "EPSG:4326", "EPSG:32631"
    std::string toCrsName;        // "WGS 84 / UTM zone 31N"
    std::string wkt;              // WKT of the resulting system, empty when unknown
};
ResolvedCoordinates resolveCoordinates(const ImportedGenotypes& data,
                                       const CoordinateOptions& options,
                                       const std::string& sourcePath);

// Writes the genotype file (TAB, LF, a final LF) through a temporary file
// in the target folder renamed into place, and, when wkt is not empty,
// the coordinate system beside it (prjPathFor). Refuses to replace an
// existing file unless force. The written file passes the check.
void writeImportedGenotypes(const ImportedGenotypes& data, const ResolvedCoordinates& coordinates,
                            const std::string& output, bool force);
// "data.txt" -> "data.prj".
std::string prjPathFor(const std::string& output);

// The whole import short of writing: read, coordinates attached, made
// whole. What the command-line tool reports and the application previews.
struct ImportRequest {
    std::string input;
    std::string coordinates;  // a coordinates table, empty when the input holds them
    bool formatGiven = false;
    ImportFormat format = ImportFormat::Table;
    StructureLayout structure;
    CoordinateOptions crs;
};
struct ImportPreview {
    ImportFormat format = ImportFormat::Table;
    ImportedGenotypes data;
    ResolvedCoordinates coordinates;
    int renamedIdentifiers = 0;                    // spaces turned into '_'
    std::vector<std::string> unusedCoordinates;    // table identifiers matching no individual
};
ImportPreview prepareImport(const ImportRequest& request);

// What an import will write, for a look before writing: the counts, the
// first individuals and the range of the coordinates as they will be written.
std::string importPreviewText(const ImportPreview& preview, std::size_t firstIndividuals = 5);
