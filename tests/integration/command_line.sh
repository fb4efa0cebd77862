#!/usr/bin/env bash
# The options the executable answers by itself, without a display or a session bus: each
# prints its text and ends with status 0 before anything else starts. An option it does not
# know ends it with a failure instead of being ignored.
#   command_line.sh EXECUTABLE VERSION
set -uo pipefail
executable=$1
version=$2
failures=0

# Runs the executable with one argument and no display; sets `out`, `err` and `status`.
run() {
  local files
  files=$(mktemp -d)
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    "$executable" "$1" >"$files/out" 2>"$files/err"
  status=$?
  out=$(<"$files/out")
  err=$(<"$files/err")
  rm -rf "$files"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run --version
[[ $status -eq 0 ]] || fail "--version ended with status $status: $err"
[[ $out == "velto $version" ]] || fail "--version printed '$out'"

for help in --help -h; do
  run "$help"
  [[ $status -eq 0 ]] || fail "$help ended with status $status: $err"
  [[ $out == *"Usage:"*"velto [OPTION"* ]] || fail "$help shows no usage line: $out"
  [[ $out == *"remote-desktop web client"* ]] || fail "$help shows no summary: $out"
  [[ $out == *"--version"* ]] || fail "$help does not list --version: $out"
done

run --no-such-option
[[ $status -ne 0 ]] || fail "an unknown option ended with status 0"
[[ $err == *"--no-such-option"* ]] || fail "an unknown option was not named: $err"

((failures == 0)) && echo "command line answered"
exit $((failures > 0))
