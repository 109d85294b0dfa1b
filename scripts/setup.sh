#!/usr/bin/env bash
# Installs, from Debian's packages, what the build and the tests need; only
# what is missing, so a second run is quick. libclang-rt-dev holds the runtimes
# of clang's sanitizers (the address, undefined-behaviour and thread checks).
# The IDE's toolbar and windows take their images from one icon theme
# (adwaita-icon-theme, so that every machine shows the same) and render
# their own drawings through Qt's SVG icon engine (libqt6svg6). Two font
# packages beyond what the tests need (fonts-noto-mono, fonts-urw-base35) make
# "monospace" resolve to a face not flagged fixed pitch, as on many desktops,
# so that the text windows' choice of font is tested there.
# python3 runs the checks that read the build's test list and include graph.
set -euo pipefail
packages=(g++ clang python3 libclang-rt-dev lld poppler-utils cmake ninja-build libgtest-dev libbenchmark-dev pccts libmd-dev binutils-z80 libz80ex-dev
          qt6-base-dev qt6-qpa-plugins libqt6svg6 adwaita-icon-theme fonts-dejavu-core
          fonts-noto-mono fonts-urw-base35)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  # Only what the packages depend on: their recommendations (more icon
  # themes, systemd, GTK, documentation) are a third more packages that
  # no build or test uses. Unpacking without a disk sync per file is safe
  # here: a machine that stops halfway is set up again anyway.
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
fi
