# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# Usage: install_missing_packages pkg...
install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "需要安装: ${missing[*]} (no sudo available)" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# LibreOffice edits legacy .doc documents (the program drives it over UNO): Writer at run time, the
# SDK (cppumaker, the URE headers and libraries) to build.
BUILD_PACKAGES=(g++ make cmake pkg-config qtbase5-dev qtbase5-private-dev libzip-dev libdeflate-dev libpugixml-dev fonts-wqy-zenhei
                qttranslations5-l10n libreoffice-writer-nogui libreoffice-dev libreoffice-dev-common)
# LibreOffice (installed for the program) also reads saved documents back as an independent reader
# in the tests; expat is the independent parser the XML scanner's verdicts are checked against.
TEST_PACKAGES=(libexpat1-dev)
# The Debian package: CPack reads the binaries' dependencies with dpkg-shlibdeps (dpkg-dev), which
# needs file; the tests check the package with lintian, desktop-file-validate and appstreamcli.
PACKAGE_PACKAGES=(dpkg-dev file)
PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils appstream)

configure_and_build() {
    cmake -S . -B build
    cmake --build build -j"$(nproc)"
}
