#!/usr/bin/python3
# A native Wayland text field in its own process, for the floating-window tests: a GTK 3
# text view on GTK's Wayland backend (GDK_BACKEND=wayland) filling its window, its centred
# lines low enough to run under the indicators at the bottom of the screen, the cursor on
# an empty last line. Prints "ready" once the window is shown, then "line <text>" with the
# last line after every change.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname("quillory-test-field")
TEXT = "".join(f"Line {n}: notes typed into a native Wayland text field, under the pill.\n" for n in range(1, 15))


def say(line):
    print(line, flush=True)


window = Gtk.Window(title="Quillory test field")
view = Gtk.TextView()
view.set_top_margin(520)
view.set_justification(Gtk.Justification.CENTER)
buffer = view.get_buffer()
buffer.set_text(TEXT)
buffer.place_cursor(buffer.get_end_iter())
buffer.connect("changed", lambda b: say("line " + b.get_text(b.get_start_iter(), b.get_end_iter(), False).split("\n")[-1]))
scroll = Gtk.ScrolledWindow()
scroll.add(view)
window.add(scroll)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_: say("ready"))
window.show_all()
view.grab_focus()
Gtk.main()
sys.exit(0)
