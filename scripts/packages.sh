# Sourced by the set-up scripts: the Debian packages the build, the tests, the screenshots and the
# program's own Debian package need, kept in this one list, and the step that installs those that
# are missing.

ZU_PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qtbase5-dev qtbase5-dev-tools
    libgtest-dev libgmock-dev libbenchmark-dev
    libfuse3-dev fuse3 libblkid-dev dosfstools
    libarchive-dev                          # DAT files given in a zip
    xvfb xauth imagemagick
    librsvg2-bin                            # renders the application icon's PNG sizes
    dpkg-dev file desktop-file-utils man-db # the Debian package and its test
)

ensure_packages() {
    local missing=() package
    for package in "${ZU_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "== All needed packages are installed"
        return 0
    fi
    echo "== Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update </dev/null
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
}
