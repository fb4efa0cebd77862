#!/usr/bin/env bash
# screencast.sh CMD [ARGS...]
#
# Runs CMD beside a ScreenCast portal stand-in (screencast_portal.py under python-dbusmock)
# on the session bus, which must start nothing on demand (bare-bus.conf), and a PipeWire
# daemon with WirePlumber in a private XDG_RUNTIME_DIR, fed by GStreamer test sources of
# one solid colour (VELTO_TEST_COLOUR, 0xRRGGBB): VELTO_TEST_NODES lists their node ids as
# FORMAT=ID (BGRx, BGRA, RGBx, RGBA and I420, which the host refuses). A source that had a
# consumer may send the next one no buffer at all: give each stream test a source of its own.
# VELTO_TEST_EMPTY_BUS is the address of a second bus on which no portal runs, and
# VELTO_TEST_STARTING_BUS of a third that starts a stand-in of its own when the portal is
# first called. Everything started here stops with CMD.
set -euo pipefail

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly colour=0x2040c0
readonly formats=(BGRx BGRA RGBx RGBA I420)

runtime=$(mktemp -d "${TMPDIR:-/tmp}/velto-screencast.XXXXXX")
chmod 700 "$runtime"
pids=()

cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf -- "$runtime"
}
trap cleanup EXIT

# shellcheck source=polling.sh
source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

started() {
    "$@" >>"$runtime/services.log" 2>&1 &
    pids+=($!)
}

node_id() {
    pw-dump 2>/dev/null | /usr/bin/python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o.get("type") == "PipeWire:Interface:Node" and \
            o.get("info", {}).get("props", {}).get("node.name") == sys.argv[1]:
        print(o["id"])
' "$1"
}

has_node() { [[ -n $(node_id "$1") ]]; }

portal_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null |
        grep -q 'boolean true'
}

export XDG_RUNTIME_DIR=$runtime PIPEWIRE_RUNTIME_DIR=$runtime
started pipewire
wait_for test -S "$runtime/pipewire-0"
started wireplumber

nodes=()
for format in "${formats[@]}"; do
    started gst-launch-1.0 -q videotestsrc is-live=true pattern=solid-color foreground-color=$((0xff000000 | colour)) ! \
        "video/x-raw,format=$format,width=1280,height=720,framerate=8/1" ! \
        pipewiresink mode=provide \
        stream-properties="props,node.name=velto-test-$format,media.class=Video/Source"
done
for format in "${formats[@]}"; do
    wait_for has_node "velto-test-$format"
    nodes+=("$format=$(node_id "velto-test-$format")")
done

started /usr/bin/python3 -m dbusmock --template "$here/screencast_portal.py"
wait_for portal_up

dbus-daemon --config-file="$here/bare-bus.conf" --nofork --print-address=3 3>"$runtime/empty-bus" \
    >>"$runtime/services.log" 2>&1 &
pids+=($!)
wait_for test -s "$runtime/empty-bus"

# The portal as desktop sessions have it: started by the bus on the first call.
mkdir "$runtime/services"
cat >"$runtime/services/org.freedesktop.portal.Desktop.service" <<EOF
[D-BUS Service]
Name=org.freedesktop.portal.Desktop
Exec=/bin/sh -c 'DBUS_SESSION_BUS_ADDRESS=\$DBUS_STARTER_ADDRESS exec /usr/bin/python3 -m dbusmock --template $here/screencast_portal.py'
EOF
sed "s|<busconfig>|<busconfig><servicedir>$runtime/services</servicedir>|" "$here/bare-bus.conf" \
    >"$runtime/starting-bus.conf"
dbus-daemon --config-file="$runtime/starting-bus.conf" --nofork --print-address=3 \
    3>"$runtime/starting-bus" >>"$runtime/services.log" 2>&1 &
pids+=($!)
wait_for test -s "$runtime/starting-bus"

export VELTO_TEST_NODES="${nodes[*]}" VELTO_TEST_COLOUR=$colour
VELTO_TEST_EMPTY_BUS=$(head -n1 "$runtime/empty-bus")
VELTO_TEST_STARTING_BUS=$(head -n1 "$runtime/starting-bus")
export VELTO_TEST_EMPTY_BUS VELTO_TEST_STARTING_BUS
"$@"
