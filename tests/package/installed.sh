#!/usr/bin/env bash
# installed.sh DEB CHECK [ARGS...]
# Installs DEB with apt-get, runs CHECK against the installed program and removes the
# package again, whatever CHECK did. A velto package left from an earlier run is purged first.
# Build folders on one machine share the system's package database, so installs take turns.
set -euo pipefail
deb=$(realpath "$1")
shift

sudo=()
if ((EUID != 0)); then
  if ! sudo -n true 2>/dev/null; then
    echo "installing a package needs root or password-less sudo; skipped" >&2
    exit 77
  fi
  sudo=(sudo -n)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300)

installed() { [[ $(dpkg-query -W -f='${db:Status-Abbrev}' velto 2>/dev/null) == ii* ]]; }
purge() { "${apt[@]}" purge velto </dev/null >/dev/null; }

exec 9>"${TMPDIR:-/tmp}/velto-package-install.lock"
flock 9

if dpkg-query -W velto >/dev/null 2>&1; then purge; fi
trap purge EXIT
"${apt[@]}" install --no-install-recommends "$deb" </dev/null >/dev/null
installed || {
  echo "apt-get install left velto not installed" >&2
  exit 1
}
"$@"
