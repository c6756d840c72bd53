#!/usr/bin/env bash
# Builds the two Debian packages, installs them on this machine, checks them
# with lintian and the desktop validators and the upgrade of an earlier
# database, purges them and checks that nothing is left. Then boots a fresh
# Debian 12 under systemd-nspawn, where scripts/package-check-in-container.sh
# installs them again with systemd running the unit, asks the service from the
# installed rubricon-lookup, rates the unit's confinement, restarts, reinstalls
# and purges. As root, with network access to the Debian archive. It refuses
# to run where either package is already installed, since purging would
# delete that installation's database.
set -euo pipefail
cd "$(dirname "$0")/.."

check_name="package-check"
# shellcheck source=scripts/package-check-common.sh
. scripts/package-check-common.sh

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

# Below /var/tmp: the container's system does not fit every /tmp.
work=$(mktemp -d -p /var/tmp rubricon-package-check.XXXXXX)
cleanup() {
  # --one-file-system: never into anything still mounted in the container's tree.
  rm -rf --one-file-system "$work"
  # A failed run still leaves the machine as it found it.
  dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -f "${made_certificate[@]}"
}
made_certificate=()
trap cleanup EXIT

echo "== lintian"
lintian --fail-on error,warning "${debs[@]}"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "${debs[@]/#/./}" |
  tee "$work/install.log"
for package in "${packages[@]}"; do
  installed "$package" || fail "$package did not install"
done
keep_file_lists "$work"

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

echo "== the nginx site's log folder: root and adm only, rotated"
[ "$(stat -c '%U %G %a' /var/log/rubricon-directory)" = "root adm 750" ] ||
  fail "/var/log/rubricon-directory is $(stat -c '%U %G %a' /var/log/rubricon-directory)"
grep -q "^/var/log/rubricon-directory/\*.log {" /etc/logrotate.d/rubricon-directory || fail "the site's logs are not rotated"

echo "== without systemd, configuring says how to start the service, and that command starts it"
start=$(sed -n 's/^rubricon-directory: systemd non è in esecuzione, il servizio non è stato avviato; per avviarlo: //p' \
  "$work/install.log")
[ -n "$start" ] || fail "configuring without systemd did not say how to start the service"
[ "$(ss -ltnH 'sport = :8631' | wc -l)" -eq 0 ] || fail "something already listens on port 8631"
bash -c "$start" >"$work/serve.log" 2>&1 &
for _ in $(seq 100); do
  curl -fsS -o /dev/null http://127.0.0.1:8631/health 2>/dev/null && break
  sleep 0.1
done
curl -fsS -o /dev/null http://127.0.0.1:8631/health || fail "the printed command did not start the service: $(cat "$work/serve.log")"
pkill -u "$service_user" || true
wait

echo "== configuring again brings a database of the earlier layout up to date"
database=$(configured_database)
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
[ "$(sqlite3 "$database" 'PRAGMA user_version')" = 4 ] || fail "postinst left $database in the earlier layout"
kept=$(sqlite3 "$database" "SELECT group_concat(surname || ' ' || given_name || ' ' || reverse_consent, ', ') FROM entries")
[ "$kept" = "Rossi Mario 0, Verdi Giuseppe 1" ] || fail "the upgrade kept other entries: $kept"
[ "$(stat -c '%U %a' "$database")" = "$service_user 640" ] || fail "the upgrade changed $database's owner or mode"
mv "$database.demo" "$database"

echo "== systemd-analyze verify"
unit=$(grep '/systemd/system/rubricon-directory\.service$' "$work/rubricon-directory.list") || fail "no unit installed"
systemd-analyze verify "$unit"

echo "== apt-get remove keeps the user and the data"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${packages[@]}"
getent passwd "$service_user" >/dev/null || fail "removing (not purging) deleted the user"
[ -d "$state" ] || fail "removing (not purging) deleted $state"

echo "== purging leaves nothing, but the certificate that the manual has the publisher make"
# Made here only where no publisher made one, and then removed again.
for file in "$publisher_certificate" "$publisher_key"; do
  [ -e "$file" ] || { echo "publisher's own" >"$file" && made_certificate+=("$file"); }
done
purge_and_check "$work"
for file in "${made_certificate[@]}"; do
  [ -e "$file" ] || fail "purging deleted the publisher's $file"
done

echo "== a Debian 12 booted under systemd-nspawn"
# The container shares this machine's network, loopback included.
port_taken=$(ss -ltnH 'sport = :8631' | wc -l)
[ "$port_taken" -eq 0 ] || fail "something already listens on port 8631"
root="$work/root"
started=$SECONDS
debootstrap --variant=minbase --include=systemd,dbus bookworm "$root" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log"; fail "debootstrap failed"; }
echo "debootstrap: $((SECONDS - started)) s"
# The same archive as this machine's, so that the dependencies the packages were built against are there.
rm -f "$root/etc/apt/sources.list"
for sources in /etc/apt/sources.list /etc/apt/sources.list.d; do
  [ ! -e "$sources" ] || cp -a "$sources" "$root/etc/apt/"
done
mkdir "$root/root/debs"
cp "${debs[@]}" "$root/root/debs/"
# The README, whose publisher commands the check runs as written, and a
# certificate for this machine from an authority of its own for the TLS step.
cp README.md "$root/root/README.md"
mkdir "$root/root/tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Rubricon package check authority" \
  -keyout "$work/authority.key" -out "$root/root/tls/authority.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$root/root/tls/privkey.pem" \
  -out "$work/localhost.csr" 2>/dev/null
openssl x509 -req -in "$work/localhost.csr" -CA "$root/root/tls/authority.pem" -CAkey "$work/authority.key" \
  -CAcreateserial -days 2 -extfile <(printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n') -out "$root/root/tls/fullchain.pem" 2>/dev/null
install -m 0755 scripts/package-check-in-container.sh "$root/usr/local/sbin/package-check-in-container"
install -m 0644 scripts/package-check-common.sh "$root/usr/local/sbin/package-check-common.sh"
# Runs the check once the system is up, keeps its output and status, and powers the container off.
cat >"$root/etc/systemd/system/package-check.service" <<'UNIT'
[Unit]
Description=Check of the Rubricon packages
After=multi-user.target

[Service]
Type=oneshot
ExecStart=/bin/sh -c '/usr/local/sbin/package-check-in-container >/root/package-check.log 2>&1; echo $$? >/root/package-check.status; systemctl --no-block poweroff'
TimeoutStartSec=25min

[Install]
WantedBy=multi-user.target
UNIT
ln -s /etc/systemd/system/package-check.service "$root/etc/systemd/system/multi-user.target.wants/"
started=$SECONDS
# Bounded even if the container never powers off; no registration nor scope: this host may run no systemd.
timeout --kill-after=30s 30m systemd-nspawn --quiet --directory="$root" --boot --register=no --keep-unit \
  --resolv-conf=copy-host --console=passive --machine=rubricon-package-check </dev/null >"$work/nspawn.log" 2>&1 ||
  { cat "$work/nspawn.log"; }
echo "container: $((SECONDS - started)) s"
cat "$root/root/package-check.log" 2>/dev/null || fail "the check never ran in the container: $(cat "$work/nspawn.log")"
[ "$(cat "$root/root/package-check.status" 2>/dev/null)" = 0 ] || fail "the check in the container failed"
echo "package-check: both packages built, installed, checked and purged here, and served by systemd in a booted Debian 12"
