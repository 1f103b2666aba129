#!/usr/bin/env bash
# Installs, with apt-get, the build and test dependencies that are missing. Idempotent.
set -euo pipefail

packages=(cmake ninja-build g++ clang lld libclang-rt-14-dev zlib1g-dev libgtest-dev libgmock-dev
          nlohmann-json3-dev libbenchmark-dev python3-olefile libgsf-bin libhpdf-dev
          fonts-dejavu-core fonts-dejavu-extra poppler-utils)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
