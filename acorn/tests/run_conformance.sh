#!/bin/sh
# Runs one set of the conformance suite with the acorn shell on a scratch copy of its cases
# (the cases write scratch files into their folder).
#
#   sh run_conformance.sh SUITE_DIR SET SHELL SCRATCH_DIR
#
# SUITE_DIR holds run.sh and the sets (cases, cases-2, cases-3); SET names the one to run.
set -e
suite=$1
set=$2
shell=$3
scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$suite/$set/." "$scratch/"
chmod -R u+w "$scratch"
exec sh "$suite/run.sh" "$shell" "$scratch"
