// Set-up and allele recoding.
#include "engine/setup.h"

#include <algorithm>

namespace {

// Up to this many loci the 32-bit codes' passes are unrolled per locus
// count; beyond, the compact codes (when the settings allow them).
constexpr int kPackedLoci = 16;

}  // namespace

// Allele codes of locus i start after alleleOffsets[i]: loci with 3 and 4 distinct values give
// offsets {0, 3, 7} and nbAlleles 7. No loci gives offsets {0} and 0 alleles.
std::vector<myMatrix<double>> listAlleles(DataLayout& d, const myMatrix<double>& genotypes) {
    std::vector<myMatrix<double>> lists;
    lists.reserve(d.nbLoci > 0 ? d.nbLoci : 0);
    d.alleleOffsets.assign(d.nbLoci > 0 ? d.nbLoci + 1 : 1, 0);
    int total = 0;
    for (int i = 0; i < d.nbLoci; ++i) {
        lists.push_back(genotypes.Column(i).DistinctValues());
        d.alleleOffsets[i] = total;
        total += lists.back().ny;
    }
    d.alleleOffsets[d.nbLoci > 0 ? d.nbLoci : 0] = total;
    d.nbAlleles = total;
    return lists;
}

// The code is offset + position + 1, so codes run from 1 to nbAlleles and 0 marks -1 or a value
// not found. For offset 3 and the second value in the list, the code is 5. There are 2 x
// nbIndividuals rows, one per gene copy.
void recodeAlleles(DataLayout& d, const myMatrix<double>& genotypes, myMatrix<int>& alleleCodes) {
    const std::vector<myMatrix<double>> lists = listAlleles(d, genotypes);
    const int rows = 2 * d.nbIndividuals;
    for (int i = 0; i < d.nbLoci; ++i) {
        const myMatrix<double>& list = lists[i];
        for (int j = 0; j < rows; ++j) {
            const double v = genotypes(j, i);
            int code = 0;
            if (v != -1.0) {
                for (int p = 0; p < list.ny; ++p) {
                    if (list(0, p) == v) {
                        code = d.alleleOffsets[i] + p + 1;
                        break;
                    }
                }
            }
            alleleCodes(j, i) = code;
        }
    }
}

myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count) {
    // A count of zero or less gives an empty 0 x 1 column.
    if (count <= 0) return myMatrix<double>(0, 1, 0.0);
    const double lo = values.Min();
    const double hi = values.Max();
    myMatrix<double> grid(count, 1, 0.0);
    if (count == 1) {
        // A single position sits in the middle of the sampled range.
        grid(0, 0) = (lo + hi) * 0.5;
        return grid;
    }
    // Both ends are included: lo 0, hi 10 and count 5 give step 2.5, and so 0, 2.5, 5, 7.5 and 10.
    const double step = (hi - lo) / (count - 1);
    for (int i = 0; i < count; ++i) grid(i, 0) = i * step + lo;
    return grid;
}

// Coordinate columns 1 and 2 give the grid's x positions (nbColumns of them) and y positions
// (nbLines). distances gets one entry per coordinate row.
void initGrid(ComputationState& s) {
    const myMatrix<double>& coordinates = s.data.coordinates;
    myMatrix<double> scratch = coordinates.Column(1);
    s.data.xGrid = gridCoordinates(scratch, s.settings.nbColumns);
    scratch = coordinates.Column(2);
    s.data.yGrid = gridCoordinates(scratch, s.settings.nbLines);
    s.workspace.distances.assign(coordinates.nx > 0 ? coordinates.nx : 0, 0.0);
    s.workspace.observedStatistic = 0.0;
    s.position.xIndex = 0;
    s.position.yIndex = 0;
}

void initComputation(ComputationState& s, const EngineSettings& settings,
                     const myMatrix<double>& coordinates, const GenotypeTable& genotypes) {
    // Releases the previous computation first, including any resample threads it ran.
    freeComputation(s);
    s.settings = settings;
    s.settings.nbColumns = std::max(settings.nbColumns, 0);
    s.settings.nbLines = std::max(settings.nbLines, 0);
    s.grids.bandwidth = myMatrix<double>(s.settings.nbColumns, s.settings.nbLines, 0.0);
    s.grids.systemic = myMatrix<double>(s.settings.nbColumns, s.settings.nbLines, 0.0);

    // As many individuals as both the coordinates (three columns needed)
    // and the genotypes hold, as many loci as the genotypes have.
    DataLayout& d = s.data;
    int individuals = genotypes.individuals();
    // Fewer than three coordinate columns, or no storage, gives zero individuals.
    if (coordinates.hasStorage() && coordinates.ny >= 3)
        individuals = std::min(individuals, coordinates.nx);
    else
        individuals = 0;
    d.nbIndividuals = individuals;
    d.nbLoci = genotypes.loci();
    d.coordinates = coordinates;

    // The computation's own stream starts from the seed itself; row sweeps reseed each row with
    // rowSeed.
    s.position.random.Seed(settings.seed);
    d.compact.clear();
    d.sharedCompact = nullptr;
    // Compact codes are used only when the settings allow them and there are more than 16 loci;
    // otherwise the 32-bit matrix is used.
    if (settings.compactCodes && d.nbLoci > kPackedLoci) {
        // Recoded straight into the compact layout: no 32-bit copy.
        d.alleleCodes = myMatrix<int>(0, 0, 0);
        d.nbAlleles =
            buildCompactCodes(genotypes, d.nbIndividuals, d.nbLoci, d.alleleOffsets, d.compact);
    } else {
        d.alleleCodes = myMatrix<int>(2 * d.nbIndividuals, d.nbLoci, 0);
        recodeAlleles(d, genotypes.matrix(), d.alleleCodes);
    }
    // The grid first, then prepareWorkspace, which reads the codes set just above and sizes the
    // workspace.
    initGrid(s);
    s.workspace.kernels = statisticKernels(settings.wideInstructions);
    prepareWorkspace(s);
    Scheduler& t = s.scheduler;
    // A negative thread count is stored as 0.
    t.threads = settings.threads < 0 ? 0 : settings.threads;
    t.adaptiveThreads = settings.adaptiveThreads;
    t.jumps.AllowWide(settings.wideInstructions);
    t.resamplesComputed = 0;
    t.batchesRun = 0;
    t.soloTests = 0;
    t.soloSpan = 64;
    t.availableCores = 0;
    s.active = true;
}

void freeComputation(ComputationState& s) {
    DataLayout& d = s.data;
    // Assigning empty containers releases their capacity, which clear() would keep.
    d.points = std::vector<double>();
    d.alleleCodes = myMatrix<int>(0, 0, 0);
    d.alleleOffsets.clear();
    d.alleleOffsets.shrink_to_fit();
    d.nbAlleles = 0;
    d.packedCodes = std::vector<int>();
    d.identityOffsets = std::vector<int>();
    d.compact.clear();
    d.sharedCompact = nullptr;
    d.shuffleDivisors.Clear();
    Workspace& w = s.workspace;
    w.distances = std::vector<double>();
    w.observedStatistic = 0.0;
    w.fit = LocalFit();
    Scheduler& t = s.scheduler;
    // The pool is stopped before it is destroyed. The per-thread counts are then added to
    // resamplesComputed before their storage is dropped, so none are lost.
    if (t.pool != nullptr) t.pool->Stop();
    t.pool.reset();
    for (const ThreadScratch& scratch : t.scratch) t.resamplesComputed += scratch.computed;
    t.scratch = std::vector<ThreadScratch>();
    t.jumps.Clear();
    t.maxBatch = 0;
    t.results.reset();
    s.active = false;
}

void prepareWorkspace(ComputationState& s) {
    DataLayout& d = s.data;
    // With compact codes, row j's offset is simply j.
    if (d.compactCodes() != nullptr) {
        // The compact codes are read by row index.
        const int rows = d.compactCodes()->rows;
        d.packedCodes = std::vector<int>();
        d.identityOffsets.assign(rows > 0 ? rows : 0, 0);
        for (int j = 0; j < rows; ++j) d.identityOffsets[j] = j;
    } else {
        const int rows = d.alleleCodes.nx;
        const int loci = d.alleleCodes.ny;
        d.packedCodes.assign(
            static_cast<std::size_t>(rows > 0 ? rows : 0) * (loci > 0 ? loci : 0), 0);
        d.identityOffsets.assign(rows > 0 ? rows : 0, 0);
        for (int j = 0; j < rows; ++j) {
            d.identityOffsets[j] = j * loci;
            for (int i = 0; i < loci; ++i)
                d.packedCodes[static_cast<std::size_t>(j) * loci + i] = 2 * d.alleleCodes(j, i);
        }
    }
    if (s.settings.resampling == Resampling::individuals)
        d.shuffleDivisors.Prepare(d.nbIndividuals);
    else
        d.shuffleDivisors.Clear();
    const myMatrix<double>& coordinates = d.coordinates;
    const int n = coordinates.hasStorage() ? coordinates.nx : 0;
    d.points.assign(3 * static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3 && c < coordinates.ny; ++c)
            d.points[3 * static_cast<std::size_t>(i) + c] = coordinates(i, c);
    sizeWorkspace(s);
}

void sizeWorkspace(ComputationState& s) {
    Workspace& w = s.workspace;
    // Sized from the points rather than nbIndividuals. RowComputer calls this after copying
    // points, so its copy matches.
    const int n = static_cast<int>(s.data.points.size() / 3);
    // Reallocated only when the size changes.
    if (w.distances.size() != static_cast<std::size_t>(n)) w.distances.assign(n, 0.0);
    w.fit.weights.assign(n, 0.0);
    w.fit.weighted.assign(3 * static_cast<std::size_t>(n), 0.0);
    w.fit.coefficients.assign(2 * static_cast<std::size_t>(n), 0.0);
    w.fit.active.clear();
    w.fit.active.reserve(n);
    w.fit.activePairs.clear();
    w.fit.activePairs.reserve(2 * static_cast<std::size_t>(n));
    // Per-thread storage is sized at the first test (prepareThreads).
    Scheduler& t = s.scheduler;
    // Thread storage is dropped and rebuilt at the next test; its counts are kept first.
    for (const ThreadScratch& scratch : t.scratch) t.resamplesComputed += scratch.computed;
    t.scratch.clear();
    t.jumps.Clear();
    t.maxBatch = 0;
}
