#!/usr/bin/env python3
"""The Plasma wallpaper's QML module, run by plasma-probe outside Plasma.

ViewTest: under the test aids the wallpaper item's window shows exactly
flurvane-render's frame at the item's device size, at scale 1, 1.5 and 2;
without memory for its picture it stays black and says so in one line.
PowerTest: its rate follows the battery rule (stand-in power services).
PageTest: the settings page, driven by keys through its controls' object
names and applied as Plasma's dialogs apply it (saveConfig), writes the
bytes the Qt dialog writes for the same values (tests/e2e/dialog asserts
the same bytes for the dialog), and its captions follow the locale.
"""
import os
import subprocess
import tempfile
import time
import unittest

PROBE = os.environ["PLASMA_PROBE"]
IMPORT = os.environ["PLASMA_IMPORT"]
PAGE = os.environ["PLASMA_PAGE"]
RENDER = os.environ["FLURVANE_RENDER"]

KEYS = [
    b"\xBB\xB2\xBD\xDE",
    b"\x94\x9A\x94\xAD\x93\x78",
    b"\x94\xF2\x8E\x55\x93\x78",
    b"\x90\x94\x97\xCA",
    b"\xBD\xCA\xDF\xDD",
    b"\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)",
    b"\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)",
    b"\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)",
    b"\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)",
]


def ini_bytes(values):
    lines = [b"[Section]"] + [k + b"= " + str(v).encode() for k, v in zip(KEYS, values)]
    return b"".join(line + b"\r\n" for line in lines)


def base_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("FLURVANE_TEST_")}
    env.update(QT_QPA_PLATFORM="offscreen", **extra)
    return env


class ViewTest(unittest.TestCase):
    STEP, HOLD = "0.1", "240"

    def test_held_frame_is_the_renderers_at_every_scale(self):
        # (scale, logical size, device size)
        for scale, logical, device in (("1", "320x200", "320x200"), ("1.5", "320x200", "480x300"),
                                       ("2", "160x100", "320x200")):
            with self.subTest(scale=scale), tempfile.TemporaryDirectory() as work:
                reference = os.path.join(work, "r.png")
                subprocess.run([RENDER, "--size", device, "--time-step", self.STEP, "--frames", self.HOLD,
                                "--png", reference], check=True, capture_output=True)
                env = base_env(QT_SCALE_FACTOR=scale, FLURVANE_TEST_TIME_STEP=self.STEP,
                               FLURVANE_TEST_HOLD_FRAME=self.HOLD, HOME=work, XDG_CONFIG_HOME=work)
                run = subprocess.run([PROBE, "view", "--import", IMPORT, "--size", logical, "--png",
                                      os.path.join(work, "v.png"), "--reference", reference],
                                     env=env, capture_output=True, text=True, timeout=90)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn(f"{device} framesDrawn={self.HOLD}", run.stdout)
                self.assertIn("differing=0", run.stdout)


    @unittest.skipIf(os.environ.get("PLASMA_SANITIZED"), "the sanitizers need more address space than the limit")
    def test_no_memory_for_the_picture_leaves_black_and_one_line(self):
        # 16000x16000 takes 1 GB for the surface and 1 GB for the picture:
        # under a 2.5 GB address space the item cannot have both.
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (2_500_000_000, 2_500_000_000))

        with tempfile.TemporaryDirectory() as work:
            run = subprocess.run([PROBE, "view", "--import", IMPORT, "--size", "200x100", "--item", "16000x16000",
                                  "--seconds", "2"], env=base_env(HOME=work, FLURVANE_TEST_TIME_STEP="0.1"),
                                 preexec_fn=limit, capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            said = [line for line in run.stderr.splitlines() if line.startswith("flurvane wallpaper:")]
            self.assertEqual(said, ["flurvane wallpaper: no memory for a 16000x16000 picture; the background stays black"])
            self.assertIn("framesDrawn=", run.stdout)


    def test_a_first_save_is_followed(self):
        # No settings folder yet: the file that a first save makes, folder
        # and all, starts a new saver with its settings.
        with tempfile.TemporaryDirectory() as work:
            probe = subprocess.Popen([PROBE, "view", "--import", IMPORT, "--size", "160x100", "--seconds", "6"],
                                     env=base_env(HOME=work, FLURVANE_TEST_TIME_STEP="0.1",
                                                  QT_LOGGING_RULES="flurvane.wallpaper.debug=true"),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(2)
            os.makedirs(os.path.join(work, ".config", "flurvane"))
            with open(os.path.join(work, ".config", "flurvane", "Flurvane.ini"), "wb") as f:
                f.write(ini_bytes([7, 10, 10, 800, 5, 1, 1, 1, 1]))
            out, err = probe.communicate(timeout=60)
            self.assertEqual(probe.returncode, 0, out + err)
            self.assertEqual(err.count("starts a saver"), 2, err)


@unittest.skipUnless(os.environ.get("PLASMA_POWER_SERVICES"), "no battery rule in this build")
class PowerTest(unittest.TestCase):
    def test_rate_follows_the_battery_rule(self):
        # The default rule: at most 30 frames a second on battery or in the
        # power-saver profile, 60 again on mains.
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            socket = os.path.join(work, "system_bus")
            services = subprocess.Popen([os.environ["PLASMA_POWER_PYTHON"], os.environ["PLASMA_POWER_SERVICES"], socket],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(services.stdout.readline().strip(), "ready")
                probe = subprocess.Popen([PROBE, "rate", "--import", IMPORT], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True,
                                         env=base_env(DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + socket, HOME=work,
                                                      FLURVANE_TEST_TIME_STEP="0.1"))
                try:
                    self.assertEqual(probe.stdout.readline().strip(), "fps=60")
                    for command, rate in (("battery 1", 30), ("battery 0", 60), ("profile power-saver", 30),
                                          ("profile balanced", 60)):
                        services.stdin.write(command + "\n")
                        services.stdin.flush()
                        self.assertEqual(services.stdout.readline().strip(), "ok")
                        self.assertEqual(probe.stdout.readline().strip(), f"fps={rate}", command)
                finally:
                    probe.stdin.close()
                    probe.wait(timeout=30)
            finally:
                services.stdin.close()
                services.wait(timeout=30)


class PageTest(unittest.TestCase):
    def page(self, original, actions, lang="C.UTF-8"):
        with tempfile.TemporaryDirectory() as work:
            ini = os.path.join(work, "Flurvane.ini")
            if original is not None:
                with open(ini, "wb") as f:
                    f.write(original)
            run = subprocess.run([PROBE, "page", "--import", IMPORT, "--page", PAGE, "--ini", ini, *actions],
                                 env=base_env(LANG=lang, LC_ALL=lang, HOME=work), capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open(ini, "rb") as f:
                return f.read(), run.stdout.splitlines()

    def test_save_writes_the_dialogs_bytes(self):
        kept = b"; kept\r\n[Other]\r\nx=1\r\n"
        tail = b"[Tail]\r\ny=2\r\n"
        cases = [
            # no file: the defaults, the dialog's first save
            ("defaults", None, [], ini_bytes([3, 10, 10, 800, 5, 1, 1, 1, 1])),
            # a refused quantity is repaired, a dimmed box kept
            ("repairs", ini_bytes([3, 10, 10, 2000, 5, 2, 1, 1, 1]), [], ini_bytes([3, 10, 10, 500, 5, 2, 1, 1, 1])),
            # the rest of the file stays; one arrow step on the size
            ("keeps the rest", kept + ini_bytes([4, 10, 10, 800, 5, 1, 1, 1, 1]) + tail, ["HS0:Right"],
             kept + ini_bytes([5, 10, 10, 800, 5, 1, 1, 1, 1]) + tail),
            # arrow and page steps at the table's sizes, ends of the ranges
            ("steps", ini_bytes([10, 95, 0, 800, 5, 1, 1, 1, 1]),
             ["HS0:Right", "HS1:PageUp", "HS2:Left", "HS3:Left", "HS3:PageUp", "HS4:PageDown"],
             ini_bytes([10, 100, 0, 840, 4, 1, 1, 1, 1])),
            # the switches: a click toggles, two leave it, a dimmed box clears
            ("switches", ini_bytes([3, 10, 10, 800, 5, 1, 0, 2, 1]),
             ["Chk0:Space", "Chk1:Space", "Chk1:Space", "Chk2:Space"], ini_bytes([3, 10, 10, 800, 5, 0, 0, 0, 1])),
        ]
        for name, original, actions, expected in cases:
            with self.subTest(name):
                written, _ = self.page(original, actions)
                self.assertEqual(written, expected)

    def test_captions_follow_the_locale(self):
        _, english = self.page(None, [])
        self.assertEqual(english[1], "Size;Explosion;Scatter;Quantity;Span")
        self.assertEqual(english[2], "Random size;Random explosion;Random scatter;Random quantity")
        _, japanese = self.page(None, [], lang="ja_JP.UTF-8")
        self.assertEqual(japanese[1], "ｻｲｽﾞ;爆発度;飛散度;数量;ｽﾊﾟﾝ")
        self.assertEqual(japanese[2], "ﾗﾝﾀﾞﾑ;ﾗﾝﾀﾞﾑ;ﾗﾝﾀﾞﾑ;ﾗﾝﾀﾞﾑ")


if __name__ == "__main__":
    unittest.main()
