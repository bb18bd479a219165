#!/usr/bin/env python3
"""The power watch (hosts/linux/power_state.h) against python3-dbusmock's
upower and power_profiles_daemon templates on a private system bus.

PROBE: flurvane-power-probe, which prints the state and the rate the rule
gives, one line at the start and one at each change."""

import os
import select
import subprocess
import sys
import time
import unittest

try:
    import dbus
    import dbusmock
except ImportError:
    print("SKIP: python3-dbusmock is not installed")
    sys.exit(77)

PROBE = os.environ["PROBE"]


class Probe:
    def __init__(self, rule="half", env=None):
        self.proc = subprocess.Popen([PROBE, rule], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=env or os.environ, text=True)

    def line(self, timeout=5.0):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return None
        return self.proc.stdout.readline().strip()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


class PowerWatchTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()

    def setUp(self):
        self.upower, self.upower_obj = self.spawn_server_template(
            "upower", {"OnBattery": False, "DaemonVersion": "1.90"}, stdout=subprocess.DEVNULL)
        self.ppd, self.ppd_obj = self.spawn_server_template(
            "power_profiles_daemon", {}, stdout=subprocess.DEVNULL)

    def tearDown(self):
        for proc in (self.upower, self.ppd):
            proc.terminate()
            proc.wait()

    def set_battery(self, on):
        self.upower_obj.UpdateProperties("org.freedesktop.UPower", {"OnBattery": dbus.Boolean(on)},
                                         dbus_interface=dbusmock.MOCK_IFACE)

    def set_profile(self, name):
        self.ppd_obj.UpdateProperties("net.hadess.PowerProfiles", {"ActiveProfile": name},
                                      dbus_interface=dbusmock.MOCK_IFACE)

    def test_battery_and_power_saver_follow_the_services(self):
        probe = Probe("half")
        try:
            self.assertEqual(probe.line(), "battery=0 saver=0 rate=60")
            self.set_battery(True)
            self.assertEqual(probe.line(), "battery=1 saver=0 rate=30")
            self.set_battery(False)
            self.assertEqual(probe.line(), "battery=0 saver=0 rate=60")
            self.set_profile("power-saver")
            self.assertEqual(probe.line(), "battery=0 saver=1 rate=30")
            self.set_profile("balanced")
            self.assertEqual(probe.line(), "battery=0 saver=0 rate=60")
        finally:
            probe.close()

    def test_the_rules(self):
        self.set_battery(True)
        for rule, rate in (("full", 60), ("half", 30), ("still", 0)):
            with self.subTest(rule=rule):
                probe = Probe(rule)
                try:
                    self.assertEqual(probe.line(), f"battery=1 saver=0 rate={rate}")
                finally:
                    probe.close()

    def test_services_missing_count_as_mains(self):
        self.tearDown()
        probe = Probe("half")
        try:
            self.assertEqual(probe.line(), "battery=0 saver=0 rate=60")
        finally:
            probe.close()
        self.setUp()


class NoBusTest(unittest.TestCase):
    def test_without_a_bus_the_rule_is_off_silently(self):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/flurvane-no-bus")
        done = subprocess.run([PROBE, "half"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=10)
        self.assertEqual(done.stdout.strip(), "no bus")
        self.assertEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
