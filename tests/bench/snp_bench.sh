#!/bin/sh
# SNP-scale figures, both layouts of the allele codes side by side: the
# resample loop (ns per gene copy and locus, peak memory) for the engine
# benchmark's microsatellites, 1,000 x 10,000 SNPs and, with BIG=1,
# 5,000 x 50,000 SNPs (compact layout only unless BIG_PACKED=1: the 32-bit
# layout needs about 8 GB there); then tarnivo-cli on a generated panel
# (check, and compute of one cell), and the cost per cell of a map
# computed with 0 permutations (pure overhead) at 100 x 100 and 400 x 400
# cells, checkpoints after every grid line against the default interval;
# the import of the panel as a VCF (and, with BIG=1, of 5,000 x 50,000
# SNPs, with the compute of a 2 x 2 map of them); with LITERAL=1 the whole
# compute process against the literal design on the 1,000 x 10,000 panel
# (about two minutes a run for the literal design).
# Runs alternate between the two variants; medians of RUNS runs each.
#
#   sh tests/bench/snp_bench.sh BUILD_DIR [RUNS]
set -eu
build=${1:?usage: snp_bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
bench="$build/tests/tarnivo_snp_bench"
cli="$build/tarnivo-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# field N of the bench's line: 7 = ns per gene copy and locus, 18 = peak MiB
loop() {
    label=$1
    shift
    for layout in packed compact; do : >"$work/$layout"; done
    i=0
    while [ "$i" -lt "$runs" ]; do
        for layout in packed compact; do
            "$bench" "$@" "$layout" >>"$work/$layout"
        done
        i=$((i + 1))
    done
    for layout in packed compact; do
        ns=$(awk '{ print $7 }' "$work/$layout" | median)
        peak=$(awk '{ print $18 }' "$work/$layout" | median)
        printf '%-28s %-8s %8.3f ns per gene copy and locus  peak %8.1f MiB\n' "$label" "$layout" "$ns" "$peak"
    done
}

cellLoop() {
    label=$1
    individuals=$2
    loci=$3
    permutations=$4
    : >"$work/cell"
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$bench" cell "$individuals" "$loci" compact "$permutations" >>"$work/cell"
        i=$((i + 1))
    done
    ns=$(awk '{ print $7 }' "$work/cell" | median)
    peak=$(awk '{ print $18 }' "$work/cell" | median)
    printf '%-28s %-8s %8.3f ns per gene copy and locus  peak %8.1f MiB\n' "$label" compact "$ns" "$peak"
}

echo "== the resample loop, one thread (medians of $runs alternating runs)"
# microsatellites: 10 loci keep the 32-bit codes in either setting
loopMicro() {
    : >"$work/packed"
    : >"$work/compact"
    i=0
    while [ "$i" -lt "$runs" ]; do
        for layout in packed compact; do "$bench" microsatellites "$layout" >>"$work/$layout"; done
        i=$((i + 1))
    done
    for layout in packed compact; do
        ns=$(awk '{ print $7 }' "$work/$layout" | median)
        peak=$(awk '{ print $18 }' "$work/$layout" | median)
        printf '%-28s %-8s %8.3f ns per gene copy and locus  peak %8.1f MiB\n' "microsatellites 200 x 10" "$layout" "$ns" "$peak"
    done
}
loopMicro
loop "SNPs 1000 x 10000" cell 1000 10000
if [ "${BIG:-0}" = 1 ]; then
    if [ "${BIG_PACKED:-0}" = 1 ]; then
        loop "SNPs 5000 x 50000" cell 5000 50000
    else
        cellLoop "SNPs 5000 x 50000" 5000 50000 100
    fi
fi

time_of() {
    # wall seconds and peak MiB of a command, from GNU time when present
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1
    else
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        echo "$end - $start" | bc | awk '{ print $1, 0 }'
    fi
}

echo "== tarnivo-cli on a generated panel of 1000 x 10000 SNPs (1 % missing)"
"$bench" write 1000 10000 0.01 "$work/snps.txt"
printf 'genotype file: %s bytes\n' "$(wc -c <"$work/snps.txt")"
: >"$work/check"
i=0
while [ "$i" -lt "$runs" ]; do
    time_of "$cli" check "$work/snps.txt" >>"$work/check"
    i=$((i + 1))
done
printf 'check                        %6.2f s  peak %8.1f MiB\n' \
    "$(awk '{ print $1 }' "$work/check" | median)" "$(awk '{ print $2 / 1024 }' "$work/check" | median)"

echo "== maps of 0 permutations: cost per cell (checkpoints after every line / default)"
cp "$work/snps.txt" "$work/small.txt"
head -c 0 /dev/null
for size in 100 400; do
    "$bench" write 200 10 0.0 "$work/tiny.txt"
    "$cli" new "$work/tiny.txt" "$work/p$size.tnv" --lines "$size" --columns "$size" \
        --permutations 0 --seed 3 --force >/dev/null 2>&1
    for variant in every default; do : >"$work/$variant"; done
    i=0
    while [ "$i" -lt "$runs" ]; do
        time_of "$cli" compute "$work/p$size.tnv" --threads 1 --checkpoint 0 >>"$work/every"
        time_of "$cli" compute "$work/p$size.tnv" --threads 1 >>"$work/default"
        i=$((i + 1))
    done
    for variant in every default; do
        wall=$(awk '{ print $1 }' "$work/$variant" | median)
        printf '%3d x %3d  %-8s %7.2f s  %7.1f us per cell\n' "$size" "$size" "$variant" "$wall" \
            "$(echo "$wall * 1000000 / ($size * $size)" | bc -l)"
    done
done

echo "== tarnivo-cli import of a VCF (peak memory)"
"$bench" vcf 1000 10000 0.01 "$work/snps.vcf" "$work/places.csv"
: >"$work/import"
i=0
while [ "$i" -lt "$runs" ]; do
    time_of "$cli" import "$work/snps.vcf" --coordinates "$work/places.csv" \
        --output "$work/imported.txt" --force >>"$work/import"
    i=$((i + 1))
done
printf 'import 1000 x 10000 VCF (%s bytes)  %6.2f s  peak %8.1f MiB\n' "$(wc -c <"$work/snps.vcf")" \
    "$(awk '{ print $1 }' "$work/import" | median)" "$(awk '{ print $2 / 1024 }' "$work/import" | median)"
rm -f "$work/snps.vcf" "$work/imported.txt"

"$cli" new "$work/snps.txt" "$work/snps.tnv" --lines 2 --columns 2 --permutations 20 --seed 3 \
    --force >/dev/null 2>&1
echo "== compute of 2 x 2 cells, 20 permutations, one thread, 1000 x 10000 SNPs"
: >"$work/compute"
: >"$work/literal"
i=0
while [ "$i" -lt "$runs" ]; do
    time_of "$cli" compute "$work/snps.tnv" --threads 1 --restart >>"$work/compute"
    if [ "${LITERAL:-0}" = 1 ]; then time_of "$bench" literal "$work/snps.tnv" >>"$work/literal"; fi
    i=$((i + 1))
done
printf 'compute                      %6.2f s  peak %8.1f MiB\n' \
    "$(awk '{ print $1 }' "$work/compute" | median)" "$(awk '{ print $2 / 1024 }' "$work/compute" | median)"
if [ "${LITERAL:-0}" = 1 ]; then
    printf 'literal design               %6.2f s  peak %8.1f MiB\n' \
        "$(awk '{ print $1 }' "$work/literal" | median)" "$(awk '{ print $2 / 1024 }' "$work/literal" | median)"
fi

if [ "${BIG:-0}" = 1 ]; then
    echo "== 5000 x 50000 SNPs: import of the VCF, compute of 2 x 2 cells with 2 permutations (one run each)"
    "$bench" vcf 5000 50000 0.01 "$work/big.vcf" "$work/bigplaces.csv"
    printf 'import   %s\n' "$(time_of "$cli" import "$work/big.vcf" --coordinates "$work/bigplaces.csv" \
        --output "$work/big.txt" --force)"
    rm -f "$work/big.vcf"
    "$cli" new "$work/big.txt" "$work/big.tnv" --lines 2 --columns 2 --permutations 2 --seed 3 \
        --force >/dev/null 2>&1
    printf 'compute  %s   (seconds, peak KiB)\n' "$(time_of "$cli" compute "$work/big.tnv" --threads 1)"
fi
