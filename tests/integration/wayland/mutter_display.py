#!/usr/bin/python3
"""mutter_display.py scale SCALE | only CONNECTOR

A test tool that changes mutter's monitors through mutter's own (GNOME-private) display
configuration interface, as the Settings' display panel does:
    scale SCALE       the first monitor at SCALE (fails when its mode does not support it)
    only CONNECTOR    that monitor alone, the others switched off
The change is applied when the tool exits.
"""
import sys

import dbus

MUTTER = "org.gnome.Mutter.DisplayConfig"


def current_mode(modes):
    return next(mode for mode in modes if mode[6].get("is-current", False))


def logical(connector, mode, scale, x=0):
    return (dbus.Int32(x), dbus.Int32(0), dbus.Double(scale), dbus.UInt32(0), x == 0,
            [(connector, mode[0], dbus.Dictionary({}, signature="sv"))])


def main():
    config = dbus.Interface(dbus.SessionBus().get_object(MUTTER, "/org/gnome/Mutter/DisplayConfig"), MUTTER)
    serial, monitors, _, _ = config.GetCurrentState()
    if sys.argv[1] == "scale":
        scale = float(sys.argv[2])
        (connector, _, _, _), modes, _ = monitors[0]
        mode = current_mode(modes)
        chosen = [float(s) for s in mode[5] if abs(float(s) - scale) < 1e-6]
        if not chosen:
            sys.exit("scale %g not among %s" % (scale, list(mode[5])))
        layout = [logical(connector, mode, chosen[0])]
    elif sys.argv[1] == "only":
        kept = [(spec[0], current_mode(modes)) for spec, modes, _ in monitors if spec[0] == sys.argv[2]]
        if not kept:
            sys.exit("no monitor " + sys.argv[2])
        layout = [logical(kept[0][0], kept[0][1], 1.0)]
    else:
        sys.exit(__doc__)
    config.ApplyMonitorsConfig(serial, dbus.UInt32(1), layout, dbus.Dictionary({}, signature="sv"))


if __name__ == "__main__":
    main()
