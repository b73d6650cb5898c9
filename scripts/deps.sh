#!/usr/bin/env bash
# Installs what building and testing need, only when something is missing; safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang clang-format clang-tidy-22 libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev libssl-dev nlohmann-json3-dev osslsigncode openssl
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-apps xclip imagemagick
  mono-mcs mono-runtime faketime unicode-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
# clang-tidy 22 alone, without the rest of its LLVM (its recommends: about 75 MB more to fetch).
tidy=() rest=()
for p in "${missing[@]}"; do
  if [ "$p" = clang-tidy-22 ]; then tidy+=("$p"); else rest+=("$p"); fi
done
if [ ${#rest[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${rest[@]}" </dev/null
fi
if [ ${#tidy[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${tidy[@]}" </dev/null
fi
