/*
 * Implements the import command: the arguments become an ImportRequest, prepareImport reads and
 * converts the input into an ImportPreview, and writeImportedGenotypes writes its data and
 * coordinates to --output. A summary is then printed and the written file is read back with
 * checkGenotypeFile. Malformed arguments are reported through usageError before any file is read.
 * An ImportError thrown while preparing or writing ends the command with the bad-input status. The
 * summary is built from the preview only after the write has returned.
 */
#include <iostream>

#include "cli/cli.h"
#include "common/number_text.h"
#include "genotypes/genotype_file.h"
#include "genotypes/import.h"

namespace {

// Printed as is for --help. The option names it lists match the two lists given to
// Arguments::parse in runImport, so renaming or adding an option means changing both places.
const char* const kHelp =
    "Usage: tarnivo-cli import INPUT --output GENOTYPES.txt [OPTIONS]\n"
    "\n"
    "Turns genotypes in another format into a genotype file that 'check' accepts:\n"
    "TAB-separated, one line per individual in input order, the alleles of each locus\n"
    "in input order, -1 for a missing allele. Identifiers with spaces get '_';\n"
    "duplicated identifiers are refused.\n"
    "\n"
    "Formats (--format, else guessed from the extension, then the content):\n"
    "  genepop    a title line, the locus names (one per line or comma-separated),\n"
    "             \"Pop\" lines, then \"name , genotypes\"; 2- or 3-digit alleles\n"
    "             (120124: alleles 120 and 124; 00 or 000 is a missing allele).\n"
    "             Extensions .gen, .genepop, .gp.\n"
    "  structure  white-space separated, two rows per individual (identifier, alleles);\n"
    "             -9 is a missing allele. Extensions .str, .stru, .structure.\n"
    "  table      CSV (',' or ';') or TSV with a header: the identifier, then x and y\n"
    "             (or lon and lat) when the header names them, then per locus either\n"
    "             one column \"a/b\" or two columns. Missing: NA, empty, an allele 0,\n"
    "             -1 or -9 (so \"0/0\" and \"NA\" are a missing genotype). Extensions\n"
    "             .csv, .tsv.\n"
    "  vcf        VCF or BCF (also bgzipped): the diploid GT calls of every site, one\n"
    "             locus per site; an allele is its index (0 for REF, 1, 2... for the\n"
    "             ALT alleles); '.' is missing. Haploid and polyploid calls are refused.\n"
    "\n"
    "Coordinates come from the table's x/y or lon/lat columns or from --coordinates\n"
    "TABLE, matched by identifier. Longitudes and latitudes (lon/lat columns or\n"
    "--crs EPSG:4326) are projected with PROJ to metres in the UTM zone of the data's\n"
    "centre (or --to-crs) and rounded to whole metres; the system is written beside\n"
    "the output as GENOTYPES.prj (WKT). Other decimal coordinates are multiplied by\n"
    "the smallest power of ten that makes them whole (at most 1000000), and the\n"
    "factor is reported.\n"
    "\n"
    "Options:\n"
    "  --output FILE              the genotype file to write (required)\n"
    "  --coordinates TABLE        CSV or TSV with a header naming id and x, y or lon, lat\n"
    "  --format NAME              genepop, structure, table or vcf\n"
    "  --crs EPSG:CODE            the coordinate reference system of the coordinates\n"
    "  --to-crs EPSG:CODE|utm     the projected system to write (default: utm)\n"
    "  --structure-one-row        STRUCTURE: one row per individual, two columns per locus\n"
    "  --structure-locus-names    STRUCTURE: the first line names the loci\n"
    "  --structure-extra-columns N\n"
    "                             STRUCTURE: N columns (population, flags...) between\n"
    "                             the identifier and the alleles, skipped\n"
    "  --force                    replace the output (and its .prj) when it exists\n"
    "  --help                     show this help\n"
    "\n"
    "Exit status 1 and no output written when the input is malformed; the message\n"
    "names the file and the line (and column).\n";

}  // namespace

// Returns kExitOk, kExitBadInput when an ImportError is caught, or the usage status from
// usageError. The arguments are checked in this order: parse, --help, exactly one INPUT, a
// non-empty --output, --format, --structure-extra-columns, then an output that names no input. The
// first check that fails decides the message.
int runImport(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    // The first list names the options that take a value; the second names flags that take none.
    if (!arguments.parse(args,
                         {"--output", "--coordinates", "--format", "--crs", "--to-crs",
                          "--structure-extra-columns"},
                         {"--force", "--structure-one-row", "--structure-locus-names", "--help"},
                         error)) {
        return usageError("import", error);
    }
    // --help is handled before the positional check, so 'import --help' with no INPUT still prints
    // the help.
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    // No positional and several positionals get different messages; for example, 'import a.gen
    // b.gen' reports too many arguments.
    if (arguments.positional().size() != 1) {
        return usageError("import", arguments.positional().empty() ? "missing INPUT file"
                                                                   : "too many arguments");
    }
    const std::string* output = arguments.value("--output");
    // An empty value, such as --output '', is refused like a missing one.
    if (output == nullptr || output->empty()) return usageError("import", "missing --output GENOTYPES.txt");

    ImportRequest request;
    request.input = arguments.positional()[0];
    // formatGiven marks that the user named the format. When it is left unset, the format is
    // guessed from the extension and then the content, as the help describes.
    if (const std::string* v = arguments.value("--format")) {
        if (!importFormatFromName(*v, request.format)) {
            return usageError("import", "unknown format '" + *v +
                                            "' (genepop, structure, table or vcf)");
        }
        request.formatGiven = true;
    }
    if (const std::string* v = arguments.value("--coordinates")) request.coordinates = *v;
    if (const std::string* v = arguments.value("--crs")) request.crs.crs = *v;
    if (const std::string* v = arguments.value("--to-crs")) request.crs.toCrs = *v;
    request.structure.oneRow = arguments.has("--structure-one-row");
    request.structure.locusNames = arguments.has("--structure-locus-names");
    if (const std::string* v = arguments.value("--structure-extra-columns")) {
        // The four-character limit caps the count at 9999 before integerFromText converts it, so
        // '12345' is refused even though it is a whole number.
        if (!isNumberText(*v, kOptionWhole) || v->size() > 4) {
            return usageError("import", "--structure-extra-columns needs a whole number");
        }
        request.structure.extraColumns = integerFromText(*v);
    }
    // The paths are compared as strings, so only the same spelling of the input or coordinates
    // path is caught here.
    if (*output == request.input || (!request.coordinates.empty() && *output == request.coordinates)) {
        return usageError("import", "--output must not be an input file");
    }

    try {
        // Everything is read and converted before the output is touched; --force decides whether
        // an existing output and its .prj may be replaced.
        const ImportPreview preview = prepareImport(request);
        writeImportedGenotypes(preview.data, preview.coordinates, *output,
                               arguments.has("--force"));
        const ResolvedCoordinates& c = preview.coordinates;
        std::cout << "Read " << preview.data.ids.size() << " individuals and "
                  << preview.data.loci.size() << " loci from " << request.input << " ("
                  << importFormatName(preview.format) << ").\n";
        // Counts the identifiers whose spaces became '_'; nothing is printed when the count is
        // zero.
        if (preview.renamedIdentifiers > 0) {
            std::cout << preview.renamedIdentifiers
                      << " identifier(s) held spaces, written with '_' instead.\n";
        }
        // These are identifiers found in the --coordinates table that match no individual in the
        // genotypes.
        if (!preview.unusedCoordinates.empty()) {
            std::cout << preview.unusedCoordinates.size() << " place(s) in " << request.coordinates
                      << " match no individual: " << nameList(preview.unusedCoordinates) << ".\n";
        }
        // The summary reports either a projection or a scale factor, never both. With the help's
        // rule, coordinates 12.5 and 3.25 need a factor of 100 to become 1250 and 325, and that
        // factor is what is printed.
        if (c.projected) {
            std::cout << "Coordinates projected from " << c.fromCrs << " to " << c.toCrs
                      << (c.toCrsName.empty() ? "" : " (" + c.toCrsName + ")")
                      << ", rounded to whole metres.\n";
        } else if (c.factor != 1) {
            std::cout << "Coordinates multiplied by " << c.factor
                      << " to make them whole numbers.\n";
        }
        // A non-empty WKT means a .prj file was written beside the output, and prjPathFor gives
        // its name.
        if (!c.wkt.empty()) std::cout << "Coordinate system written to " << prjPathFor(*output) << ".\n";
        const GenotypeCheck check = checkGenotypeFile(*output);
        std::cout << "Wrote " << *output << ". " << check.message << "\n";
    } catch (const ImportError& e) {
        std::cerr << "tarnivo-cli import: " << e.what() << "\n";
        return kExitBadInput;
    }
    return kExitOk;
}
