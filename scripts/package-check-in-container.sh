#!/usr/bin/env bash
# Runs inside the Debian 12 that scripts/package-check.sh boots under
# systemd-nspawn, at boot, as root: installs both packages from /root/debs,
# where systemd starts the unit; asks the service from rubricon-lookup; rates
# the unit's confinement; checks that a restart and a reinstallation keep the
# data and that purging leaves nothing. Ends with "package-check-in-container: ok"
# on its last line when every step held.
set -euo pipefail

check_name="package-check-in-container"
# Beside this script, where scripts/package-check.sh installs both.
# shellcheck source=scripts/package-check-common.sh
. "$(dirname "$0")/package-check-common.sh"

unit=rubricon-directory.service
# The confinement the unit must keep, as systemd-analyze security rates it.
max_exposure=1.5

lookup() {
  env -u RUBRICON_DIRECTORY_HOST -u RUBRICON_REVERSE_HOST /usr/bin/rubricon-lookup "$@"
}

# The service's health, whatever directory it serves: "200" once it answers.
health() {
  { exec 3<>/dev/tcp/127.0.0.1/8631 &&
    printf 'GET /health HTTP/1.1\r\nHost: 127.0.0.1:8631\r\nConnection: close\r\n\r\n' >&3 &&
    head -n 1 <&3 | cut -d ' ' -f 2; } 2>/dev/null
}

# Type=exec reports the service started once its program runs; it answers once it listens.
wait_for_service() {
  for _ in $(seq 120); do
    [ "$(health)" = 200 ] && return 0
    systemctl is-failed --quiet "$unit" && break
    sleep 0.5
  done
  journalctl -u "$unit" --no-pager | tail -n 20
  fail "$unit does not answer"
}

# The entry this check imports must still be found: the data outlived what just happened.
expect_marker() {
  lookup nome Contenitore Prova Trento >/tmp/marker.txt || { cat /tmp/marker.txt; fail "rubricon-lookup nome failed $1"; }
  grep -q "^Contenitore Prova .* Trento (TN) - " /tmp/marker.txt || { cat /tmp/marker.txt; fail "the imported entry is gone $1"; }
}

echo "== apt-get install (systemd runs here: postinst starts the unit)"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends /root/debs/*.deb
keep_file_lists /root
systemctl is-enabled --quiet "$unit" || fail "$unit is not enabled"
wait_for_service
[ "$(systemctl show -P User "$unit")" = "$service_user" ] || fail "$unit does not run as $service_user"
pid=$(systemctl show -P MainPID "$unit")
[ "$(stat -c %U "/proc/$pid")" = "$service_user" ] || fail "the service's process does not belong to $service_user"
journalctl -u "$unit" --no-pager | grep -q "in ascolto su 127.0.0.1:8631" || fail "the journal holds no 'in ascolto' line"

echo "== the installed rubricon-lookup against the unit"
lookup nome Rossi "" Roma >/tmp/nome.txt || { cat /tmp/nome.txt; fail "rubricon-lookup nome failed"; }
grep -q "^Rossi .* Roma (RM) - " /tmp/nome.txt || { cat /tmp/nome.txt; fail "no Rossi in Roma"; }
lookup indirizzo "Via Garibaldi" 0 Bologna >/tmp/indirizzo.txt || fail "rubricon-lookup indirizzo failed"
grep -q " - Via Garibaldi .* Bologna (BO) - " /tmp/indirizzo.txt || { cat /tmp/indirizzo.txt; fail "no Via Garibaldi in Bologna"; }
lookup numero 06 56945634 >/tmp/numero.txt || fail "rubricon-lookup numero failed"
grep -q "^Numero di telefono: 0656945634$" /tmp/numero.txt || { cat /tmp/numero.txt; fail "no holder of 06 56945634"; }
# A whole number goes through the phone-number library in the package's private folder.
lookup --json numero "+39 06 5694 5634" >/tmp/intero.json || { cat /tmp/intero.json; fail "rubricon-lookup numero with a whole number failed"; }
grep -q '"distretto": "Roma"' /tmp/intero.json || { cat /tmp/intero.json; fail "no district for +39 06 5694 5634"; }
head -n 2 /tmp/nome.txt

echo "== the home page says that the demo's entries are invented"
exec 3<>/dev/tcp/127.0.0.1/8631
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:8631\r\nConnection: close\r\n\r\n' >&3
cat <&3 >/tmp/home.html
exec 3<&-
grep -q "Le voci di questo elenco sono inventate" /tmp/home.html ||
  { cat /tmp/home.html; fail "the home page does not call the demo invented"; }

echo "== systemd-analyze security"
systemd-analyze security --no-pager "$unit" >/tmp/security.txt || true
exposure=$(sed -n "s/.*Overall exposure level for $unit: \([0-9.]*\).*/\1/p" /tmp/security.txt)
[ -n "$exposure" ] || { cat /tmp/security.txt; fail "systemd-analyze security gave no figure"; }
echo "exposure: $exposure"
awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' ||
  { grep '✗' /tmp/security.txt; fail "$unit rates $exposure, more exposed than $max_exposure"; }

echo "== an imported entry outlives a restart and a reinstallation"
database=$(configured_database)
printf '%s\n' \
  cognome,nome,indirizzo,civico,cap,comune,provincia,regione,prefisso,numero,consenso_inversa \
  "Contenitore,Prova,Via Belenzani,1,38122,Trento,TN,Trentino-Alto Adige/Südtirol,0461,998877,si" >/tmp/marker.csv
chmod 0644 /tmp/marker.csv
# Root without --db is sent to the service's database rather than filling a file in its home folder.
status=0
rubricon-directory import /tmp/marker.csv >/tmp/refusal.txt 2>&1 || status=$?
[ "$status" = 2 ] || { cat /tmp/refusal.txt; fail "root's import without --db ended with $status, not 2"; }
expected="runuser -u $service_user -- rubricon-directory import /tmp/marker.csv --db $database"
grep -qxF "  $expected" /tmp/refusal.txt || { cat /tmp/refusal.txt; fail "root's import without --db does not say: $expected"; }
[ ! -e /root/.local/share/rubricon ] || fail "root's import without --db made /root/.local/share/rubricon"
runuser -u "$service_user" -- rubricon-directory import /tmp/marker.csv --db "$database"
expect_marker "after the import"
systemctl restart "$unit"
wait_for_service
expect_marker "after systemctl restart"
# The same version again: dpkg runs the whole upgrade path (prerm, unpack, postinst configure with the old version).
dpkg -i /root/debs/rubricon-directory_*.deb
systemctl is-active --quiet "$unit" || fail "$unit is not running after the reinstallation"
wait_for_service
expect_marker "after reinstalling the package"
[ "$(stat -c %U "$database")" = "$service_user" ] || fail "the reinstallation changed $database's owner"

echo "== the README's commands for publishers, as written"
# A block is the indented lines that follow its first line, a comment, in the README.
block() {
  awk -v first="    $1" '$0 == first { on = 1 } on && !/^    / { exit } on { print substr($0, 5) }' /root/README.md
}
run_block() {
  local text
  text=$(block "$1")
  [ -n "$text" ] || fail "the README has no block '$1'"
  (cd "${2:-/root}" && bash -euo pipefail -c "$text") || fail "the README's '$1' failed"
}
apt-get install -y -q --no-install-recommends sqlite3 nginx-light
run_block "# Replace the demo with your own entries"
wait_for_service
lookup nome Bianchi Laura Bologna >/tmp/sample.txt || { cat /tmp/sample.txt; fail "no entry of the sample CSV"; }
grep -q "^Bianchi Laura .* Bologna (BO) - " /tmp/sample.txt || { cat /tmp/sample.txt; fail "no Bianchi Laura in Bologna"; }
[ ! -e "$state/directory.sqlite" ] || fail "the demo is still there"
run_block "# Back up"
backup=/var/backups/rubricon-directory/elenco.sqlite
[ "$(stat -c '%U %a' "$backup")" = "$service_user 600" ] || fail "the backup is $(stat -c '%U %a' "$backup")"
runuser -u "$service_user" -- rubricon-directory remove "051 6543210" --db "$state/elenco.sqlite"
! lookup nome Bianchi Laura Bologna >/dev/null 2>&1 || fail "the removed entry is still found"
run_block "# Restore"
wait_for_service
lookup nome Bianchi Laura Bologna >/dev/null || fail "the restore did not bring the entry back"
[ "$(stat -c '%U %a' "$state/elenco.sqlite")" = "$service_user 600" ] || fail "the restored file is not the service's"
# The container shares the network of the machine it runs on, where port 80,
# which nginx's default site takes, may be in use; the site under test needs 443 alone.
rm -f /etc/nginx/sites-enabled/default
systemctl restart nginx
run_block "# Put the service behind TLS" /root/tls
systemctl is-active --quiet nginx || { journalctl -u nginx --no-pager | tail -n 20; fail "nginx does not run the site"; }
RUBRICON_DIRECTORY_HOST=https://127.0.0.1 SSL_CERT_FILE=/root/tls/authority.pem \
  /usr/bin/rubricon-lookup nome Bianchi Laura Bologna >/tmp/tls.txt 2>&1 ||
  { cat /tmp/tls.txt; fail "no lookup through the nginx site"; }
grep -q "^Bianchi Laura " /tmp/tls.txt || { cat /tmp/tls.txt; fail "the nginx site gave no Bianchi Laura"; }
grep -q '"GET /api/api.php HTTP/1.1" 200' /var/log/rubricon-directory/access.log ||
  fail "the site's access log has no search: $(cat /var/log/rubricon-directory/access.log)"
! grep -q "Bianchi" /var/log/rubricon-directory/access.log || fail "the site's access log names who was looked up"
rm /etc/nginx/sites-enabled/rubricon-directory
systemctl reload nginx

echo "== purging leaves nothing"
purge_and_check /root
! systemctl is-active --quiet "$unit" || fail "$unit still runs after purging"
echo "package-check-in-container: ok (exposure $exposure)"
