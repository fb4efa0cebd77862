'''A ScreenCast portal stand-in for the capture tests

Grants one monitor stream, the PipeWire node that SetStream names, and hands out sockets
to the PipeWire daemon of $XDG_RUNTIME_DIR. The test steers it through the mock interface:
SetStream, SetStartResponse (1 is the user cancelling, 99 a dialog never answered) and
CloseSessions, and reads back the options of every SelectSources call (SelectedOptions) and
the number of Start calls (Starts).
'''

import os
import socket

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.ScreenCast'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'
NO_ANSWER = 99


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'AvailableSourceTypes': dbus.UInt32(1 | 2),
        'AvailableCursorModes': dbus.UInt32(1 | 2 | 4),
        'version': dbus.UInt32(4),
    }, signature='sv'))
    mock.stream = (dbus.UInt32(parameters.get('node', 0)), 1280, 720)
    mock.start_response = 0
    mock.selected = []
    mock.sessions = []
    mock.tokens = 0
    mock.starts = 0


def request_path(sender, token):
    return f'{MAIN_OBJ}/request/{sender[1:].replace(".", "_")}/{token}'


# The answer comes as the request's Response signal once the call has returned.
def respond(mock, sender, options, response, results):
    path = request_path(sender, options['handle_token'])
    if path not in mockobject.objects:
        mock.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])
    request = mockobject.objects[path]

    def emit():
        request.EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                           [dbus.UInt32(response), dbus.Dictionary(results, signature='sv')])
        return False

    if response != NO_ANSWER:
        GLib.idle_add(emit)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender):
    session = f'{MAIN_OBJ}/session/{sender[1:].replace(".", "_")}/{options["session_handle_token"]}'
    if session not in mockobject.objects:
        self.AddObject(session, SESSION_IFACE, {}, [('Close', '', '', '')])
    self.sessions.append(session)
    return respond(self, sender, options, 0, {'session_handle': dbus.String(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
def SelectSources(self, _session, options, sender):
    self.selected.append(dbus.Dictionary(
        {k: v for k, v in options.items() if k != 'handle_token'}, signature='sv'))
    return respond(self, sender, options, 0, {})


@dbus.service.method(MAIN_IFACE, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
def Start(self, _session, _parent, options, sender):
    node, width, height = self.stream
    self.starts += 1
    self.tokens += 1
    results = {
        'streams': dbus.Array([dbus.Struct((node, dbus.Dictionary({
            'size': dbus.Struct((dbus.Int32(width), dbus.Int32(height))),
            'source_type': dbus.UInt32(1),
        }, signature='sv')))], signature='(ua{sv})'),
        'restore_token': dbus.String(f'token-{self.tokens}'),
    }
    return respond(self, sender, options, self.start_response, results)


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='h')
def OpenPipeWireRemote(self, _session, _options):
    remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    remote.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], 'pipewire-0'))
    fd = dbus.types.UnixFd(remote.fileno())
    remote.close()
    return fd


@dbus.service.method(MOCK_IFACE, in_signature='uii', out_signature='')
def SetStream(self, node, width, height):
    self.stream = (dbus.UInt32(node), width, height)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetStartResponse(self, response):
    self.start_response = response


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='aa{sv}')
def SelectedOptions(self):
    return dbus.Array(self.selected, signature='a{sv}')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def Starts(self):
    return dbus.UInt32(self.starts)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def CloseSessions(self):
    for session in self.sessions:
        mockobject.objects[session].EmitSignal(SESSION_IFACE, 'Closed', 'a{sv}',
                                               [dbus.Dictionary({}, signature='sv')])
