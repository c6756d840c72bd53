#!/usr/bin/env bash
# Builds the Debian packages rubricon and rubricon-directory into build-deb/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
# Only this version's packages, so that build-deb/*.deb names exactly the two to install.
rm -f build-deb/*.deb
cmake --workflow --preset deb
