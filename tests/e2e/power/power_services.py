#!/usr/bin/env python3
"""Stand-ins of UPower and power-profiles-daemon (python3-dbusmock's
templates) on a private system bus that any user may connect to, for the
end-to-end tests of the battery rule.

    power_services.py SOCKET

Listens on the unix socket SOCKET, prints "ready" once both services
answer, then takes commands on stdin, one a line, answering "ok":
"battery 0|1" (UPower's OnBattery), "profile NAME" (the active profile).
Everything ends when stdin closes."""

import os
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import dbusmock

# A termination ends the services too (the finally below).
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
socket_path = sys.argv[1]
address = "unix:path=" + socket_path
work = tempfile.mkdtemp(prefix="flurvane-power-bus.")
conf = os.path.join(work, "system.conf")
with open(conf, "w") as f:
    f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>{address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + conf, "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
daemon.stdout.readline()
os.chmod(socket_path, 0o777)
os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
env = dict(os.environ)
mocks = [subprocess.Popen([sys.executable, "-m", "dbusmock", "--system", "--template", t],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
         for t in ("upower", "power_profiles_daemon")]
bus = dbus.bus.BusConnection(address)
for name in ("org.freedesktop.UPower", "net.hadess.PowerProfiles"):
    for _ in range(100):
        if bus.name_has_owner(name):
            break
        time.sleep(0.05)
upower = bus.get_object("org.freedesktop.UPower", "/org/freedesktop/UPower")
profiles = bus.get_object("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles")
print("ready", flush=True)
try:
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["battery"]:
            upower.UpdateProperties("org.freedesktop.UPower", {"OnBattery": dbus.Boolean(words[1] == "1")},
                                    dbus_interface=dbusmock.MOCK_IFACE)
        elif words[:1] == ["profile"]:
            profiles.UpdateProperties("net.hadess.PowerProfiles", {"ActiveProfile": words[1]},
                                      dbus_interface=dbusmock.MOCK_IFACE)
        print("ok", flush=True)
finally:
    for m in mocks:
        m.terminate()
        m.wait()
    daemon.terminate()
    daemon.wait()
