#!/usr/bin/env bash
# Builds the Debian package of a build tree with CPack, unpacks it into a scratch root (the
# system's package database is not touched) and checks what a user gets: the control fields,
# every file and where it goes, the menu entry, the icons, the man pages, and the installed
# programs running from there.
# Usage: package_test.sh CPACK BUILD_DIR MAPPER_LOOKUP_PROBE VERSION
set -euo pipefail
cpack=$1
build=$2
probe=$3
version=$4

scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/zu-package-test.XXXXXX")")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect <what> <actual> <expected>
expect() {
    [ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"
    echo "ok: $1 is '$2'"
}

echo "== Building the package with CPack"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack did not build the package"
fi
debs=("$scratch"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
expect "package file" "$(basename "$deb")" "zu-dezedu_${version}-1_$(dpkg --print-architecture).deb"

echo "== Control fields"
field() { dpkg-deb --field "$deb" "$1"; }
expect Package "$(field Package)" zu-dezedu
expect Version "$(field Version)" "$version-1"
expect Section "$(field Section)" utils
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
[[ "$(field Depends)" == *libqt5widgets5* ]] || fail "Depends '$(field Depends)' lacks Qt"
[ "$(field Description | wc -l)" -gt 1 ] || fail "no long description"

echo "== Files"
dpkg -x "$deb" "$root"
expected_files="usr/bin/zu-dezedu
usr/bin/zu-dezedu-cli
usr/share/applications/zu-dezedu.desktop
usr/share/icons/hicolor/128x128/apps/zu-dezedu.png
usr/share/icons/hicolor/16x16/apps/zu-dezedu.png
usr/share/icons/hicolor/256x256/apps/zu-dezedu.png
usr/share/icons/hicolor/32x32/apps/zu-dezedu.png
usr/share/icons/hicolor/48x48/apps/zu-dezedu.png
usr/share/icons/hicolor/64x64/apps/zu-dezedu.png
usr/share/icons/hicolor/scalable/apps/zu-dezedu.svg
usr/share/man/man1/zu-dezedu-cli.1.gz
usr/share/man/man1/zu-dezedu.1.gz
usr/share/zu-dezedu/mapper/homebrew.nut
usr/share/zu-dezedu/mapper/normal.nut
usr/share/zu-dezedu/mapper/ssf2.nut"
actual_files=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$actual_files" != "$(LC_ALL=C sort <<<"$expected_files")" ]; then
    diff <(LC_ALL=C sort <<<"$expected_files") <(echo "$actual_files") | sed 's/^/  /' >&2
    fail "the package holds other files than expected ('<' missing, '>' unexpected)"
fi
echo "ok: $(wc -l <<<"$actual_files") files, each where it belongs"

echo "== Menu entry"
desktop=$root/usr/share/applications/zu-dezedu.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the menu entry"
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/usr/bin/$(desktop_key Exec)" ] || fail "the menu entry starts '$(desktop_key Exec)'"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$(desktop_key Icon).svg" ] ||
    fail "the menu entry's icon '$(desktop_key Icon)' is not installed"
echo "ok: valid, starts usr/bin/$(desktop_key Exec) with the icon $(desktop_key Icon)"

echo "== Icons"
for png in "$root"/usr/share/icons/hicolor/*x*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [[ "$(file --brief "$png")" == "PNG image data, ${size/x/ x }, "* ]] ||
        fail "$png: $(file --brief "$png")"
done
echo "ok: each PNG has the size of its folder"

echo "== Man pages"
for program in "$root"/usr/bin/*; do
    page=$root/usr/share/man/man1/$(basename "$program").1.gz
    [ -f "$page" ] || fail "$(basename "$program") has no man page"
done
for page in "$root"/usr/share/man/man1/*.gz; do
    gzip --test "$page" || fail "$page is not gzip data"
    # Deflate, and neither a file name nor a time stamp in the header (gzip -n).
    expect "gzip header of $(basename "$page")" "$(od -An -tx1 -N8 "$page" | tr -d ' ')" \
        1f8b080000000000
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
echo "ok: every program has a man page, and man reads each without a warning"

echo "== The installed programs, run from the scratch root"
# The mapper scripts as the dump commands of a program in usr/bin/ find them.
cp "$probe" "$root/usr/bin/"
for script in "$root"/usr/share/zu-dezedu/mapper/*.nut; do
    expect "lookup of $(basename "$script")" \
        "$("$root/usr/bin/$(basename "$probe")" "$(basename "$script")")" "$script"
done
rm "$root/usr/bin/$(basename "$probe")"
# The window program starts and keeps running until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/zu-dezedu" >"$scratch/zu-dezedu.log" 2>&1 ||
    status=$?
[ "$status" -eq 124 ] || { cat "$scratch/zu-dezedu.log"; fail "zu-dezedu ended with status $status"; }
echo "ok: zu-dezedu runs"
# The command-line tool: its help, and the drive listing, which ends with 0 with or without a
# dumper.
cli=$root/usr/bin/zu-dezedu-cli
"$cli" --help >"$scratch/cli-help.log" 2>&1 || { cat "$scratch/cli-help.log"; fail "zu-dezedu-cli --help failed"; }
grep -q '^Usage: zu-dezedu-cli SUBCOMMAND' "$scratch/cli-help.log" || fail "zu-dezedu-cli --help: $(head -1 "$scratch/cli-help.log")"
"$cli" drives >"$scratch/cli-drives.log" 2>&1 || { cat "$scratch/cli-drives.log"; fail "zu-dezedu-cli drives failed"; }
grep -q '^C: *fixed .* /$' "$scratch/cli-drives.log" || { cat "$scratch/cli-drives.log"; fail "zu-dezedu-cli drives lists no root drive"; }
grep -Eq '^(The dumper is [D-Z]:|No dumper was found\.)' "$scratch/cli-drives.log" ||
    { cat "$scratch/cli-drives.log"; fail "zu-dezedu-cli drives says nothing of the dumper"; }
echo "ok: zu-dezedu-cli --help and zu-dezedu-cli drives run"

echo "PASS"
