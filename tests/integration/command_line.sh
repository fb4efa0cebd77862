#!/usr/bin/env bash
# The options the executable answers by itself, without a display or a session bus: each
# prints its text and ends with status 0 before anything else starts. An option it does not
# know ends it with a failure instead of being ignored, and so does any argument: the host
# takes none, and its desktop entry passes none.
#   command_line.sh EXECUTABLE VERSION DESKTOP_ENTRY
set -uo pipefail
executable=$1
version=$2
desktop_entry=$3
failures=0

# Runs the executable with the arguments given and no display; sets `out`, `err` and `status`.
run() {
  local files
  files=$(mktemp -d)
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    "$executable" "$@" >"$files/out" 2>"$files/err"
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

# Arguments a desktop or a user may pass, "|" between two: each launch is refused with one
# line and the usage status.
arguments=(
  "https://example.com/connect?id=1"
  /tmp/some-file.txt
  "two words"
  "--|--version"
  "first|second"
  $'colour\e[31m'
)
for words in "${arguments[@]}"; do
  IFS='|' read -ra argv <<<"$words"
  run "${argv[@]}"
  [[ $status -eq 2 ]] || fail "'$words' ended with status $status: $err"
  [[ -z $out ]] || fail "'$words' printed '$out'"
  [[ $err != *$'\n'* && $err == "velto: takes no arguments"* ]] || fail "'$words' said '$err'"
  [[ $err != *CRITICAL* ]] || fail "'$words' set off a critical: $err"
  [[ $err != *$'\e'* ]] || fail "'$words' reached the terminal with its escape character"
done

exec_line=$(grep '^Exec=' "$desktop_entry")
[[ $exec_line != *%* ]] || fail "the desktop entry passes a field code: $exec_line"

((failures == 0)) && echo "command line answered"
exit $((failures > 0))
