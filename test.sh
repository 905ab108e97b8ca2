#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless; then, where clang is installed,
# a short bounded run of each fuzz target (VELQOR_FUZZ_SECONDS each, 30 by default; 0 skips it).
#   ./test.sh --tsan   instead builds the engine, seam, worker and Word-client tests with
#                      ThreadSanitizer (in build-tsan/) and runs those.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/checks.sh
source scripts/package.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}"
if [ "${1:-}" = "--tsan" ]; then
    run_tsan_tests
    exit
fi
configure_and_build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure
# The Debian package of what was just tested: built, checked, installed, run and removed.
build_deb build
check_package
if [ "${VELQOR_FUZZ_SECONDS:-30}" != 0 ]; then
    run_fuzzers "${VELQOR_FUZZ_SECONDS:-30}"
fi
