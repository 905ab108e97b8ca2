#!/usr/bin/env bash
# Installs what is missing, builds, and starts VelqorWORD.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
install_missing_packages "${BUILD_PACKAGES[@]}"
configure_and_build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "No display found (DISPLAY is not set): VelqorWORD needs a graphical desktop to show its window." >&2
    exit 1
fi
exec ./build/app/velqorword
