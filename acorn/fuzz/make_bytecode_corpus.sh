#!/bin/sh
# Adds the compiled form of every conformance case that compiles to the kept corpus of the
# compiled-code reader (corpus/bytecode/, one file per case). Run it again when the compiled
# form changes.
#
#   sh make_bytecode_corpus.sh ACORN_SHELL
set -e
case $1 in
    /*) shell=$1 ;;
    *) shell=$(pwd)/$1 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/bytecode
mkdir -p "$out"
for set in cases cases-2 cases-3; do
    # from the case folder, so that the saved source names are bare file names
    cd "$here/../tests/conformance/$set"
    for src in *.nut; do
        name=$set-$(basename "$src" .nut)
        printf 'try { writeclosuretofile("%s/%s", loadfile("%s")); } catch (e) {}\n' \
            "$out" "$name" "$src" > "$out/.make.nut"
        "$shell" "$out/.make.nut"
    done
done
rm -f "$out/.make.nut"
