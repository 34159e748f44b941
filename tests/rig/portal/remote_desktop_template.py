"""A RemoteDesktop back-end for the real xdg-desktop-portal front-end, for the rig.

Loaded by python3-dbusmock as a template. It answers CreateSession, SelectDevices and Start
the way a desktop does after its consent dialog, hands out a fresh restore token at each
Start (Debian 12's front-end, 1.16, passes the back-end's results through and keeps no
RemoteDesktop tokens of its own), and records every key call it receives. Test methods act as the user and read the record:
  SetStartResponse(u)   0 allow (default), 1 the user declined the dialog
  KeyCalls() -> as      "keycode CODE STATE" / "keysym SYM STATE", oldest first
  ClearKeyCalls()
  Selections() -> as    per SelectDevices: "types=T"
"""

import uuid

import dbus

BUS_NAME = "org.freedesktop.impl.portal.QuilloryRigRemote"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.impl.portal.RemoteDesktop"
SYSTEM_BUS = False

def load(mock, parameters):
    mock.start_response = 0
    mock.key_calls = []
    mock.selections = []
    mock.AddMethods(MAIN_IFACE, [
        ("CreateSession", "oosa{sv}", "ua{sv}",
         "ret = (dbus.UInt32(0), dbus.Dictionary({'session_handle': args[1]}, signature='sv'))"),
        ("SelectDevices", "oosa{sv}", "ua{sv}", "ret = self.select_devices(args[3])"),
        ("Start", "oossa{sv}", "ua{sv}", "ret = self.start_session()"),
        ("NotifyKeyboardKeycode", "oa{sv}iu", "",
         "self.key_calls.append('keycode %d %d' % (args[2], args[3]))"),
        ("NotifyKeyboardKeysym", "oa{sv}iu", "",
         "self.key_calls.append('keysym %d %d' % (args[2], args[3]))"),
    ])
    mock.AddProperty(MAIN_IFACE, "AvailableDeviceTypes", dbus.UInt32(7))
    mock.AddProperty(MAIN_IFACE, "version", dbus.UInt32(2))


def _select_devices(self, options):
    self.selections.append("types=%d" % int(options.get("types", 0)))
    return (dbus.UInt32(0), dbus.Dictionary({}, signature="sv"))


def _start_session(self):
    if self.start_response != 0:
        return (dbus.UInt32(self.start_response), dbus.Dictionary({}, signature="sv"))
    return (dbus.UInt32(0), dbus.Dictionary({
        "devices": dbus.UInt32(1),
        "restore_token": dbus.String(str(uuid.uuid4())),
    }, signature="sv"))


import dbusmock  # noqa: E402


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="u", out_signature="")
def SetStartResponse(self, response):
    self.start_response = int(response)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="", out_signature="as")
def KeyCalls(self):
    return dbus.Array(self.key_calls, signature="s")


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="", out_signature="")
def ClearKeyCalls(self):
    self.key_calls = []


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="", out_signature="as")
def Selections(self):
    return dbus.Array(self.selections, signature="s")


dbusmock.DBusMockObject.select_devices = _select_devices
dbusmock.DBusMockObject.start_session = _start_session
