#!/usr/bin/env bash
# Builds the two Debian packages, installs them on this machine, checks them
# with lintian and the desktop validators, runs the installed service as its
# unit says (by hand: systemd need not be running), asks it from the installed
# rubricon-lookup, then purges both packages and checks that nothing is left.
# As root. It refuses to run where either package is already installed, since
# purging would delete that installation's database.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(rubricon rubricon-directory)
state=/var/lib/rubricon-directory
service_user=rubricon-directory

fail() {
  echo "package-check: $*" >&2
  exit 1
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

[ "$(id -u)" -eq 0 ] || fail "run me as root: I install and purge packages"
for package in "${packages[@]}"; do
  ! installed "$package" || fail "$package is already installed here; purge it first (that deletes its data)"
done

scripts/build-packages.sh
shopt -s nullglob
debs=(build-deb/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "expected ${#packages[@]} packages in build-deb/, found: ${debs[*]}"

work=$(mktemp -d)
service=""
cleanup() {
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  rm -rf "$work"
  # A failed run still leaves the machine as it found it.
  dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
}
trap cleanup EXIT

echo "== lintian"
lintian --fail-on error,warning "${debs[@]}"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "${debs[@]/#/./}"
for package in "${packages[@]}"; do
  installed "$package" || fail "$package did not install"
  dpkg-query -L "$package" >"$work/$package.list"
done

echo "== menu entry, AppStream metadata, icons"
desktop-file-validate /usr/share/applications/rubricon.desktop
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml
for side in 16 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${side}x${side}/apps/rubricon.png
  file "$icon" | grep -q "PNG image data, $side x $side," || fail "$icon is not a $side px PNG: $(file -b "$icon")"
done
svg=/usr/share/icons/hicolor/scalable/apps/rubricon.svg
grep -q "<path" "$svg" || fail "$svg draws no shape"
! grep -q "<image" "$svg" || fail "$svg holds a raster picture"

echo "== ascolta's user unit, the sample dialplan, the shell completions"
mkdir -m 700 "$work/runtime"
# An instance of the template, as systemctl --user enable rubricon-ascolta@fritz.box makes it.
cp /usr/lib/systemd/user/rubricon-ascolta@.service "$work/rubricon-ascolta@fritz.box.service"
XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no "$work/rubricon-ascolta@fritz.box.service" ||
  fail "systemd-analyze refuses rubricon-ascolta@.service"
grep -q "^ExecStart=/usr/bin/rubricon-lookup --notifica ascolta %I$" /usr/lib/systemd/user/rubricon-ascolta@.service ||
  fail "rubricon-ascolta@.service does not run the installed rubricon-lookup"
grep -q "AGI(/usr/bin/rubricon-lookup,agi)" /usr/share/doc/rubricon/examples/extensions.conf || fail "no sample dialplan"
for program in rubricon-lookup rubricon-directory; do
  bash -n "/usr/share/bash-completion/completions/$program" || fail "no bash completion for $program"
done

echo "== the service's user and data"
getent passwd "$service_user" >/dev/null || fail "no user $service_user"
[ "$(stat -c %U "$state")" = "$service_user" ] || fail "$state does not belong to $service_user"

echo "== configuring again brings a database of the earlier layout up to date"
database=$(. /etc/default/rubricon-directory && printf '%s' "$DATABASE")
[ -f "$database" ] || fail "postinst made no database at $database"
mv "$database" "$database.demo"
# Two entries as the earlier layout stored them: ids in arrival order, the second refusing reverse lookup.
sqlite3 "$database" <<'SQL'
CREATE TABLE entries(id INTEGER PRIMARY KEY, surname TEXT NOT NULL, given_name TEXT NOT NULL, street TEXT NOT NULL,
  house_number TEXT NOT NULL, house_value INTEGER NOT NULL, cap TEXT NOT NULL, town TEXT NOT NULL,
  province TEXT NOT NULL, region TEXT NOT NULL, prefix TEXT NOT NULL, number TEXT NOT NULL,
  phone TEXT NOT NULL UNIQUE, reverse_consent INTEGER NOT NULL, sort_key TEXT NOT NULL);
CREATE VIRTUAL TABLE entry_words USING fts5(
  surname, given_name, street, place, tokenize = 'ascii', detail = column, prefix = '1 2 3');
INSERT INTO entries VALUES(1, 'Verdi', 'Giuseppe', 'Via Roma', '5', 5, '00184', 'Roma', 'RM', 'Lazio', '06',
  '1111111', '061111111', 1, 'verdi giuseppe');
INSERT INTO entries VALUES(2, 'Rossi', 'Mario', 'Via Roma', '12', 12, '00184', 'Roma', 'RM', 'Lazio', '06',
  '2222222', '062222222', 0, 'rossi mario');
INSERT INTO entry_words(rowid, surname, given_name, street, place) VALUES
  (1, 'verdi', 'giuseppe', 'via roma', 'prm troma rlazio'), (2, 'rossi', 'mario', 'via roma', 'prm troma rlazio');
PRAGMA user_version = 1;
SQL
chown "$service_user:$service_user" "$database"
chmod 0640 "$database"
/var/lib/dpkg/info/rubricon-directory.postinst configure "$(dpkg-query -W -f='${Version}' rubricon-directory)"
[ "$(sqlite3 "$database" 'PRAGMA user_version')" = 2 ] || fail "postinst left $database in the earlier layout"
kept=$(sqlite3 "$database" "SELECT group_concat(surname || ' ' || given_name || ' ' || reverse_consent, ', ') FROM entries")
[ "$kept" = "Rossi Mario 0, Verdi Giuseppe 1" ] || fail "the upgrade kept other entries: $kept"
[ "$(stat -c '%U %a' "$database")" = "$service_user 640" ] || fail "the upgrade changed $database's owner or mode"
mv "$database.demo" "$database"

echo "== systemd-analyze verify"
unit=$(grep '/systemd/system/rubricon-directory\.service$' "$work/rubricon-directory.list") || fail "no unit installed"
systemd-analyze verify "$unit"

# A setting of the unit's [Service] section; systemd's last assignment wins.
unit_setting() {
  sed -n "s/^$1=//p" "$unit" | tail -n 1
}

echo "== the unit's ExecStart, started by hand as $(unit_setting User)"
user=$(unit_setting User)
[ "$user" = "$service_user" ] || fail "the unit runs as '$user', not $service_user"
environment_file=$(unit_setting EnvironmentFile)
environment_file=${environment_file#-}
exec_start=$(unit_setting ExecStart)
case "$exec_start" in
  [-@:+!]*) fail "ExecStart has a prefix this check does not run: $exec_start" ;;
esac
# Where systemd runs, postinst has started the unit: it must be up, and then gives way to the hand start.
if [ -d /run/systemd/system ]; then
  systemctl is-active --quiet rubricon-directory.service || fail "postinst did not start rubricon-directory.service"
  systemctl stop rubricon-directory.service
fi
port_taken=$(ss -ltnH 'sport = :8631' | wc -l)
[ "$port_taken" -eq 0 ] || fail "something already listens on port 8631"
# A clean environment as systemd gives a service: the user's, plus the unit's file.
(
  cd /
  exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$(getent passwd "$user" | cut -d: -f6)" USER="$user" LOGNAME="$user" \
    bash -c 'user=$1; set -a; . "$2"; set +a; eval "set -- $3"; exec setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"' \
    start "$user" "$environment_file" "$exec_start"
) >"$work/service.log" 2>&1 &
service=$!
# The service says so once it listens; it ends at once when it cannot.
for _ in $(seq 600); do
  grep -q "in ascolto" "$work/service.log" && break
  kill -0 "$service" 2>/dev/null || { cat "$work/service.log"; fail "the service ended before listening"; }
  sleep 0.1
done
grep -q "in ascolto su 127.0.0.1:8631" "$work/service.log" || { cat "$work/service.log"; fail "the service does not listen on 127.0.0.1:8631"; }
[ "$(stat -c %U "/proc/$service")" = "$user" ] || fail "the service does not run as $user"

echo "== the installed rubricon-lookup against it, with its compiled-in defaults"
lookup() {
  env -u RUBRICON_DIRECTORY_HOST -u RUBRICON_REVERSE_HOST /usr/bin/rubricon-lookup "$@"
}
lookup nome Rossi "" Roma >"$work/nome.txt" || { cat "$work/nome.txt"; fail "rubricon-lookup nome failed"; }
grep -q "^Rossi .* Roma (RM) - " "$work/nome.txt" || { cat "$work/nome.txt"; fail "no Rossi in Roma"; }
lookup indirizzo "Via Garibaldi" 0 Bologna >"$work/indirizzo.txt" || fail "rubricon-lookup indirizzo failed"
grep -q " - Via Garibaldi .* Bologna (BO) - " "$work/indirizzo.txt" || { cat "$work/indirizzo.txt"; fail "no Via Garibaldi in Bologna"; }
lookup numero 06 57596483 >"$work/numero.txt" || fail "rubricon-lookup numero failed"
grep -q "^Numero di telefono: 0657596483$" "$work/numero.txt" || { cat "$work/numero.txt"; fail "no holder of 06 57596483"; }
# A whole number goes through the phone-number library in the package's private folder.
lookup --json numero "+39 06 5759 6483" >"$work/intero.json" || { cat "$work/intero.json"; fail "rubricon-lookup numero with a whole number failed"; }
grep -q '"distretto": "Roma"' "$work/intero.json" || { cat "$work/intero.json"; fail "no district for +39 06 5759 6483"; }
head -n 2 "$work/nome.txt"

kill "$service"
wait "$service" || fail "the service did not end cleanly on SIGTERM"
service=""

echo "== apt-get remove keeps the user and the data"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${packages[@]}"
getent passwd "$service_user" >/dev/null || fail "removing (not purging) deleted the user"
[ -d "$state" ] || fail "removing (not purging) deleted $state"

echo "== purging leaves nothing"
# dpkg, not apt: a removed package installed from a file is known to dpkg alone.
dpkg --purge "${packages[@]}"
for package in "${packages[@]}"; do
  ! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package"
  while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after purging $package"
  done <"$work/$package.list"
done
! getent passwd "$service_user" >/dev/null || fail "user $service_user is left"
! getent group "$service_user" >/dev/null || fail "group $service_user is left"
[ ! -e "$state" ] || fail "$state is left"
left=$(find /etc /var/lib/systemd -name 'rubricon-directory*' 2>/dev/null)
[ -z "$left" ] || fail "left after purging: $left"
echo "package-check: both packages built, installed, served, looked up and purged cleanly"
