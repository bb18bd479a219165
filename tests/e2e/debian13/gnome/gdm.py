"""A stand-in for GDM's display manager on the tests' private system bus.

GNOME Shell makes its lock screen only when a display manager answers
here: it reads the Version property and registers its session.
"""

BUS_NAME = "org.gnome.DisplayManager"
MAIN_OBJ = "/org/gnome/DisplayManager/Manager"
MAIN_IFACE = "org.gnome.DisplayManager.Manager"
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [("RegisterSession", "a{sv}", "", "")])
    mock.AddProperties(MAIN_IFACE, {"Version": parameters.get("Version", "48.0")})
