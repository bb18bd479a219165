"""Turns one of mutter's monitors off or on again, as the display settings do.

usage: monitors.py off|on CONNECTOR

A headless gnome-shell has the virtual monitors of its command line and
makes none later; a monitor turned off and on again is, to the shell and its
clients, a monitor removed and one added. Goes through
org.gnome.Mutter.DisplayConfig on the session bus (temporary method: nothing
is stored). Each monitor keeps its current mode; the monitors on stand in a
row, left to right in connector order, at scale 1, the first primary.
"""

import sys

import dbus

what, connector = sys.argv[1], sys.argv[2]
bus = dbus.SessionBus()
config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                        "org.gnome.Mutter.DisplayConfig")
serial, monitors, logical, _ = config.GetCurrentState()

shown = set()
for entry in logical:
    for ident in entry[5]:
        shown.add(str(ident[0]))
if what == "off":
    shown.discard(connector)
else:
    shown.add(connector)

layout = []
x = 0
for ident, modes, _ in sorted(monitors, key=lambda m: str(m[0][0])):
    name = str(ident[0])
    if name not in shown:
        continue
    current = next((m for m in modes if m[6].get("is-current")), None) or next(
        (m for m in modes if m[6].get("is-preferred")), modes[0])
    layout.append(dbus.Struct((dbus.Int32(x), dbus.Int32(0), dbus.Double(1.0), dbus.UInt32(0), dbus.Boolean(not layout),
                               [dbus.Struct((name, current[0], dbus.Dictionary({}, signature="sv")))]),
                              signature=None))
    x += int(current[1])
config.ApplyMonitorsConfig(serial, dbus.UInt32(1), layout, dbus.Dictionary({}, signature="sv"))
