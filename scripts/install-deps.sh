#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Quick when everything is already there, so the other scripts always call it.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libboost-url1.81-dev          # brings libboost1.81-dev (Beast, Asio); never the 1.74 libboost-dev
  qt6-base-dev
  qt6-svg-dev                   # the icon painter writes the scalable icon
  qt6-translations-l10n         # Qt's own dialogs and menus in Italian
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  libpq-dev                     # the directory service's PostgreSQL store
  postgresql-15                 # a real server for its tests, started by the tests themselves
  tinyproxy-bin                 # a real proxy for the integration tests
  xvfb xauth                    # a real X server for the window tests
  clang libclang-rt-14-dev      # libFuzzer for the fuzz targets
  dpkg-dev                      # dpkg-shlibdeps, which CPack asks for the packages' dependencies
  lintian desktop-file-utils appstream systemd adduser file iproute2   # checks of the packages and their installation
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
