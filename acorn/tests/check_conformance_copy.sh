#!/bin/sh
# Checks that the repository's copy of the conformance suite equals the team's shared one.
#
#   sh check_conformance_copy.sh SHARED_DIR COPY_DIR
#
# Exits 77 (reported as skipped) when SHARED_DIR is not there, as in a fresh clone.
shared=$1
copy=$2
if [ ! -d "$shared" ]; then
    echo "skipped: no shared conformance suite at $shared to compare the copy with"
    exit 77
fi
if diff -r "$shared" "$copy"; then
    echo "the copy in $copy equals $shared"
    exit 0
fi
echo "the copy in $copy differs from $shared: copy the shared suite again" >&2
exit 1
