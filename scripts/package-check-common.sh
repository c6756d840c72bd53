# Sourced by both package checks, on this machine and in the booted container:
# what both check and the helpers they share. The caller sets check_name, the
# name its messages start with, before sourcing this.
# shellcheck shell=bash

packages=(rubricon rubricon-directory)
service_user=rubricon-directory
state=/var/lib/rubricon-directory
publisher_certificate=/etc/ssl/certs/rubricon-directory.pem
publisher_key=/etc/ssl/private/rubricon-directory.key

fail() {
  echo "${check_name:?}: $*" >&2
  exit 1
}

# The database the service is set to use, read as its unit reads it; in a
# subshell, so that the settings file sets nothing in the caller.
configured_database() (
  # shellcheck source=/dev/null
  . /etc/default/rubricon-directory && printf '%s' "$DATABASE"
)

# Keeps each installed package's file list in $1 as PACKAGE.list, for purge_and_check.
keep_file_lists() {
  local package
  for package in "${packages[@]}"; do
    dpkg-query -L "$package" >"$1/$package.list"
  done
}

# Purges the packages and fails unless nothing of theirs is left; $1 is the
# folder where keep_file_lists kept their file lists.
purge_and_check() {
  local lists=$1 package path left
  # dpkg, not apt: a removed package installed from a file is known to dpkg alone.
  dpkg --purge "${packages[@]}"
  for package in "${packages[@]}"; do
    ! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package"
    while read -r path; do
      [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after purging $package"
    done <"$lists/$package.list"
  done
  ! getent passwd "$service_user" >/dev/null || fail "user $service_user is left"
  ! getent group "$service_user" >/dev/null || fail "group $service_user is left"
  [ ! -e "$state" ] || fail "$state is left"
  [ ! -e /var/log/rubricon-directory ] || fail "/var/log/rubricon-directory is left"
  # The certificate and key that the manual has a publisher make are the
  # publisher's, named like the package's files but never the package's to delete.
  left=$(find /etc /var/lib/systemd -name 'rubricon-directory*' -not -path "$publisher_certificate" \
    -not -path "$publisher_key" 2>/dev/null)
  [ -z "$left" ] || fail "left after purging: $left"
}
