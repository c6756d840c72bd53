#!/usr/bin/env bash
# Installs the Debian 12 packages that a purpose needs; quick when they are
# already there, so the other scripts always call it.
#   scripts/install-deps.sh [run] [test] [fuzz] [package]
#     run      building and running the three programs (always included)
#     test     the test suites and benchmarks, with their real servers
#     fuzz     the libFuzzer targets
#     package  building the Debian packages and checking their installation
set -euo pipefail

run=(
  cmake ninja-build g++ pkg-config
  libboost1.81-dev              # Beast and Asio; never the 1.74 libboost-dev
  qt6-base-dev
  libfontconfig-dev             # the window program reads the font configuration beside its connection to the display
  qt6-svg-dev                   # the icon painter writes the scalable icon
  qt6-translations-l10n         # Qt's own dialogs and menus in Italian
  libsqlite3-dev
  libpq-dev                     # the directory service's PostgreSQL store
  libcli11-dev                  # the programs' command lines
  nlohmann-json3-dev            # rubricon-lookup's JSON output
  libphonenumber-dev            # rubricon-lookup's whole telephone numbers; installed through the bridge below
  libsystemd-dev                # rubricon-lookup's desktop notifications, through sd-bus
  libssl-dev                    # https fetches: Asio's TLS stream over OpenSSL
  ca-certificates               # the authorities that https fetches verify servers against
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql-15                 # a real server for its tests, started by the tests themselves
  tinyproxy-bin                 # a real proxy for the integration tests
  xvfb xauth                    # a real X server for the window tests
  openbox                       # a real window manager, which stacks and frames the boxes over the result windows
  fonts-dejavu-core             # the title font that openbox is set up with for those tests
  libxcb1-dev                   # the start-up benchmark waits for the first window on the X server itself
  curl python3                  # the fetch benchmark: curl beside the lookup, a page server on 127.0.0.1
  dbus-daemon                   # a private session bus for the desktop notification tests
  bash-completion               # the helpers that the completion scripts under test build on
  openssl                       # the TLS tests make their own certificate authority
  nginx-light                   # the shipped TLS front of the directory service, started by its test
  clang-format-16               # the one format of every source file, checked before the build
  chromium                      # the real browser that the public pages' tests drive, headless
  python3-vobject               # a real vCard reader for the entries the pages offer to save and the call list's contacts
  x11-utils                     # xmessage: another program holding the keyboard while a call rings
)
fuzz=(
  clang libclang-rt-14-dev      # libFuzzer
)
package=(
  dpkg-dev                      # dpkg-shlibdeps, which CPack asks for the packages' dependencies
  lintian desktop-file-utils appstream systemd adduser file iproute2   # checks of the packages and their installation
  curl                          # the installed service asked over HTTP
  openssl                       # the certificate of the TLS step in the booted Debian
  sqlite3                       # a database of the earlier layout for the upgrade on configuring
  debootstrap systemd-container # a Debian 12 booted under systemd-nspawn, where systemd runs the unit
)

packages=("${run[@]}")
for purpose in "$@"; do
  case "$purpose" in
    run) ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *) echo "usage: $0 [run] [test] [fuzz] [package]" >&2; exit 2 ;;
  esac
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# A dpkg run cut off before it finished (a machine stopped mid-install) makes
# apt refuse every install, here or in the scripts that call this one, until it
# is completed; completing it is the remedy apt names.
[ -z "$(dpkg --audit)" ] || $sudo dpkg --configure -a

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# The browser tests' npm packages, pinned by the lock file; the machine's own Node.js and npm, never apt's,
# and no browser download: the tests drive Debian's chromium.
install_web_test_packages() {
  [[ " $* " == *" test "* ]] || return 0
  (cd "$(dirname "$0")/../tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}

if [ ${#missing[@]} -eq 0 ]; then
  install_web_test_packages "$@"
  exit 0
fi

$sudo apt-get update

# libphonenumber-dev asks for libboost-thread-dev, which is Boost 1.74's; the
# bridge package answers it with 1.81's, so the 1.81 headers stay in place.
bridge=()
if printf '%s\n' "${missing[@]}" | grep -qx libphonenumber-dev; then
  folder="$(mktemp -d)"
  trap 'rm -rf "$folder"' EXIT
  chmod 755 "$folder"   # apt's download user reads the local package from here
  bridge=("$("$(dirname "$0")/boost-thread-bridge.sh" "$folder")")
fi
$sudo apt-get install -y --no-install-recommends "${bridge[@]}" "${missing[@]}"
install_web_test_packages "$@"
