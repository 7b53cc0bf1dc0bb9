// tarnivo-cli import and the readers behind it: one small file per format
// with the genotype file it must give, the refusals, the projection
// against PROJ's own cs2cs, and an import carried through to a computation.
#include <gtest/gtest.h>

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "genotypes/genotype_file.h"
#include "genotypes/import.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::exists;
using support::put;
using support::slurp;

// Fixture folder under the source tree named by the TARNIVO_SOURCE_DIR macro, which the build must
// define. The trailing slash lets a fixture name be appended directly.
const std::string kData = std::string(TARNIVO_SOURCE_DIR) + "/tests/data/import/";

// Each test works in the scratch folder that support::ScratchFolderTest gives through dir_ and
// path(). Inputs, outputs and any temporaries all land there, so leftovers can inspect a single
// folder.
class ImportTest : public support::ScratchFolderTest {
protected:
    // Copies fixtures into the scratch folder: the tool runs there.
    void copy(const std::vector<std::string>& names) {
        // Each fixture keeps its own name in the scratch folder, so a test can pass bare names
        // such as "wolves.gen" to the tool.
        for (const std::string& n : names) put(path(n), slurp(kData + n));
    }
    support::CliResult run(const std::vector<std::string>& args) {
        // The scratch folder doubles as the tool's temporary folder. A temporary the tool fails to
        // remove then shows up in leftovers instead of going unseen elsewhere.
        support::CliOptions options;
        options.tmpdir = dir_;
        return runCli(args, options);
    }
    // Nothing but the inputs left in the folder: no output, no temporary.
    std::vector<std::string> leftovers(const std::vector<std::string>& inputs) {
        std::vector<std::string> found;
        // Runs "ls -A" so that dot files are listed too. If popen fails, ls stays null, the loop
        // is skipped and an empty list comes back.
        FILE* ls = popen(("ls -A '" + dir_ + "'").c_str(), "r");
        char line[512];
        while (ls != nullptr && fgets(line, sizeof line, ls) != nullptr) {
            std::string name(line);
            // fgets keeps the newline, and it must go before the name can be compared with the
            // inputs.
            if (!name.empty() && name.back() == '\n') name.pop_back();
            // rfind with position 0 acts as a starts-with test: names beginning ".cli-" are never
            // counted as leftovers.
            if (name.rfind(".cli-", 0) == 0) continue;
            bool input = false;
            // Any name equal to one of the inputs is expected to be there. Every other name is
            // reported.
            for (const std::string& i : inputs) input = input || i == name;
            if (!input) found.push_back(name);
        }
        if (ls != nullptr) pclose(ls);
        return found;
    }
};

// One import per case. Every name in files is copied to the scratch folder, but only files[0] is
// handed to import. The others are tables named again in options. expected names a fixture holding
// the exact output text.
struct FormatCase {
    const char* name;
    std::vector<std::string> files;  // the input first
    std::vector<std::string> options;
    const char* expected;
};

TEST_F(ImportTest, EachFormatGivesItsGenotypeFile) {
    const FormatCase cases[] = {
        // 3-digit alleles, locus names on two lines, two Pop lines, missing 000.
        {"genepop 3 digits", {"wolves.gen", "wolves_places.csv"}, {"--coordinates", "wolves_places.csv"}, "wolves.expected.txt"},
        {"genepop 2 digits", {"twodigit.gen", "twodigit_places.tsv"}, {"--coordinates", "twodigit_places.tsv"}, "twodigit.expected.txt"},
        // Two rows per individual, locus names, a population column, -9;
        // decimal coordinates multiplied by 10.
        {"structure", {"fish.str", "fish_places.csv"},
         {"--coordinates", "fish_places.csv", "--structure-locus-names", "--structure-extra-columns", "1"},
         "fish.expected.txt"},
        // a/b columns, x and y in the table, a quoted identifier with a space.
        {"table a/b", {"beetles.csv"}, {}, "beetles.expected.txt"},
        {"table two columns", {"mice.tsv", "mice_places.csv"}, {"--coordinates", "mice_places.csv"}, "mice.expected.txt"},
        // Multi-allelic sites, phased and unphased, "." and "./.".
        {"vcf", {"snps.vcf", "snps_places.csv"}, {"--coordinates", "snps_places.csv"}, "snps.expected.txt"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        copy(c.files);
        // --force is needed because every case writes the same out.txt. Without it, the second
        // case would meet the first case's output and be refused, as
        // AnExistingOutputIsKeptWithoutForce shows.
        std::vector<std::string> args = {"import", c.files[0], "--output", "out.txt", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const support::CliResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // A byte-for-byte match with the fixture, so any change in spacing or line order fails
        // too.
        EXPECT_EQ(slurp(path("out.txt")), slurp(kData + c.expected));
        // Beyond matching the fixture, the output must also pass the same check that the other
        // commands apply to a genotype file.
        EXPECT_TRUE(checkGenotypeFile(path("out.txt")).ok);
        // No case here asks for a projection, so no .prj may appear beside the output.
        // ProjectionAgreesWithCs2cs expects one when there is a projection.
        EXPECT_FALSE(exists(path("out.prj")));
    }
}

TEST_F(ImportTest, ReportsWhatItChanged) {
    copy({"wolves.gen", "wolves_places.csv", "fish.str", "fish_places.csv"});
    support::CliResult r = run({"import", "wolves.gen", "--coordinates", "wolves_places.csv", "--output", "w.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool's standard output is searched for summary sentences. W99 is a row in the
    // coordinates table that names no individual in wolves.gen.
    EXPECT_NE(r.out.find("Read 3 individuals and 3 loci from wolves.gen (GENEPOP)."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 identifier(s) held spaces"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("match no individual: 'W99'"), std::string::npos) << r.out;
    // This run uses the "--structure-extra-columns=1" spelling and an explicit --format. The
    // format test used a separate argument and a guessed format, so both forms are exercised.
    r = run({"import", "fish.str", "--format", "structure", "--structure-locus-names",
             "--structure-extra-columns=1", "--coordinates", "fish_places.csv", "--output", "f.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The trailing space keeps this check from also matching a larger factor that begins with 10.
    EXPECT_NE(r.out.find("multiplied by 10 "), std::string::npos) << r.out;
}

// A BCF written with htslib from the text VCF gives the same file.
TEST_F(ImportTest, BcfLikeVcf) {
    copy({"snps.vcf", "snps_places.csv"});
    {
        htsFile* in = hts_open(path("snps.vcf").c_str(), "r");
        ASSERT_NE(in, nullptr);
        bcf_hdr_t* header = bcf_hdr_read(in);
        // Mode "wb" makes htslib write binary BCF. The header goes first, then every record read
        // from the VCF.
        htsFile* out = hts_open(path("snps.bcf").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(bcf_hdr_write(out, header), 0);
        bcf1_t* record = bcf_init();
        while (bcf_read(in, header, record) == 0) ASSERT_EQ(bcf_write(out, header, record), 0);
        bcf_destroy(record);
        bcf_hdr_destroy(header);
        // The output is closed before the import runs, so every record is written out by the time
        // the tool opens the BCF.
        hts_close(out);
        hts_close(in);
    }
    const support::CliResult r = run({"import", "snps.bcf", "--coordinates", "snps_places.csv", "--output", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("out.txt")), slurp(kData + "snps.expected.txt"));
}

// The format from the content when the name does not tell.
TEST_F(ImportTest, FormatFromTheContent) {
    const struct {
        const char* fixture;
        ImportFormat format;
    } cases[] = {{"wolves.gen", ImportFormat::Genepop}, {"beetles.csv", ImportFormat::Table},
                 {"mice.tsv", ImportFormat::Table}, {"snps.vcf", ImportFormat::Vcf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The content is always written as data.txt, so the name gives no hint and only the
        // content can decide the format.
        put(path("data.txt"), slurp(kData + c.fixture));
        EXPECT_EQ(guessImportFormat(path("data.txt")), c.format);
    }
    // Two rows sharing one identifier, followed by numbers, are guessed as Structure even without
    // a locus line.
    put(path("data.txt"), "ind1 145 12\nind1 147 14\n");
    EXPECT_EQ(guessImportFormat(path("data.txt")), ImportFormat::Structure);
    put(path("data.txt"), "just some words\n");
    // Text that fits no format throws ImportError instead of falling back to some default.
    EXPECT_THROW(guessImportFormat(path("data.txt")), ImportError);
}

// Each string in said is searched for separately in standard error. The message only has to hold
// all of them, in any order.
struct Refusal {
    const char* name;
    const char* input;         // file name; its text follows
    const char* text;
    const char* places;        // coordinates table text, none when empty
    std::vector<std::string> options;
    std::vector<const char*> said;  // texts the message holds
};

const char* const kVcfHead =
    "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";

TEST_F(ImportTest, MalformedInputsAreRefusedAndNothingIsWritten) {
    const std::string vcfHaploid = std::string(kVcfHead) + "chr1\t5\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
                                                           "chr1\t9\tr2\tA\tG\t.\t.\t.\tGT\t0/1\t1\n";
    const std::string vcfTriploid = std::string(kVcfHead) + "chr1\t5\t.\tA\tG\t.\t.\t.\tGT\t0/1/1\t1/1\n";
    const std::string vcfDiploid = std::string(kVcfHead) + "chr1\t5\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n";
    // One table shared by many cases. It places s1 and s2 for the VCF inputs and A and B for the
    // GENEPOP and Structure inputs.
    const std::string places = "id,x,y\ns1,1,1\ns2,2,2\nA,1,1\nB,2,2\n";
    const Refusal cases[] = {
        {"haploid call", "h.vcf", vcfHaploid.c_str(), places.c_str(), {}, {"h.vcf: line 6", "haploid", "'s2'", "chr1:9"}},
        {"polyploid call", "p.vcf", vcfTriploid.c_str(), places.c_str(), {}, {"line 5", "more than two alleles", "'s1'"}},
        {"missing coordinates", "m.vcf", vcfDiploid.c_str(),
         "id,x,y\ns1,1,1\n", {}, {"no coordinates for 1 individual(s): 's2'"}},
        {"no coordinates at all", "n.gen", "t\nL1\nPop\nA , 0101\n", "", {}, {"holds no coordinates", "--coordinates"}},
        {"duplicate identifiers", "d.gen", "t\nL1\nPop\nA , 0101\nB , 0202\nPop\nA , 0303\n", places.c_str(), {}, {"duplicated identifiers", "'A'"}},
        {"place given twice", "t.gen", "t\nL1\nPop\nA , 0101\n", "id,x,y\nA,1,1\nA,2,2\n", {}, {"more than one place", "'A'"}},
        {"bad allele text", "b.csv", "id,x,y,L1,L2\nA,1,1,12/14,3/4\nB,2,2,12/x4,3/3\n", "", {}, {"b.csv: line 3, column 4", "'x4'", "L1"}},
        {"three alleles in a table", "c.csv", "id,x,y,L1\nA,1,1,12/14/16\n", "", {}, {"line 2, column 4", "more than two alleles"}},
        {"row too short", "r.csv", "id,x,y,L1\nA,1,1\n", "", {}, {"r.csv: line 2", "holds 3 columns", "the header holds 4"}},
        {"genepop count", "g.gen", "t\nL1,L2\nPop\nA , 0101\n", places.c_str(), {}, {"g.gen: line 4", "1 genotypes", "2 loci"}},
        {"genepop haploid", "h.gen", "t\nL1\nPop\nA , 120\n", places.c_str(), {}, {"line 4, column 5", "haploid"}},
        {"genepop letters", "l.gen", "t\nL1\nPop\nA , 12a4\n", places.c_str(), {}, {"line 4, column 5", "'12a4'"}},
        {"genepop mixed digits", "x.gen", "t\nL1\nPop\nA , 0101\nB , 120120\n", places.c_str(), {}, {"line 5", "mixes 3-digit"}},
        {"genepop without comma", "w.gen", "t\nL1\nPop\nA 0101\n", places.c_str(), {}, {"line 4", "comma"}},
        {"genepop without Pop", "o.gen", "t\nL1\nA , 0101\n", places.c_str(), {"--format", "genepop"}, {"no \"Pop\" line"}},
        {"structure one row", "s.str", "A 1 2\nA 3 4\nB 1 2\n", places.c_str(), {}, {"s.str: line 3", "'B' has one row"}},
        {"structure rows named apart", "s.str", "A 1 2\nB 3 4\n", places.c_str(), {}, {"line 2", "second row of individual 'A'"}},
        {"structure bad allele", "s.str", "A 1 2\nA 3 x\n", places.c_str(), {}, {"line 2, column 3", "'x'"}},
        {"decimal comma", "k.gen", "t\nL1\nPop\nA , 0101\n", "id;x;y\nA;1,5;2\n", {}, {"line 2", "'1,5'", "'.' as the decimal point"}},
        {"seven decimals", "e.gen", "t\nL1\nPop\nA , 0101\n", "id,x,y\nA,1.0000001,2\n", {}, {"line 2", "7 decimals"}},
        {"beyond the int range", "i.gen", "t\nL1\nPop\nA , 0101\n", "id,x,y\nA,3000.5,2147483647\n", {}, {"beyond 2147483647"}},
        {"latitude beyond 90", "a.gen", "t\nL1\nPop\nA , 0101\n", "id,lon,lat\nA,10,95\n", {}, {"line 2", "not a place on Earth"}},
        {"unknown system", "u.gen", "t\nL1\nPop\nA , 0101\n", "id,x,y\nA,1,2\n", {"--crs", "EPSG:999999"}, {"EPSG:999999"}},
        {"target in degrees", "v.gen", "t\nL1\nPop\nA , 0101\n", "id,lon,lat\nA,1,2\n", {"--to-crs", "EPSG:4326"}, {"in degrees"}},
        {"table without id", "q.gen", "t\nL1\nPop\nA , 0101\n", "name,x,y\nA,1,2\n", {}, {"no \"id\" column"}},
        {"not a VCF", "z.vcf", "hello\n", places.c_str(), {}, {"z.vcf"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> inputs = {c.input};
        put(path(c.input), c.text);
        std::vector<std::string> args = {"import", c.input, "--output", "out.txt"};
        // An empty places string means no coordinates table is written or passed. Those cases
        // either hold x and y in the input table or expect the refusal for missing coordinates.
        if (*c.places != '\0') {
            put(path("places.csv"), c.places);
            args.push_back("--coordinates");
            args.push_back("places.csv");
            inputs.push_back("places.csv");
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        const support::CliResult r = run(args);
        // Status 1 marks refused input. Usage faults give status 2, as
        // AnExistingOutputIsKeptWithoutForce checks.
        EXPECT_EQ(r.status, 1) << r.err;
        for (const char* s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << s << " in " << r.err;
        // Neither out.txt nor any temporary may survive a refusal: only the inputs just written
        // may remain.
        EXPECT_EQ(leftovers(inputs), std::vector<std::string>{});
        // Both files are removed so the next case starts from an empty folder. std::remove on an
        // absent places.csv just returns nonzero.
        std::remove(path(c.input).c_str());
        std::remove(path("places.csv").c_str());
    }
}

TEST_F(ImportTest, AnExistingOutputIsKeptWithoutForce) {
    copy({"beetles.csv"});
    put(path("out.txt"), "precious");
    support::CliResult r = run({"import", "beetles.csv", "--output", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path("out.txt")), "precious");
    // out.txt already existed, so it counts as an input here. Nothing else may have appeared.
    EXPECT_EQ(leftovers({"beetles.csv", "out.txt"}), std::vector<std::string>{});
    r = run({"import", "beetles.csv", "--output", "out.txt", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("out.txt")), slurp(kData + "beetles.expected.txt"));
    // Usage faults: status 2.
    EXPECT_EQ(run({"import", "beetles.csv"}).status, 2);
    EXPECT_EQ(run({"import", "beetles.csv", "--output", "o.txt", "--format", "xls"}).status, 2);
    // Naming the input itself as the output is a usage fault. This is checked before any reading,
    // so beetles.csv is not overwritten.
    EXPECT_EQ(run({"import", "beetles.csv", "--output", "beetles.csv"}).status, 2);
    EXPECT_EQ(run({"import", "--help"}).status, 0);
}

// Longitudes and latitudes projected as PROJ's own cs2cs projects them.
TEST_F(ImportTest, ProjectionAgreesWithCs2cs) {
    // "command -v" reports through its exit status whether cs2cs is on the PATH. The test is
    // skipped when it is not.
    if (std::system("command -v cs2cs >/dev/null 2>&1") != 0) GTEST_SKIP() << "cs2cs absent";
    struct Place {
        const char* lon;
        const char* lat;
    };
    const struct {
        const char* name;
        std::vector<Place> places;
        std::vector<std::string> options;
        const char* target;     // the system cs2cs projects to
        const char* prjHolds;
    } cases[] = {
        {"UTM of the centre, north", {{"2.35", "48.85"}, {"2.4", "48.9"}, {"2.3", "48.8"}}, {}, "EPSG:32631", "UTM_Zone_31N"},
        {"UTM of the centre, south", {{"-70.65", "-33.45"}, {"-70.6", "-33.5"}, {"-70.7", "-33.4"}}, {}, "EPSG:32719", "UTM_Zone_19S"},
        {"a given system", {{"2.35", "48.85"}, {"5.37", "43.3"}, {"-1.55", "47.22"}}, {"--to-crs", "EPSG:2154"}, "EPSG:2154", "Lambert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string gen = "t\nL1\nPop\n", table = "id,lon,lat\n", points;
        for (std::size_t k = 0; k < c.places.size(); ++k) {
            const std::string id = "p" + std::to_string(k);
            // Each place becomes one individual with the 2-digit GENEPOP genotype 0102, enough for
            // a valid import.
            gen += id + " , 0102\n";
            table += id + "," + c.places[k].lon + "," + c.places[k].lat + "\n";
            points += std::string(c.places[k].lat) + " " + c.places[k].lon + "\n";  // cs2cs: lat lon
        }
        put(path("in.gen"), gen);
        put(path("places.csv"), table);
        put(path("points.txt"), points);
        std::vector<std::string> args = {"import", "in.gen", "--coordinates", "places.csv", "--output", "out.txt", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const support::CliResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard output must name the target system after "to ", and the .prj written beside
        // out.txt must name it too.
        EXPECT_NE(r.out.find(std::string("to ") + c.target), std::string::npos) << r.out;
        EXPECT_NE(slurp(path("out.prj")).find(c.prjHolds), std::string::npos);
        // cs2cs reads the points file and prints easting, northing and height for each point,
        // formatted with four decimals.
        FILE* cs2cs = popen(("cs2cs -f %.4f EPSG:4326 " + std::string(c.target) + " < '" + path("points.txt") + "'").c_str(), "r");
        ASSERT_NE(cs2cs, nullptr);
        std::vector<std::string> written = splitLines(slurp(path("out.txt")));
        // One output line per individual, expected in the order of the input, so line k pairs with
        // cs2cs point k.
        ASSERT_EQ(written.size(), c.places.size());
        for (std::size_t k = 0; k < c.places.size(); ++k) {
            double e = 0, n = 0, z = 0;
            ASSERT_EQ(std::fscanf(cs2cs, "%lf %lf %lf", &e, &n, &z), 3);
            std::istringstream line(written[k]);
            std::string id;
            long long x = 0, y = 0;
            line >> id >> x >> y;
            // The genotype file holds whole-number coordinates, so each cs2cs value is rounded to
            // the nearest integer before comparison.
            EXPECT_EQ(x, std::llround(e)) << written[k];
            EXPECT_EQ(y, std::llround(n)) << written[k];
        }
        pclose(cs2cs);
    }
}

// Imported, checked, made a project and computed on a small grid.
TEST_F(ImportTest, ImportThenCheckNewAndCompute) {
    std::string table = "id,x,y,L1,L2\n";
    for (int i = 0; i < 12; ++i) {
        // For example, i = 5 gives x "10.5", y 10, L1 "102/101", and NA for L2 because 5 % 5 == 0.
        // i = 7 gives "30.5", 10, "101/101", "8/8".
        table += "i" + std::to_string(i) + "," + std::to_string((i % 4) * 10) + ".5," +
                 std::to_string((i / 4) * 10) + "," + std::to_string(100 + i % 3) + "/" +
                 std::to_string(100 + i % 2) + "," + (i % 5 == 0 ? "NA" : std::to_string(7 + i / 6) + "/8") + "\n";
    }
    put(path("small.csv"), table);
    support::CliResult r = run({"import", "small.csv", "--output", "small.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The imported file must pass check and report 12 individuals and 2 loci before a project is
    // made from it.
    r = run({"check", "small.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("It contains 12 individuals and 2 loci."), std::string::npos);
    // A 4 by 4 grid with 5 permutations and a fixed seed keeps the computation small and
    // repeatable. One thread is used for compute.
    r = run({"new", "small.txt", "small.tnv", "--lines", "4", "--columns", "4", "--permutations", "5", "--seed", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"compute", "small.tnv", "--threads", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
}


// The imports' store of alleles: a byte each until an allele number of 255
// or more arrives, whatever way it arrives, and every allele read back as
// it was given.
TEST(AlleleRows, EveryAlleleReadBackAsGiven) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> rows;
    };
    // The first value above 254 comes either before any other row or after every row is stored, so
    // widening is tested at both ends.
    const Case cases[] = {
        {"bytes throughout", {{0, 1, -1, 254}, {2, 2, 3, -1}}},
        {"a large allele in the first row", {{255, 1, -1, 0}, {2, 2, 3, -1}}},
        {"a large allele in the last row", {{0, 1, -1, 254}, {2, 2, 100000, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row after row, as the text formats give them.
        AlleleRows byRow;
        for (const std::vector<int>& row : c.rows) byRow.push_back(row);
        // Allele after allele, every row growing, as a VCF's sites give them.
        AlleleRows bySite;
        // resize creates all rows empty first. append then grows them one allele at a time across
        // all rows, the way a VCF is read site by site.
        bySite.resize(c.rows.size());
        // The width of the first row is used for every row, which holds because each case gives
        // rows of equal length.
        for (std::size_t k = 0; k < c.rows[0].size(); ++k)
            for (std::size_t i = 0; i < c.rows.size(); ++i) bySite.append(i, c.rows[i][k]);
        // Both stores must give back the same rows through operator[], rowSize and at, whichever
        // order they were filled in.
        for (const AlleleRows* rows : {&byRow, &bySite}) {
            ASSERT_EQ(rows->size(), c.rows.size());
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                EXPECT_EQ((*rows)[i], c.rows[i]);
                ASSERT_EQ(rows->rowSize(i), c.rows[i].size());
                for (std::size_t k = 0; k < c.rows[i].size(); ++k)
                    EXPECT_EQ(rows->at(i, k), c.rows[i][k]);
            }
        }
    }
}

}  // namespace
