// The import readers: GENEPOP, STRUCTURE (each layout), tables and the
// coordinates table, then the coordinates made whole and the writer.
//
// Properties: a reader either refuses with an ImportError naming the file,
// or gives every individual two alleles per locus, each -1 or above; and
// a file it accepted, with coordinates that can be made whole, is written
// as a genotype file that the check accepts with the same counts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "genotypes/genotype_file.h"
#include "genotypes/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int selector = data[0] % 6;
    const std::string path = writeScratchFile("input", data + 1, size - 1);
    ImportedGenotypes imported;
    try {
        switch (selector) {
            case 0: imported = importGenepop(path); break;
            case 1: imported = importStructure(path, StructureLayout{}); break;
            case 2: imported = importStructure(path, StructureLayout{true, true, 1}); break;
            case 3: imported = importTable(path); break;
            case 4: {
                const CoordinatesTable table = readCoordinatesTable(path);
                FUZZ_CHECK(table.ids.size() == table.x.size() && table.ids.size() == table.y.size() &&
                               table.ids.size() == table.lines.size(),
                           "coordinates table columns of different lengths");
                return 0;
            }
            default: imported = importGenepop(path); break;
        }
    } catch (const ImportError& e) {
        FUZZ_CHECK(std::string(e.what()).rfind(path, 0) == 0, "a refusal not naming the file: %s", e.what());
        return 0;
    }
    FUZZ_CHECK(imported.ids.size() == imported.alleles.size(), "individuals and genotypes differ");
    for (std::size_t i = 0; i < imported.alleles.size(); ++i) {
        const std::vector<int> a = imported.alleles[i];
        FUZZ_CHECK(a.size() == 2 * imported.loci.size(), "%zu alleles for %zu loci", a.size(),
                   imported.loci.size());
        for (int v : a) FUZZ_CHECK(v >= -1, "allele %d", v);
    }
    if (imported.ids.empty() || imported.loci.empty()) return 0;
    if (imported.x.empty()) {
        imported.x.assign(imported.ids.size(), "1.5");
        imported.y.assign(imported.ids.size(), "-2");
    }
    const std::string output = fuzzScratchDir() + "/out.txt";
    try {
        normaliseIdentifiers(imported, path);
        const ResolvedCoordinates c = resolveCoordinates(imported, CoordinateOptions{}, path);
        writeImportedGenotypes(imported, c, output, true);
    } catch (const ImportError&) {
        return 0;
    }
    const GenotypeCheck check = checkGenotypeFile(output);
    FUZZ_CHECK(check.ok, "written file refused: %s", check.message.c_str());
    FUZZ_CHECK(check.individuals == static_cast<int>(imported.ids.size()) &&
                   check.loci == static_cast<int>(imported.loci.size()),
               "written file holds other counts");
    ::unlink(output.c_str());
    return 0;
}
