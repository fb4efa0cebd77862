#!/usr/bin/env bash
# keyring.sh start|start-bare|stop|lock|locked|put HEX|get|count|clear|default
#
# A gnome-keyring daemon on the session bus for the protection tests, with an unlocked
# login keyring as the default one, or with `start-bare` one for a user who has no keyring
# at all (it prompts through the prompter that GNOME_KEYRING_TEST_PROMPTER names, if set); `put`, `get`, `count` and `clear` act on the host's key
# item through secret-tool, a client independent of the host. Meant for a throw-away HOME
# (tests/harness/with-display): the keyring files and the daemon's pid live there.
set -euo pipefail

readonly password=velto-test
readonly pidfile=$HOME/keyring-daemon.pid
readonly item=(xdg:schema com.tumo.Velto.Key service com.tumo.velto.keep account key)

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

# shellcheck source=polling.sh
source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

alive() {
    local stat
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

not() { ! "$@"; }

# Writes the bytes that hex text $1 spells.
bytes() {
    local i
    for ((i = 0; i < ${#1}; i += 2)); do printf '%b' "\\x${1:i:2}"; done
}

start() {
    # With --unlock the daemon reads the login password from its input, then makes the login
    # keyring (the default one) or unlocks the one already there.
    printf %s "$password" | gnome-keyring-daemon --unlock --components=secrets --foreground \
        >>"$HOME/keyring-daemon.log" 2>&1 &
    echo $! >"$pidfile"
    wait_for name_owned
}

# No login password, and keyrings in a folder of their own that starts empty.
start_bare() {
    local keyrings=$HOME/bare-keyrings
    rm -rf -- "$keyrings"
    mkdir -p "$keyrings"
    XDG_DATA_HOME=$keyrings gnome-keyring-daemon --components=secrets --foreground \
        >>"$HOME/keyring-daemon.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    wait_for name_owned
}

stop() {
    [[ -f $pidfile ]] || return 0
    local pid
    pid=$(<"$pidfile")
    rm -f -- "$pidfile"
    kill -TERM "$pid" 2>/dev/null || return 0
    wait_for not alive "$pid"
    wait_for not name_owned
}

case ${1:-} in
start) start ;;
start-bare) start_bare ;;
stop) stop ;;
lock)
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
    ;;
locked)
    # "true" or "false", without unlocking anything.
    dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked | awk '{printf "%s", $NF}'
    ;;
put) bytes "$2" | secret-tool store --label='Tumo Velto key' "${item[@]}" ;;
get) secret-tool lookup "${item[@]}" | od -An -v -tx1 | tr -d ' \n' ;;
count) secret-tool search --all "${item[@]}" 2>&1 | grep -c '^\[' || true ;;
clear) secret-tool clear "${item[@]}" ;;
default)
    # The path of the default keyring, "/" when there is none.
    dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default | tr -d ' \n'
    ;;
*)
    echo "usage: keyring.sh start|start-bare|stop|lock|locked|put HEX|get|count|clear|default" >&2
    exit 2
    ;;
esac
