#include "genotypes/import.h"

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
    if (!request.coordinates.empty()) {
        const CoordinatesTable table = readCoordinatesTable(request.coordinates);
        preview.unusedCoordinates = attachCoordinates(data, table, request.coordinates);
    }
    preview.coordinates = resolveCoordinates(data, request.crs, request.input);
    // After the matching: the table names individuals as the input does.
    preview.renamedIdentifiers = normaliseIdentifiers(data, request.input);
    return preview;
}
