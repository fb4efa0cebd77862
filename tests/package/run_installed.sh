#!/usr/bin/env bash
# Starts the installed /usr/bin/velto (under the display harness) and waits until its page has
# called the bridge: the application page asks for the machine identity as it loads, and only
# a bridge answer writes the device code and machine id into the defaults store. Its debug
# lines must show under the "velto" log domain and must not hold those two values.
set -euo pipefail
store=${XDG_CONFIG_HOME:-$HOME/.config}/velto/defaults.ini
log=$(mktemp)
timeout=${VELTO_INSTALLED_TIMEOUT:-60}

[[ $(readlink -f /usr/bin/velto) == /usr/lib/velto/velto ]] || {
  echo "/usr/bin/velto does not lead to /usr/lib/velto/velto" >&2
  exit 1
}
# The program and the package agree on the version.
expected="velto $(dpkg-query -W -f='${Version}' velto)"
[[ $(/usr/bin/velto --version) == "$expected" ]] || {
  echo "/usr/bin/velto --version says '$(/usr/bin/velto --version)', the package is '$expected'" >&2
  exit 1
}
[[ ! -e $store ]] || {
  echo "$store exists before the start; the harness should give a fresh HOME" >&2
  exit 1
}

G_MESSAGES_DEBUG=velto /usr/bin/velto 2>"$log" &
pid=$!
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop EXIT

answered() {
  grep -Eq '^code=[0-9]{9}$' "$store" 2>/dev/null &&
    grep -Eq '^machine=[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$' "$store"
}
deadline=$((SECONDS + timeout))
until answered; do
  kill -0 "$pid" 2>/dev/null || {
    echo "the installed host exited before its page reached the bridge" >&2
    exit 1
  }
  ((SECONDS < deadline)) || {
    echo "no bridge answer within ${timeout}s: $store holds:" >&2
    cat "$store" >&2 2>/dev/null || echo "(nothing)" >&2
    exit 1
  }
  sleep 0.2
done
xdotool search --onlyvisible --name '^Tumo Velto$' >/dev/null || {
  echo "the bridge answered but no window named 'Tumo Velto' is shown" >&2
  exit 1
}

for line in 'starting velto [^ ]+ from /usr/lib/velto$' 'tab opened: 1 open$'; do
  grep -Eq "velto-DEBUG: .*: $line" "$log" || {
    echo "no debug line matching '$line' in the host's output:" >&2
    cat "$log" >&2
    exit 1
  }
done
for key in code machine; do
  value=$(sed -n "s/^$key=//p" "$store")
  ! grep -qF "$value" "$log" || {
    echo "the log holds the $key from the defaults store" >&2
    exit 1
  }
done
echo "the installed host's page reached the bridge"
