#!/usr/bin/python3
"""mutter_session.py [--remote-desktop]

A test tool that records mutter's monitor Meta-0 through mutter's own (GNOME-private) screen
cast interface, the cursor drawn in, and prints "node ID" once its PipeWire stream is there.
With --remote-desktop the recording belongs to a remote desktop session of mutter's, and lines
on standard input drive its pointer and keyboard:
    move X Y          pointer to (X, Y) on the monitor
    button CODE 0|1   evdev button CODE released or pressed
    key KEYSYM 0|1    key of X keysym KEYSYM released or pressed
each answered by "ok". The session ends when standard input closes.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

MUTTER = "org.gnome.Mutter"


def interface(bus, path, name):
    return dbus.Interface(bus.get_object(MUTTER + "." + name.split(".")[0], path), MUTTER + "." + name)


def main():
    remote = "--remote-desktop" in sys.argv[1:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    options = {}
    desktop = None
    if remote:
        path = interface(bus, "/org/gnome/Mutter/RemoteDesktop", "RemoteDesktop").CreateSession()
        desktop = interface(bus, path, "RemoteDesktop.Session")
        options["remote-desktop-session-id"] = bus.get_object(MUTTER + ".RemoteDesktop", path).Get(
            MUTTER + ".RemoteDesktop.Session", "SessionId", dbus_interface=dbus.PROPERTIES_IFACE)
    cast_path = interface(bus, "/org/gnome/Mutter/ScreenCast", "ScreenCast").CreateSession(
        dbus.Dictionary(options, signature="sv"))
    cast = interface(bus, cast_path, "ScreenCast.Session")
    stream_path = cast.RecordMonitor("Meta-0", dbus.Dictionary({"cursor-mode": dbus.UInt32(1)}, signature="sv"))
    stream = bus.get_object(MUTTER + ".ScreenCast", stream_path)

    def added(node):
        print("node", int(node), flush=True)

    stream.connect_to_signal("PipeWireStreamAdded", added, dbus_interface=MUTTER + ".ScreenCast.Stream")
    (desktop or cast).Start()

    def command(line):
        words = line.split()
        if words[0] == "move":
            desktop.NotifyPointerMotionAbsolute(stream_path, float(words[1]), float(words[2]))
        elif words[0] == "button":
            desktop.NotifyPointerButton(int(words[1]), words[2] == "1")
        elif words[0] == "key":
            desktop.NotifyKeyboardKeysym(dbus.UInt32(int(words[1], 0)), words[2] == "1")
        else:
            raise ValueError(line)

    # Lines are split here, not by sys.stdin: its buffer would hold back the lines after the
    # first of a chunk (a key's release behind its press) until more input came.
    unread = b""

    def readable(source, condition):
        nonlocal unread
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not chunk:
            loop.quit()
            return False
        unread += chunk
        *lines, unread = unread.split(b"\n")
        for line in lines:
            if line.strip():
                command(line.decode())
                print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, readable)
    loop.run()
    (desktop or cast).Stop()


if __name__ == "__main__":
    main()
