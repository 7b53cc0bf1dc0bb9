#!/usr/bin/env bash
# Tries the bash completion of tarnivo-cli on a table of command lines:
#   check-completion.sh COMPLETION_FILE
# Needs the bash-completion package; without it the test is skipped (77).
set -u
completion=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch data.txt other.tnv project.tnv
mkdir folder

failures=0
# complete LINE EXPECTED: LINE's last word is completed; EXPECTED is the
# sorted list of offers, space-separated.
complete_line() {
    local line=$1 expected=$2
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tarnivo_cli tarnivo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' offers '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

complete_line "tarnivo-cli " "--help --version check compute export import merge new null report"
complete_line "tarnivo-cli c" "check compute"
complete_line "tarnivo-cli check " "data.txt folder other.tnv project.tnv"
complete_line "tarnivo-cli check data.txt " ""
complete_line "tarnivo-cli check --" "--help"
complete_line "tarnivo-cli new " "data.txt folder other.tnv project.tnv"
complete_line "tarnivo-cli new data.txt " "folder other.tnv project.tnv"
complete_line "tarnivo-cli new --lines 5 data.txt p" "project.tnv"
complete_line "tarnivo-cli new data.txt p.tnv --re" "--relative-input --resampling"
complete_line "tarnivo-cli new data.txt p.tnv --max" "--max-bandwidth"
complete_line "tarnivo-cli new data.txt p.tnv --seed " ""
complete_line "tarnivo-cli compute " "folder other.tnv project.tnv"
complete_line "tarnivo-cli compute --threads 2 o" "other.tnv"
complete_line "tarnivo-cli compute project.tnv --t" "--threads"
complete_line "tarnivo-cli compute project.tnv --r" "--restart --resume"
complete_line "tarnivo-cli compute project.tnv --slice 1/2 --output o" "other.tnv"
complete_line "tarnivo-cli merge project.tnv " "folder other.tnv project.tnv"
complete_line "tarnivo-cli n" "new null"
complete_line "tarnivo-cli null " "folder other.tnv project.tnv"
complete_line "tarnivo-cli null project.tnv --" "--help --maps --resume --threads"
complete_line "tarnivo-cli null --maps 19 o" "other.tnv"
complete_line "tarnivo-cli null project.tnv --maps " ""
complete_line "tarnivo-cli null project.tnv " ""
complete_line "tarnivo-cli new data.txt p.tnv --streams " "columns sequence"
complete_line "tarnivo-cli new data.txt p.tnv --resampling i" "individuals"
complete_line "tarnivo-cli new data.txt p.tnv --search-start " "maximum previous"
complete_line "tarnivo-cli compute project.tnv --threads 0" "0"
complete_line "tarnivo-cli i" "import"
complete_line "tarnivo-cli import data.txt --format " "genepop structure table vcf"
complete_line "tarnivo-cli import data.txt --st" "--structure-extra-columns --structure-locus-names --structure-one-row"
complete_line "tarnivo-cli import data.txt --output o" "other.tnv"
complete_line "tarnivo-cli import data.txt --output out.txt " ""
complete_line "tarnivo-cli import data.txt --crs " "EPSG:4326"
complete_line "tarnivo-cli e" "export"
complete_line "tarnivo-cli export project.tnv --map " "bandwidth systemic"
complete_line "tarnivo-cli export project.tnv --scale " "full log percentile"
complete_line "tarnivo-cli export project.tnv --crs " "EPSG:"
complete_line "tarnivo-cli export project.tnv --p" "--points"
complete_line "tarnivo-cli export project.tnv --ramp " "cividis classic viridis"
complete_line "tarnivo-cli export project.tnv --mask " "distance hull none"
complete_line "tarnivo-cli export project.tnv --contours " "auto"
complete_line "tarnivo-cli report " "folder other.tnv project.tnv"
complete_line "tarnivo-cli report project.tnv --" "--help --mask --no-points --output --ramp --scale"

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
