/*
 * Reads genotypes from a file and summarises them before they are written. prepareImport takes the
 * request's format, or the guessed one, and dispatches to the reader for it. It rejects a result
 * with no individuals or no loci, then matches an optional coordinates table to the individuals,
 * resolves the coordinates and replaces spaces in identifiers, all on the preview's own data.
 * importPreviewText only reads a finished ImportPreview and turns it into text.
 */
#include "genotypes/import.h"

#include <algorithm>

ImportPreview prepareImport(const ImportRequest& request) {
    ImportPreview preview;
    preview.format = request.formatGiven ? request.format : guessImportFormat(request.input);
    switch (preview.format) {
        case ImportFormat::Genepop: preview.data = importGenepop(request.input); break;
        case ImportFormat::Structure:
            preview.data = importStructure(request.input, request.structure);
            break;
        case ImportFormat::Table: preview.data = importTable(request.input); break;
        case ImportFormat::Vcf: preview.data = importVcf(request.input); break;
    }
    ImportedGenotypes& data = preview.data;
    if (data.ids.empty()) throw ImportError(request.input + ": holds no individuals");
    if (data.loci.empty()) throw ImportError(request.input + ": holds no loci");
    // With a table given, attachCoordinates fills the coordinates from it and returns the table's
    // places that matched no individual; the preview text lists them.
    if (!request.coordinates.empty()) {
        const CoordinatesTable table = readCoordinatesTable(request.coordinates);
        preview.unusedCoordinates = attachCoordinates(data, table, request.coordinates);
    }
    // Runs with or without a table, since the input itself can carry coordinates (a genotype table
    // with x/y or lon/lat columns).
    preview.coordinates = resolveCoordinates(data, request.crs, request.input);
    // After the matching: the table names individuals as the input does.
    preview.renamedIdentifiers = normaliseIdentifiers(data, request.input);
    return preview;
}

std::string importPreviewText(const ImportPreview& preview, std::size_t firstIndividuals) {
    const ImportedGenotypes& data = preview.data;
    const ResolvedCoordinates& c = preview.coordinates;
    std::string text = std::string(importFormatName(preview.format)) + ": " +
                       std::to_string(data.ids.size()) + " individuals, " +
                       std::to_string(data.loci.size()) + " loci.\n";
    if (preview.renamedIdentifiers > 0) {
        text += std::to_string(preview.renamedIdentifiers) +
                " identifier(s) with spaces will be written with '_'.\n";
    }
    if (!preview.unusedCoordinates.empty()) {
        text += std::to_string(preview.unusedCoordinates.size()) +
                " place(s) match no individual: " + nameList(preview.unusedCoordinates) + ".\n";
    }
    if (c.projected) {
        text += "Coordinates projected from " + c.fromCrs + " to " + c.toCrs +
                (c.toCrsName.empty() ? "" : " (" + c.toCrsName + ")") + ", in whole metres.\n";
    } else if (c.factor != 1) {
        text += "Coordinates multiplied by " + std::to_string(c.factor) + ".\n";
    }
    if (!c.x.empty()) {
        // The range starts from the first individual, so c.y must be at least as long as c.x; e.g.
        // x values 5, -2 and 9 give "X from -2 to 9".
        long long minX = c.x[0], maxX = c.x[0], minY = c.y[0], maxY = c.y[0];
        for (std::size_t i = 1; i < c.x.size(); ++i) {
            minX = std::min(minX, c.x[i]);
            maxX = std::max(maxX, c.x[i]);
            minY = std::min(minY, c.y[i]);
            maxY = std::max(maxY, c.y[i]);
        }
        text += "X from " + std::to_string(minX) + " to " + std::to_string(maxX) + ", Y from " +
                std::to_string(minY) + " to " + std::to_string(maxY) + ".\n";
    }
    text += "\nFirst individuals (identifier, X, Y, alleles):\n";
    // Shows at most firstIndividuals rows and indexes c.x and c.y by individual, so the
    // coordinates must hold one entry per listed individual.
    for (std::size_t i = 0; i < data.ids.size() && i < firstIndividuals; ++i) {
        text += data.ids[i] + "  " + std::to_string(c.x[i]) + "  " + std::to_string(c.y[i]) + " ";
        const std::vector<int> a = data.alleles[i];
        // At most 12 allele values per individual, then " ..." for longer rows; e.g. 30 values
        // show the first 12 followed by " ...".
        for (std::size_t k = 0; k < a.size() && k < 12; ++k) text += " " + std::to_string(a[k]);
        if (a.size() > 12) text += " ...";
        text += "\n";
    }
    // e.g. 250 individuals with firstIndividuals 10 add "... and 240 more."
    if (data.ids.size() > firstIndividuals) {
        text += "... and " + std::to_string(data.ids.size() - firstIndividuals) + " more.\n";
    }
    return text;
}
