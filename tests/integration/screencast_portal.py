'''A ScreenCast and RemoteDesktop portal stand-in for the capture and input tests

Grants one monitor stream, the PipeWire node that SetStream names, and hands out sockets
to the PipeWire daemon of $XDG_RUNTIME_DIR. The test steers it through the mock interface:
SetStream, SetStartResponse (1 is the user cancelling, 99 a dialog never answered),
SetRemoteDesktop (the device types it offers, none at first, and its version),
SetGrantedDevices (the device types the user allows of those selected, all at first) and
CloseSessions, and reads back the options of every SelectSources and SelectDevices call
(SelectedOptions, SelectedDevices), the session calls in order as Interface.Method
(SessionCalls) and the number of Start calls (Starts). Notify calls are left in the mock's
call log (GetCalls).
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

REMOTE_IFACE = 'org.freedesktop.portal.RemoteDesktop'
REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'
NO_ANSWER = 99


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'AvailableSourceTypes': dbus.UInt32(1 | 2),
        'AvailableCursorModes': dbus.UInt32(1 | 2 | 4),
        'version': dbus.UInt32(4),
    }, signature='sv'))
    mock.AddProperties(REMOTE_IFACE, dbus.Dictionary({
        'AvailableDeviceTypes': dbus.UInt32(0),
        'version': dbus.UInt32(1),
    }, signature='sv'))
    mock.AddMethods(REMOTE_IFACE, [
        ('NotifyPointerMotionAbsolute', 'oa{sv}udd', '', ''),
        ('NotifyPointerButton', 'oa{sv}iu', '', ''),
        ('NotifyPointerAxisDiscrete', 'oa{sv}ui', '', ''),
        ('NotifyKeyboardKeysym', 'oa{sv}iu', '', ''),
    ])
    # The RemoteDesktop methods that share a name with a ScreenCast one are found by it.
    remote = mock.methods[REMOTE_IFACE]
    for symbol in [name for name in remote if name.startswith('remote_')]:
        method = remote.pop(symbol)
        remote[method[3].__name__] = method
    mock.stream = (dbus.UInt32(parameters.get('node', 0)), 1280, 720)
    mock.devices = []
    mock.granted_devices = 0xffffffff
    mock.session_calls = []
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


def remote_method(name, in_signature):
    def named(function):
        function.__name__ = name
        return dbus.service.method(REMOTE_IFACE, in_signature=in_signature, out_signature='o',
                                   sender_keyword='sender')(function)
    return named


def create_session(mock, options, sender):
    session = f'{MAIN_OBJ}/session/{sender[1:].replace(".", "_")}/{options["session_handle_token"]}'
    if session not in mockobject.objects:
        mock.AddObject(session, SESSION_IFACE, {}, [('Close', '', '', '')])
    mock.sessions.append(session)
    return respond(mock, sender, options, 0, {'session_handle': dbus.String(session)})


def start_results(mock, remote):
    node, width, height = mock.stream
    mock.starts += 1
    mock.tokens += 1
    results = {
        'streams': dbus.Array([dbus.Struct((node, dbus.Dictionary({
            'size': dbus.Struct((dbus.Int32(width), dbus.Int32(height))),
            'source_type': dbus.UInt32(1),
        }, signature='sv')))], signature='(ua{sv})'),
    }
    version = mock.props[REMOTE_IFACE]['version']
    if not remote or version >= 2:
        results['restore_token'] = dbus.String(f'token-{mock.tokens}')
    if remote:
        selected = mock.devices[-1].get('types', 0) if mock.devices else 0
        results['devices'] = dbus.UInt32(selected & mock.granted_devices)
    return results


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender):
    self.session_calls.append('ScreenCast.CreateSession')
    return create_session(self, options, sender)


@remote_method('CreateSession', 'a{sv}')
def remote_create_session(self, options, sender):
    self.session_calls.append('RemoteDesktop.CreateSession')
    return create_session(self, options, sender)


@remote_method('SelectDevices', 'oa{sv}')
def remote_select_devices(self, _session, options, sender):
    self.session_calls.append('RemoteDesktop.SelectDevices')
    self.devices.append(dbus.Dictionary(
        {k: v for k, v in options.items() if k != 'handle_token'}, signature='sv'))
    return respond(self, sender, options, 0, {})


@remote_method('Start', 'osa{sv}')
def remote_start(self, _session, _parent, options, sender):
    self.session_calls.append('RemoteDesktop.Start')
    return respond(self, sender, options, self.start_response, start_results(self, True))


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
def SelectSources(self, _session, options, sender):
    self.session_calls.append('ScreenCast.SelectSources')
    self.selected.append(dbus.Dictionary(
        {k: v for k, v in options.items() if k != 'handle_token'}, signature='sv'))
    return respond(self, sender, options, 0, {})


@dbus.service.method(MAIN_IFACE, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
def Start(self, _session, _parent, options, sender):
    self.session_calls.append('ScreenCast.Start')
    return respond(self, sender, options, self.start_response, start_results(self, False))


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


@dbus.service.method(MOCK_IFACE, in_signature='uu', out_signature='')
def SetRemoteDesktop(self, types, version):
    self.props[REMOTE_IFACE]['AvailableDeviceTypes'] = dbus.UInt32(types)
    self.props[REMOTE_IFACE]['version'] = dbus.UInt32(version)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetGrantedDevices(self, types):
    self.granted_devices = types


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='aa{sv}')
def SelectedDevices(self):
    return dbus.Array(self.devices, signature='a{sv}')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def SessionCalls(self):
    calls = dbus.Array(self.session_calls, signature='s')
    self.session_calls = []
    return calls


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def Starts(self):
    return dbus.UInt32(self.starts)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def CloseSessions(self):
    for session in self.sessions:
        mockobject.objects[session].EmitSignal(SESSION_IFACE, 'Closed', 'a{sv}',
                                               [dbus.Dictionary({}, signature='sv')])
