/*
 * Matches each genotype individual to a coordinates-table row by identifier, then copies that
 * row's x and y text and line number, along with the table's lonLat setting, into the genotypes.
 * Repeated table identifiers, and individuals with no row, each raise ImportError listing every
 * offender. Table identifiers that no individual used are returned to the caller.
 */
#include <map>

#include "genotypes/import.h"

std::vector<std::string> attachCoordinates(ImportedGenotypes& data, const CoordinatesTable& table,
                                           const std::string& tablePath) {
    std::map<std::string, std::size_t> rows;
    std::vector<std::string> duplicates;
    for (std::size_t k = 0; k < table.ids.size(); ++k)
        if (!rows.emplace(table.ids[k], k).second) duplicates.push_back(table.ids[k]);
    if (!duplicates.empty()) {
        throw ImportError(tablePath + ": identifiers given more than one place: " +
                          nameList(duplicates));
    }
    std::vector<std::string> missing;
    std::vector<bool> used(table.ids.size(), false);
    data.x.assign(data.ids.size(), std::string());
    data.y.assign(data.ids.size(), std::string());
    // Recording each row's table line lets later coordinate errors in resolveCoordinates point
    // into the table.
    data.coordinateLines.assign(data.ids.size(), 0);
    data.coordinateSource = tablePath;
    for (std::size_t i = 0; i < data.ids.size(); ++i) {
        auto it = rows.find(data.ids[i]);
        if (it == rows.end()) {
            missing.push_back(data.ids[i]);
            continue;
        }
        used[it->second] = true;
        data.x[i] = table.x[it->second];
        data.y[i] = table.y[it->second];
        data.coordinateLines[i] = table.lines[it->second];
    }
    if (!missing.empty()) {
        throw ImportError(tablePath + ": no coordinates for " + std::to_string(missing.size()) +
                          " individual(s): " + nameList(missing));
    }
    data.lonLat = table.lonLat;
    std::vector<std::string> unused;
    for (std::size_t k = 0; k < table.ids.size(); ++k)
        if (!used[k]) unused.push_back(table.ids[k]);
    return unused;
}
