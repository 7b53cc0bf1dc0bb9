#!/bin/sh
# Generates the bundled example: example.txt, a genotype file of two groups
# of individuals on either side of a straight boundary (x + y = 1000) whose
# allele frequencies differ, with a few missing alleles; and, when the path
# of tarnivo-cli is given, example.tnv, its project (a 30 x 30 map, 200
# permutations, random seed 1), naming example.txt relative to its folder.
#
#   sh examples/make-example.sh [path/to/tarnivo-cli]
#
# The pseudo-random numbers come from a Park-Miller generator written out
# here, so every awk gives the same file.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

awk 'BEGIN {
    seed = 20240611
    individuals = 60; loci = 8
    # Allele sizes and their frequencies on each side of the boundary.
    split("100 102 104 106", size, " ")
    split("0.55 0.25 0.15 0.05", west, " ")
    split("0.05 0.15 0.25 0.55", east, " ")
    for (i = 1; i <= individuals; i++) {
        x = int(uniform() * 1001); y = int(uniform() * 1001)
        line = sprintf("ind%02d\t%d\t%d", i, x, y)
        for (l = 1; l <= loci; l++)
            for (copy = 1; copy <= 2; copy++)
                line = line "\t" allele(x + y < 1000)
        print line
    }
}
function uniform() {
    seed = (16807 * seed) % 2147483647
    return seed / 2147483647
}
function allele(isWest,   u, k, sum) {
    if (uniform() < 0.03) return -1
    u = uniform(); sum = 0
    for (k = 1; k <= 4; k++) {
        sum += isWest ? west[k] : east[k]
        if (u < sum) return size[k]
    }
    return size[4]
}' > "$here/example.txt"
echo "Wrote $here/example.txt"

if [ $# -ge 1 ]; then
    "$1" new "$here/example.txt" "$here/example.tnv" --force --relative-input \
        --name example --lines 30 --columns 30 --seed 1
fi
