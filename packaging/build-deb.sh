#!/usr/bin/env bash
# One command from a fresh clone to the Debian package: installs what is missing (through sudo when
# you are not root), builds the programs in build-deb/ and writes velqorword_<version>_amd64.deb
# into the repository's root. Install it with: sudo apt install ./velqorword_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/package.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_deb
