#!/bin/sh
# Writes the compiled form of every script seed that compiles into seeds-bytecode/, the seeds
# of the compiled-code reader. Run it again when the compiled form changes.
#
#   sh make_bytecode_seeds.sh ACORN_SHELL
set -e
case $1 in
    /*) shell=$1 ;;
    *) shell=$(pwd)/$1 ;;
esac
cd "$(dirname "$0")/seeds"
mkdir -p ../seeds-bytecode
for src in *.nut; do
    name=$(basename "$src" .nut)
    printf 'try { writeclosuretofile("../seeds-bytecode/%s.cnut", loadfile("%s")); } catch (e) {}\n' \
        "$name" "$src" > ../seeds-bytecode/.make.nut
    "$shell" ../seeds-bytecode/.make.nut
done
rm -f ../seeds-bytecode/.make.nut
