#!/usr/bin/env bash
# Builds Tarvex in build/ and starts it from the repository folder (the arrow pictures are read from img/).
# The tests are built and run by scripts/test.sh in build-test/, never here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF \
  -DTARVEX_SANITIZE=OFF -DTARVEX_WERROR=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tarvex
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Tarvex is built as build/tarvex but cannot start here because no graphical display is attached (DISPLAY is not set)." >&2
  exit 1
fi
exec build/tarvex
