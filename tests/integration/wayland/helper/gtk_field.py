#!/usr/bin/python3
"""A native Wayland text field (GTK 3) that reports what reaches it, one line per event:
  ready                     the window is mapped and its field has the keyboard focus
  key <keyval name> <mods>  a press of a key other than a modifier, with the modifiers held
                            among ctrl,shift,alt ("-" for none)
  text <json string>        the field's whole text after each change
Usage: gtk_field.py APP_ID [TEXT [START END]]
  APP_ID      the window's Wayland app id
  TEXT        the field's text at start (the cursor at its end)
  START END   the characters [START, END) selected once the field has the focus"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402

app_id = sys.argv[1]
initial = sys.argv[2] if len(sys.argv) > 2 else ""
selection = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else None
GLib.set_prgname(app_id)
Gtk.Settings.get_default().set_property("gtk-entry-select-on-focus", False)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="field")
window.set_default_size(600, 120)
entry = Gtk.Entry()
entry.set_text(initial)
window.add(entry)
told_ready = False


def on_key(_widget, event):
    name = Gdk.keyval_name(event.keyval) or ""
    if name.split("_")[0] in ("Control", "Shift", "Alt", "Super", "Meta", "Hyper", "ISO"):
        return False
    mods = []
    if event.state & Gdk.ModifierType.CONTROL_MASK:
        mods.append("ctrl")
    if event.state & Gdk.ModifierType.SHIFT_MASK:
        mods.append("shift")
    if event.state & Gdk.ModifierType.MOD1_MASK:
        mods.append("alt")
    say("key %s %s" % (name, ",".join(mods) or "-"))
    return False


def on_focus(_widget, _event):
    global told_ready
    if not told_ready:
        told_ready = True
        GLib.idle_add(announce)
    return False


def announce():
    if selection:
        entry.select_region(*selection)
    else:
        entry.set_position(-1)
    say("ready")
    return False


window.connect("key-press-event", on_key)
entry.connect("focus-in-event", on_focus)
entry.connect("changed", lambda field: say("text " + json.dumps(field.get_text())))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
