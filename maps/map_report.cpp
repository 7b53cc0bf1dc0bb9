/*
 * Writes a PDF report: one summary page of text sections, then the bandwidth and systemic map
 * figures on a page each. reportSummary reads the project header, the genotype file and the
 * computation record into titled sections of lines. exportReport loads the map source, applies the
 * sampled-area mask, and appends the mask choice to the second section. It draws the summary on an
 * A4 page, then resizes the PDF page to each figure's layout before drawing it. The file goes
 * through a temporary and is moved into place only when Cairo reports no error.
 */
#include "maps/map_report.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/number_text.h"
#include "genotypes/genotype_file.h"
#include "genotypes/heterozygote_deficit.h"
#include "maps/map_units.h"
#include "maps/output_file.h"
#include "project/computation_record.h"
#include "project/project_file.h"
#include "project/settings.h"
#include "tarnivo_version.h"

namespace {

// A4 portrait, in PDF points.
constexpr double kPageWidth = 595, kPageHeight = 842;  // A4 in points
constexpr double kMargin = 56;

std::string countText(long long n) { return std::to_string(n); }

// Places the baseline start at (x, y), with no alignment or wrapping.
void showText(cairo_t* cr, const std::string& s, double x, double y) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

// Distances as the computation takes them.
std::string distanceUnitOf(const MapUnits& u) {
    // A km bandwidth setting takes precedence over the coordinate unit. Degrees get the degree
    // sign with no space before it.
    return u.bandwidthInKm                     ? " km"
           : u.unit == CoordinateUnit::metres  ? " m"
           : u.unit == CoordinateUnit::degrees ? "\xC2\xB0"
                                               : " coordinate units";
}

}  // namespace

bool reportSummary(const std::string& projectPath, const MapSource& source,
                   std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                   std::string& error) {
    // Every failure happens before the first section is added, so sections is empty when false is
    // returned.
    sections.clear();
    ProjectHeader header;
    std::string reason;
    if (!readProjectHeader(projectPath, header, &reason)) {
        // The reader's own reason is preferred over the generic message.
        error = reason.empty() ? projectPath + ": not a project file." : reason;
        return false;
    }
    GenotypeLoad load = loadGenotypeFile(source.genotypePath);
    if (!load.ok()) {
        error = source.genotypePath + ": the genotype file of the project cannot be read (" +
                (load.readError.empty() ? load.check.caption : load.readError) + ").";
        return false;
    }
    const GenotypeTable& g = load.data.genotypes;
    const int individuals = g.individuals(), loci = g.loci();
    long long missing = 0;
    int fewest = 0, most = 0;
    double alleles = 0;
    // Per locus, negative entries count as missing and each distinct non-negative value as one
    // allele. Example: 2, 2, 5, -1 gives 2 alleles and 1 missing. fewest and most are seeded from
    // locus 0.
    for (int l = 0; l < loci; ++l) {
        std::set<double> seen;
        for (int r = 0; r < g.rows(); ++r) {
            if (g(r, l) < 0) ++missing;
            else seen.insert(g(r, l));
        }
        const int n = static_cast<int>(seen.size());
        fewest = l == 0 ? n : std::min(fewest, n);
        most = l == 0 ? n : std::max(most, n);
        alleles += n;
    }
    // The missing percentage is taken over rows times loci; with no rows or loci, it shows 0
    // instead of dividing by zero.
    const double copies = static_cast<double>(g.rows()) * loci;
    std::vector<std::string> data{
        "Genotype file: " + source.genotypePath,
        "Individuals: " + countText(individuals),
        "Loci: " + countText(loci),
        "Alleles per locus: " + plainNumber(loci > 0 ? alleles / loci : 0, 3) + " on average (" +
            countText(fewest) + " to " + countText(most) + ")",
        "Missing alleles: " + plainNumber(copies > 0 ? 100.0 * missing / copies : 0, 3) + " % (" +
            countText(missing) + " of " + countText(static_cast<long long>(copies)) + ")",
        deficitLine(heterozygoteDeficit(g)),
    };
    sections.push_back({"Data", data});

    ProjectRecord record;
    // The header's values go through a record so the settings come out as the computation converts
    // them.
    applyProjectHeader(header, record);
    const ComputationSettings s = convertSettings(record);
    const MapUnits& u = source.units;
    const std::string distanceUnit = distanceUnitOf(u);
    std::vector<std::string> settings{
        "Project: " + header.projectName,
        "Map: " + std::to_string(s.nbLines) + " lines x " + std::to_string(s.nbColumns) +
            " columns",
        "Number of permutations: " + std::to_string(s.nbPermutations),
        "Confidence level: " + plainNumber(s.confidenceLevel) + " %",
        "Maximum bandwidth: " + plainNumber(s.maxBandwidth) + distanceUnit,
        "Precision: " + plainNumber(s.precision) + distanceUnit,
        "Random seed: " + header.randomSeed,
        "Delta: " + plainNumber(s.delta),
        std::string("Coordinates: ") +
            (u.unit == CoordinateUnit::metres    ? "projected, metres"
             : u.unit == CoordinateUnit::degrees ? "longitude and latitude, degrees"
                                                 : "no coordinate system known") +
            (header.geographic != 0 ? " (geographic mode: distances in km)" : ""),
        "Random streams: " + optionName(header.options.streams),
        "Resampling: " + optionName(header.options.resampling),
        "Search start: " + optionName(header.options.searchStart),
        "Program: Tarnivo " + std::string(tarnivoVersion()),
    };
    sections.push_back({"Settings", settings});

    ComputationRecord progress;
    std::vector<std::string> check;
    // Any status other than ok is treated as no record. Both that case and a record without a null
    // check fall to the else branch's message.
    const bool recorded = readComputationRecord(projectPath, source.columns, source.lines,
                                                progress) == RecordStatus::ok;
    // Reported only when a record was read.
    if (recorded && !progress.complete) check.push_back("The computation has not reached every cell.");
    if (recorded && progress.hasNull) {
        const ComputationRecord::NullCheck& n = progress.null;
        check.push_back(std::to_string(n.maps) + " null maps with the coordinates permuted");
        check.push_back("p = " + plainNumber(n.pCells(), 3) + " for the number of significant cells (" +
                        std::to_string(n.significant) + ")");
        check.push_back("p = " + plainNumber(n.pMedian(), 3) + " for the median bandwidth (" +
                        plainNumber(n.median) + ")");
        if (n.detailed) {
            check.push_back("Null maps significant in every cell: " + std::to_string(n.everyCell) +
                            " of " + std::to_string(n.maps));
            // Every entry of every column is added to cells and counted in total, so cells is the
            // sum of the stored values.
            if (!source.significant.empty()) {
                long long cells = 0, total = 0;
                for (const auto& column : source.significant)
                    for (unsigned char v : column) {
                        cells += v;
                        ++total;
                    }
                check.push_back("Cells significant at a false discovery rate of " +
                                plainNumber(100.0 * n.fdr) + " %: " + std::to_string(cells) +
                                " of " + std::to_string(total));
            }
        }
    } else {
        check.push_back("No map-wide check in this project (tarnivo-cli null).");
    }
    sections.push_back({"Map-wide check", check});
    return true;
}

bool exportReport(const std::string& projectPath, const ReportOptions& options,
                  const std::string& path, std::string& error) {
    // Only PDF is accepted, since the report is built on a PDF surface with several pages.
    if (lowerExtension(path) != "pdf") {
        error = path + ": a report is written as .pdf.";
        return false;
    }
    MapSource source;
    if (!loadMapSource(projectPath, source, error)) return false;
    // The mask is computed before the summary and the figures, so both the hatch and the legend's
    // outside swatch follow options.mask.
    source.outside = sampledAreaOutside(source.xs, source.ys, source.sampleX, source.sampleY,
                                        source.geographic, options.mask, source.precision);
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    if (!reportSummary(projectPath, source, sections, error)) return false;
    // Index 1 is Settings, by reportSummary's push order. A hull with a negative distance is
    // described with the precision as its margin.
    if (options.mask.kind != MaskKind::none)
        sections[1].second.push_back("Cells shown: the sampled area (" + maskChoiceText(options.mask) +
                                     (options.mask.kind == MaskKind::hull && options.mask.distance < 0
                                          ? ", margin " + plainNumber(source.precision) +
                                                distanceUnitOf(source.units)
                                          : std::string()) +
                                     ")");

    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) return false;
    // The first page is A4; the figure pages are resized below.
    cairo_surface_t* surface = cairo_pdf_surface_create(temporary.c_str(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);

    // The summary page.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    // The text advances 30 after the title, 20 after each heading, 15 per line and 12 between
    // sections.
    double y = kMargin + 10;
    showText(cr, "Tarnivo report \u2014 " + source.projectName, kMargin, y);
    y += 30;
    for (const auto& section : sections) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 13);
        showText(cr, section.first, kMargin, y);
        y += 20;
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        for (const std::string& line : section.second) {
            showText(cr, line, kMargin + 10, y);
            y += 15;
        }
        y += 12;
    }
    cairo_show_page(cr);

    // The two maps, a page each, the page fitted to the figure.
    for (MapKind kind : {MapKind::Bandwidth, MapKind::Systemic}) {
        // Only kind, scale, ramp and points come from the report options. Caption, labels and size
        // keep FigureOptions' defaults.
        FigureOptions figure;
        figure.kind = kind;
        figure.scale = options.scale;
        figure.ramp = options.ramp;
        figure.points = options.points;
        const FigureLayout layout = figureLayout(source, figure);
        // The page size is set before anything is drawn on the new page, so the page fits the
        // figure's natural layout in points.
        cairo_pdf_surface_set_size(surface, layout.width, layout.height);
        // save and restore keep the font, colour and antialias settings drawMapFigure leaves from
        // reaching the next page.
        cairo_save(cr);
        drawMapFigure(cr, source, figure, layout);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    // Same ending as the figure export: the context status first, then the surface's after
    // finishing. Any failure removes the temporary.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return commitTemporary(temporary, path, error);
}
