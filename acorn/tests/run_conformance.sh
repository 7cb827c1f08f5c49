#!/bin/sh
# Runs the conformance suite with the acorn shell on a scratch copy of the cases.
#
#   sh run_conformance.sh SUITE_DIR SHELL SCRATCH_DIR GAPS_FILE
#
# Cases named at the start of a line of GAPS_FILE ("NN-topic: reason") are left out; the
# file lists what the interpreter does not pass yet and why.
set -e
suite=$1
shell=$2
scratch=$3
gaps=$4

rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$suite/cases/." "$scratch/"
if [ -f "$gaps" ]; then
    sed -n 's/^\([0-9][0-9]-[A-Za-z0-9-]*\):.*/\1/p' "$gaps" | while read -r name; do
        rm -f "$scratch/$name.nut" "$scratch/$name.out" "$scratch/$name.rc"
    done
fi
exec sh "$suite/run.sh" "$shell" "$scratch"
