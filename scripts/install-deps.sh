#!/usr/bin/env bash
# Installs the Debian 12 packages that Tarvex needs to build, run and test, if any are missing, and any
# further packages named as arguments (CI adds clang-format). With --fuzz it adds clang and its libFuzzer
# runtime, which only the fuzz build (scripts/fuzz.sh) needs.
set -euo pipefail

packages=(
  cmake g++ make
  qtbase5-dev libqt5datavisualization5-dev libqcustomplot-dev libopencv-dev libtiff-dev libzip-dev
  libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
)
for arg in "$@"; do
  if [ "$arg" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
  else
    packages+=("$arg")
  fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
