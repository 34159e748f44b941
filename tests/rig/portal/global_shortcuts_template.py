"""A GlobalShortcuts back-end for the real xdg-desktop-portal front-end, for the rig.

Loaded by python3-dbusmock as a template. It answers CreateSession and BindShortcuts the way
a desktop does after its consent dialog (the triggers it "bound" are reported back), and has
test methods to act as the keyboard and as the user:
  SetBindResponse(u)                0 accept (default), 1 the user declined the dialog
  Press(s id) / Release(s id)       emit Activated / Deactivated on the newest session
  ChangeTrigger(s id, s trigger)    emit ShortcutsChanged with a new trigger description
"""

import dbus

BUS_NAME = "org.freedesktop.impl.portal.QuilloryRig"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.impl.portal.GlobalShortcuts"
SYSTEM_BUS = False

TRIGGERS = {"Menu": "Menu", "SHIFT+Menu": "Shift+Menu", "ALT+Menu": "Alt+Menu"}


def load(mock, parameters):
    mock.bind_response = 0
    mock.sessions = []
    mock.bound = {}
    mock.AddMethods(MAIN_IFACE, [
        ("CreateSession", "oosa{sv}", "ua{sv}",
         "self.sessions.append(str(args[1])); ret = (dbus.UInt32(0), dbus.Dictionary({'session_handle': args[1]}, signature='sv'))"),
        ("BindShortcuts", "ooa(sa{sv})sa{sv}", "ua{sv}", "ret = self.bind(args[2])"),
        ("ListShortcuts", "oo", "ua{sv}",
         "ret = (dbus.UInt32(0), dbus.Dictionary({'shortcuts': self.shortcut_list()}, signature='sv'))"),
    ])
    mock.AddProperty(MAIN_IFACE, "version", dbus.UInt32(1))


def _shortcut_list(self):
    return dbus.Array([dbus.Struct((name, dbus.Dictionary(props, signature="sv")), signature="sa{sv}")
                       for name, props in self.bound.items()], signature="(sa{sv})")


def _bind(self, shortcuts):
    if self.bind_response != 0:
        return (dbus.UInt32(self.bind_response), dbus.Dictionary({}, signature="sv"))
    for name, props in shortcuts:
        wanted = str(props.get("preferred_trigger", ""))
        self.bound[str(name)] = {"description": props.get("description", ""),
                                 "trigger_description": TRIGGERS.get(wanted, wanted)}
    return (dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.shortcut_list()}, signature="sv"))


def _emit(self, name, shortcut_id):
    self.EmitSignal(MAIN_IFACE, name, "osta{sv}",
                    [dbus.ObjectPath(self.sessions[-1]), shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature="sv")])


import dbusmock  # noqa: E402


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="u", out_signature="")
def SetBindResponse(self, response):
    self.bind_response = int(response)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="s", out_signature="")
def Press(self, shortcut_id):
    _emit(self, "Activated", shortcut_id)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="s", out_signature="")
def Release(self, shortcut_id):
    _emit(self, "Deactivated", shortcut_id)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature="ss", out_signature="")
def ChangeTrigger(self, shortcut_id, trigger):
    self.bound[str(shortcut_id)]["trigger_description"] = trigger
    self.EmitSignal(MAIN_IFACE, "ShortcutsChanged", "oa(sa{sv})",
                    [dbus.ObjectPath(self.sessions[-1]), self.shortcut_list()])


dbusmock.DBusMockObject.bind = _bind
dbusmock.DBusMockObject.shortcut_list = _shortcut_list
