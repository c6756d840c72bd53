#!/usr/bin/env bash
# Builds a small local package that answers libphonenumber-dev's dependency on
# libboost-thread-dev with Boost 1.81's thread library. Without it apt would
# take Boost 1.74's headers, which replace the 1.81 ones that Beast needs.
#   scripts/boost-thread-bridge.sh OUTPUT_FOLDER   prints the .deb's path
set -euo pipefail

out="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

mkdir -p "$root/DEBIAN" "$root/usr/share/doc/rubricon-boost-thread-bridge"
cat > "$root/DEBIAN/control" <<CONTROL
Package: rubricon-boost-thread-bridge
Version: 1.81.0
Architecture: all
Maintainer: Rubricon developers <rubricon@localhost>
Depends: libboost-thread1.81-dev
Provides: libboost-thread-dev (= 1.81.0)
Conflicts: libboost-thread-dev
Section: devel
Priority: optional
Description: Boost 1.81 thread library in place of libboost-thread-dev
 Lets libphonenumber-dev install beside Boost 1.81 when building Rubricon.
CONTROL
printf 'Local build aid of Rubricon; no files of its own.\n' > "$root/usr/share/doc/rubricon-boost-thread-bridge/README"

deb="$out/rubricon-boost-thread-bridge_1.81.0_all.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
