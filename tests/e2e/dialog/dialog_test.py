#!/usr/bin/env python3
"""End-to-end tests of the settings dialog under a private Xvfb.

Each test starts its own Xvfb (-displayfd, 96 dpi, 24-bit), drives the dialog
with xdotool, reads screenshots taken with ImageMagick's import and the INI
file's bytes, and ends every process it started.

Two programs are driven:
  - flurvane-dialog-probe (FLURVANE_DIALOG_PROBE): the dialog on a given INI
    file; it keeps a JSON description of the controls in a state file, which
    is how the tests read label texts and box states;
  - flurvane (FLURVANE_BIN), copied into the test's folder so that its INI
    file is the folder's Flurvane.ini: "/c" opens the same dialog.

Screenshots of failing tests are kept in FLURVANE_DIALOG_ARTIFACTS when set.
"""

import atexit
import functools
import json
import math
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = os.environ.get("FLURVANE_DIALOG_PROBE", "")
FLURVANE = os.environ.get("FLURVANE_BIN", "")
ARTIFACTS = os.environ.get("FLURVANE_DIALOG_ARTIFACTS", "")
TITLE = "Flurvaneの設定"

# Code-page-932 keys in file order, and the first save of the defaults.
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


FIRST_SAVE = ini_bytes([3, 10, 10, 800, 5, 1, 1, 1, 1])

SCREEN_W, SCREEN_H = 1024, 768
PANEL_W = 312  # the dialog's client area, which is its panel


def wait_for(predicate, timeout=10.0, step=0.03):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Display:
    """A private Xvfb, optionally with openbox as the window manager."""

    def __init__(self, window_manager=False):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-dpi", "96", "-nolisten", "tcp",
             # flurvane /c closes its own connection before Qt opens one;
             # a server left with no client would reset in between.
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not report a display number")
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        for var in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_STYLE_OVERRIDE"):
            self.env.pop(var, None)
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").returncode == 0
                     and b"window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout)

    def run(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def move(self, x, y):
        # Not --sync: it waits forever when the pointer is already there.
        self.xdotool("mousemove", x, y)
        time.sleep(0.05)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)
        time.sleep(0.05)

    def windows_titled(self, title):
        out = self.xdotool("search", "--onlyvisible", "--name", "^" + title + "$")
        return out.stdout.decode().split()

    def screenshot(self, path):
        """The whole screen as rows of (r, g, b) tuples; also saved as PNG."""
        raw = self.run("import", "-window", "root", "-depth", "8", "rgb:-").stdout
        if path:
            self.run("import", "-window", "root", path)
        self.assert_size(raw)
        return raw

    @staticmethod
    def assert_size(raw):
        if len(raw) != SCREEN_W * SCREEN_H * 3:
            raise RuntimeError(f"screenshot has {len(raw)} bytes")

    def close(self):
        for proc in (self.wm, self.xvfb):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def pixel(raw, x, y):
    i = (y * SCREEN_W + x) * 3
    return tuple(raw[i:i + 3])


@functools.lru_cache(maxsize=None)
def locales():
    """A folder of the locales the tests name, made with localedef (the
    machine may have none of them generated); the programs find it through
    LOCPATH, so a locale the dialog is given is one the C library knows, as
    on a system set up in that language."""
    folder = tempfile.mkdtemp(prefix="flurvane-locales-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    for name, source in (("ja_JP.UTF-8", "ja_JP"), ("en_GB.UTF-8", "en_GB"), ("C.UTF-8", "C")):
        subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(folder, name)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return folder


class DialogTestCase(unittest.TestCase):
    window_manager = False
    # The dialog as designed, in Japanese: its messages' locale only, so the
    # character type stays one this machine has (the tools driving it need
    # that; the dialog only reads the names). EnglishTest sets others.
    locale = {"LC_MESSAGES": "ja_JP.UTF-8"}

    def program_env(self, env=None):
        env = dict(env or self.display.env, LOCPATH=locales())
        for var in ("LC_ALL", "LC_MESSAGES", *(["LANG"] if "LANG" in self.locale else [])):
            env.pop(var, None)
        env.update({k: v for k, v in self.locale.items() if v is not None})
        return env

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="flurvane-dialog-")
        self.ini = os.path.join(self.dir, "Flurvane.ini")
        self.state_path = os.path.join(self.dir, "state.json")
        self.display = Display(self.window_manager)
        self.procs = []

    def tearDown(self):
        failed = self._failed()
        if ARTIFACTS and (failed or os.environ.get("FLURVANE_DIALOG_KEEP_SHOTS")):
            os.makedirs(ARTIFACTS, exist_ok=True)
            self.display.run("import", "-window", "root", os.path.join(ARTIFACTS, self.id() + ".png"))
        for proc in self.procs:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if getattr(self, "log", None) is not None:
            self.log.close()
        self.display.close()
        # A failed case keeps its folder (settings file, logs) for a person to look at.
        if failed:
            print(f"work folder kept: {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is None:
            return False
        if hasattr(outcome, "errors"):  # Python up to 3.10
            return any(err for _, err in outcome.errors)
        result = outcome.result
        return any(test is self for test, _ in result.errors + result.failures)

    # Starting the dialog.

    def start(self, *args, program=None, env=None):
        self.log = open(os.path.join(self.dir, "program.log"), "wb")
        proc = subprocess.Popen([program or PROBE, *args], env=self.program_env(env), cwd=self.dir,
                                stdout=self.log, stderr=self.log)
        self.procs.append(proc)
        return proc

    def open_probe(self, ini_content=None):
        if ini_content is not None:
            with open(self.ini, "wb") as f:
                f.write(ini_content)
        self.proc = self.start("--ini", self.ini, "--state", self.state_path)
        self.assertTrue(wait_for(lambda: os.path.exists(self.state_path)),
                        f"the dialog did not open (exit status {self.proc.poll()}, log {self.program_log()!r})")
        state = self.state()
        self.origin = tuple(state["origin"])
        return state

    def flurvane_copy(self):
        if not FLURVANE:
            self.skipTest("flurvane is not built")
        copy = os.path.join(self.dir, "flurvane")
        shutil.copy2(FLURVANE, copy)
        # The dialog is its own program, which flurvane /c finds beside itself.
        shutil.copy2(os.path.join(os.path.dirname(FLURVANE), "flurvane-settings"), self.dir)
        return copy

    def open_flurvane(self, ini_content=None, args=("/c",)):
        # A copy of flurvane outside its build tree, with no Flurvane.ini
        # beside it, keeps its settings in the per-user file.
        config = os.path.join(self.dir, "config")
        self.ini = os.path.join(config, "flurvane", "Flurvane.ini")
        if ini_content is not None:
            os.makedirs(os.path.dirname(self.ini))
            with open(self.ini, "wb") as f:
                f.write(ini_content)
        self.program = self.flurvane_copy()
        self.proc = self.start(*args, program=self.program, env=dict(self.display.env, XDG_CONFIG_HOME=config))
        windows = wait_for(lambda: self.display.windows_titled(TITLE))
        self.assertTrue(windows, f"flurvane /c did not show the dialog (exit status {self.proc.poll()}, "
                                 f"log {self.program_log()!r})")
        self.window = windows[0]
        geometry = self.display.xdotool("getwindowgeometry", "--shell", self.window).stdout.decode()
        fields = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        self.origin = (int(fields["X"]), int(fields["Y"]))
        # The dialog is shown once the opening zoom is over; let it settle.
        time.sleep(0.2)

    def program_log(self):
        try:
            with open(os.path.join(self.dir, "program.log"), "rb") as f:
                return f.read()[-2000:]
        except OSError:
            return b""

    def state(self):
        for _ in range(50):
            try:
                with open(self.state_path, encoding="utf-8") as f:
                    return json.load(f)
            except (OSError, ValueError):
                time.sleep(0.02)
        self.fail("no state from the probe")

    def wait_state(self, predicate, timeout=5.0):
        wait_for(lambda: predicate(self.state()), timeout)
        return self.state()

    def click_panel(self, x, y, button=1):
        self.display.click(self.origin[0] + x, self.origin[1] + y, button)

    def click_control(self, name, dx=None, dy=None):
        rect = self.state()[name]["rect"]
        x = rect[0] + (rect[2] // 2 if dx is None else dx)
        y = rect[1] + (rect[3] // 2 if dy is None else dy)
        self.click_panel(x, y)

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("the dialog did not close")

    def read_ini(self):
        with open(self.ini, "rb") as f:
            return f.read()


def sliders(state):
    return [state[f"HS{i}"]["value"] for i in range(5)]


def value_labels(state):
    return [state[f"lbl_C{i}"]["text"] for i in range(5)]


def boxes(state):
    return [state[f"Chk{i}"]["state"] for i in range(4)]


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class OpeningTest(DialogTestCase):
    def test_defaults_without_a_file(self):
        state = self.open_probe()
        self.assertEqual(state["title"], TITLE)
        self.assertEqual(sliders(state), [3, 10, 10, 800, 5])
        self.assertEqual(value_labels(state), ["3", "10", "10", "800", "5"])
        self.assertEqual(boxes(state), [1, 1, 1, 1])
        self.assertEqual(self.display.windows_titled(TITLE) != [], True)
        self.assertFalse(os.path.exists(self.ini), "opening must not write the file")
        # The pointing hand (32 by 32, hot spot 12, 10) over the buttons and
        # the link, and nowhere else.
        for name, entry in state.items():
            if isinstance(entry, dict):
                expected = ["bitmap", 12, 10, 32, 32] if name in ("Cmd_OK", "Cmd_Can", "lbl_URL") else None
                self.assertEqual(entry.get("cursor"), expected, name)

    def test_layout_gradient_and_centring(self):
        state = self.open_probe()
        # Centred: the window with its 6 by 25 allowances is 318 by 292.
        self.assertEqual(self.origin, ((SCREEN_W - 318) // 2, (SCREEN_H - 292) // 2))
        for name, (left, top, w, h) in {"HS0": (68, 60, 129, 17), "HS4": (68, 156, 129, 17),
                                        "Chk0": (244, 64, 13, 13), "Chk3": (244, 136, 13, 13),
                                        "Cmd_OK": (132, 212, 81, 21), "Cmd_Can": (216, 212, 81, 21)}.items():
            self.assertEqual(state[name]["rect"], [left, top, w, h], name)
        # Labels size themselves to their text around their anchor edge:
        # "Max." ends at the sliders' right end, "Min." starts at their left.
        self.assertEqual(state["lbl5"]["rect"][0] + state["lbl5"]["rect"][2], 197)
        self.assertEqual(state["lbl4"]["rect"][0], 68)
        self.assertEqual(state["lbl_C3"]["rect"][0] + state["lbl_C3"]["rect"][2], 233)
        for name, entry in state.items():
            if name.startswith("lbl"):
                left, top, w, h = entry["rect"]
                self.assertTrue(left >= 0 and top >= 0 and left + w <= 312 and top + h <= 267,
                                f"{name} is clipped by the panel: {entry['rect']}")
        shot = self.display.screenshot(os.path.join(ARTIFACTS, "dialog.png") if ARTIFACTS else None)
        ox, oy = self.origin
        for x in (2, 204, 300):
            self.assertEqual(pixel(shot, ox + x, oy + 0), (0, 0, 30), f"first line at x={x}")
            self.assertEqual(pixel(shot, ox + x, oy + 133), (220, 220, 250), f"line 133 at x={x}")
            self.assertEqual(pixel(shot, ox + x, oy + 134), (220, 220, 250), f"line 134 at x={x}")
            self.assertEqual(pixel(shot, ox + x, oy + 266), (2, 2, 32), f"last visible line at x={x}")
        # The buttons' face is grey 192 in their middle, away from the text.
        self.assertEqual(pixel(shot, ox + 132 + 6, oy + 212 + 10)[0:3], (192, 192, 192))
        # Text is drawn: each name label covers part of its rows' gradient.
        gradient = {}
        for y in range(267):
            b = round(abs(math.sin(y / (267 / 3.142)) * 220))
            gradient[y] = (b, b, b + 30)
        for name in [f"lbl_name{i}" for i in range(5)] + ["lbl_rdm0", "lbl9", "lbl_URL", "lbl4"]:
            left, top, w, h = state[name]["rect"]
            drawn = sum(1 for y in range(top, top + h) for x in range(left, left + w)
                        if pixel(shot, ox + x, oy + y) != gradient[y])
            self.assertGreater(drawn, w * h // 8, f"{name} shows no text")

    def test_window_is_fixed_size_without_minimise_or_maximise(self):
        self.open_probe()
        window = wait_for(lambda: self.display.windows_titled(TITLE))[0]
        hints = self.display.run("xprop", "-id", window, "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS").stdout.decode()
        self.assertIn("minimum size: 312 by 267", hints)
        self.assertIn("maximum size: 312 by 267", hints)
        # Motif hints: flags, functions, decorations. The functions the window
        # manager may offer are close, move and resize (held by the size
        # hints), never minimise (8) or maximise (16).
        motif = [int(v, 16) for v in hints.split("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ")[1].split(",")[:3]]
        self.assertTrue(motif[0] & 1, hints)
        self.assertEqual(motif[1] & (8 | 16), 0, hints)
        self.assertTrue(motif[1] & 32, "the close box must stay")

    def test_stored_values_refused_and_dimmed(self):
        state = self.open_probe(ini_bytes([2.5, 250, 10, 2000, 3, 2, 1, 7, 0]))
        self.assertEqual(sliders(state), [2, 0, 10, 500, 3])
        self.assertEqual(value_labels(state), ["2", "0", "10", "500", "3"])
        self.assertEqual(boxes(state), [2, 1, 0, 0])


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class ControlsTest(DialogTestCase):
    def test_arrow_and_trough_clicks_step_the_value(self):
        self.open_probe()
        cases = [
            # slider, where to click (x inside the 129-pixel bar), expected values
            (0, 129 - 5, "4"),      # right arrow: arrow step 1
            (3, 129 - 5, "810"),    # right arrow: arrow step 10
            (3, 129 - 25, "860"),   # trough right of the thumb: page step 50
            (1, 129 - 25, "20"),    # page step 10
            (1, 4, "19"),           # left arrow
        ]
        for slider, dx, expected in cases:
            with self.subTest(slider=slider, dx=dx):
                self.click_control(f"HS{slider}", dx=dx)
                state = self.wait_state(lambda s: s[f"lbl_C{slider}"]["text"] == expected)
                self.assertEqual(state[f"lbl_C{slider}"]["text"], expected)
                self.assertEqual(str(state[f"HS{slider}"]["value"]), expected)

    def test_label_follows_a_dragged_thumb(self):
        self.open_probe()
        # Drag the Quantity thumb (value 800, in the bar's middle) to the right end.
        rect = self.state()["HS3"]["rect"]
        x0 = self.origin[0] + rect[0] + 64
        y = self.origin[1] + rect[1] + 8
        self.display.move(x0, y)
        self.display.xdotool("mousedown", 1)
        self.display.move(x0 + 20, y)
        mid = self.wait_state(lambda s: int(s["lbl_C3"]["text"]) > 800)
        self.assertGreater(int(mid["lbl_C3"]["text"]), 800, "the label must follow while dragging")
        self.display.move(x0 + 200, y)
        self.display.xdotool("mouseup", 1)
        end = self.wait_state(lambda s: s["lbl_C3"]["text"] == "1000")
        self.assertEqual(end["lbl_C3"]["text"], "1000")

    def test_random_labels_and_boxes_toggle(self):
        self.open_probe(ini_bytes([3, 10, 10, 800, 5, 2, 1, 0, 1]))
        self.assertEqual(boxes(self.state()), [2, 1, 0, 1])
        steps = [
            ("lbl_rdm1", [2, 0, 0, 1]),   # ticked -> clear
            ("lbl_rdm1", [2, 1, 0, 1]),   # clear -> ticked
            ("Chk2", [2, 1, 1, 1]),       # the box itself
            ("lbl_rdm0", [0, 1, 1, 1]),   # dimmed -> clear
            ("Chk0", [1, 1, 1, 1]),       # clear -> ticked, never dimmed again
            ("Chk0", [0, 1, 1, 1]),
        ]
        for target, expected in steps:
            with self.subTest(target=target, expected=expected):
                self.click_control(target)
                state = self.wait_state(lambda s: boxes(s) == expected)
                self.assertEqual(boxes(state), expected)

    def test_return_and_escape_do_not_close(self):
        self.open_probe()
        self.click_control("lbl9")  # focus the dialog without touching a control
        for key in ("Escape", "Return", "KP_Enter"):
            self.display.xdotool("key", key)
        time.sleep(0.5)
        self.assertIsNone(self.proc.poll(), "a key closed the dialog")
        self.assertFalse(os.path.exists(self.ini))

    def test_link_opens_with_the_desktop_service(self):
        # A stand-in for xdg-open records the address it was asked to open.
        bindir = os.path.join(self.dir, "bin")
        os.makedirs(bindir)
        record = os.path.join(self.dir, "opened.txt")
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{record}'\n")
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        self.display.env["PATH"] = bindir + os.pathsep + self.display.env.get("PATH", "")
        for var in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
            self.display.env.pop(var, None)
        state = self.open_probe()
        self.click_control("lbl_URL")
        self.assertTrue(wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0),
                        "the link was not opened")
        with open(record) as f:
            self.assertEqual(f.read().strip(), state["lbl_URL"]["text"])
        self.assertIsNone(self.proc.poll(), "opening the link must not close the dialog")


FOCUS_ORDER = [f"HS{i}" for i in range(5)] + [f"Chk{i}" for i in range(4)] + ["Cmd_OK", "Cmd_Can"]

ENGLISH = {
    "HS0": "Size", "HS1": "Explosion", "HS2": "Scatter", "HS3": "Quantity", "HS4": "Span",
    "Chk0": "Random size", "Chk1": "Random explosion", "Chk2": "Random scatter", "Chk3": "Random quantity",
    "lbl_name0": "Size", "lbl_name1": "Explosion", "lbl_name2": "Scatter", "lbl_name3": "Quantity",
    "lbl_name4": "Span", "lbl_rdm0": "Random size", "lbl_rdm1": "Random explosion",
    "lbl_rdm2": "Random scatter", "lbl_rdm3": "Random quantity",
    "Cmd_OK": "Save", "Cmd_Can": "Cancel", "lbl_URL": "Home page",
}


def focused(state):
    return [name for name, entry in state.items() if isinstance(entry, dict) and entry.get("focus")]


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class KeyboardTest(DialogTestCase):
    def key(self, *keys):
        self.display.xdotool("key", "--delay", "60", *keys)

    def focus_dialog(self):
        # A click on the credit line gives the window the keyboard without
        # touching a control.
        self.click_control("lbl9")
        return self.wait_state(lambda s: focused(s) == ["HS0"])

    def test_tab_visits_the_sliders_top_to_bottom_then_the_boxes_and_buttons(self):
        self.open_probe()
        state = self.focus_dialog()
        self.assertEqual(focused(state), ["HS0"], "the first slider has the focus when the dialog opens")
        for expected in FOCUS_ORDER[1:] + FOCUS_ORDER[:1]:
            self.key("Tab")
            state = self.wait_state(lambda s: focused(s) == [expected])
            self.assertEqual(focused(state), [expected])
        self.key("shift+Tab")
        self.assertEqual(focused(self.wait_state(lambda s: focused(s) == ["Cmd_Can"])), ["Cmd_Can"])
        # A click on a slider gives it the focus (and steps it, as ever).
        self.click_control("HS3", dx=129 - 5)
        state = self.wait_state(lambda s: focused(s) == ["HS3"])
        self.assertEqual(focused(state), ["HS3"])
        self.assertEqual(state["lbl_C3"]["text"], "810")

    def test_keys_step_like_clicks_and_the_label_follows(self):
        self.open_probe()
        self.focus_dialog()
        cases = [
            # slider, keys (from the previous case's state), expected value
            (0, ["Right"], "4"),                 # arrow step 1
            (0, ["Left", "Left"], "2"),
            (0, ["Prior"], "1"),                 # page step 1, toward the minimum
            (0, ["Left"], "1"),                  # held at the minimum
            (0, ["End"], "10"),
            (0, ["Next"], "10"),                 # held at the maximum
            (3, ["Right"], "810"),               # arrow step 10
            (3, ["Next"], "860"),                # page step 50
            (3, ["Prior", "Prior"], "760"),
            (3, ["Home"], "500"),
            (3, ["Up"], "500"),
            (3, ["Down"], "510"),                # Up and Down as Left and Right
            (4, ["KP_End"], "20"),
        ]
        current = 0
        for slider, keys, expected in cases:
            with self.subTest(slider=slider, keys=keys):
                while current != slider:
                    self.key("Tab")
                    current += 1
                self.wait_state(lambda s: focused(s) == [f"HS{slider}"])
                self.key(*keys)
                state = self.wait_state(lambda s: s[f"lbl_C{slider}"]["text"] == expected)
                self.assertEqual(state[f"lbl_C{slider}"]["text"], expected)
                self.assertEqual(str(state[f"HS{slider}"]["value"]), expected)

    def test_return_and_escape_on_a_focused_slider_do_nothing(self):
        self.open_probe()
        self.focus_dialog()
        self.key("Escape", "Return", "KP_Enter", "space")
        time.sleep(0.5)
        self.assertIsNone(self.proc.poll(), "a key closed the dialog")
        self.assertEqual(sliders(self.state()), [3, 10, 10, 800, 5])
        self.assertFalse(os.path.exists(self.ini))

    def test_the_focused_slider_shows_a_mark(self):
        self.open_probe()
        self.focus_dialog()
        time.sleep(0.2)
        left, top, w, h = self.state()["HS0"]["rect"]
        ox, oy = self.origin

        def bar(shot):
            return [pixel(shot, ox + x, oy + y) for y in range(top, top + h) for x in range(left, left + w)]

        with_focus = bar(self.display.screenshot(os.path.join(ARTIFACTS, "keyboard-focus.png") if ARTIFACTS else None))
        self.key("Tab")
        self.wait_state(lambda s: focused(s) == ["HS1"])
        time.sleep(0.2)
        without = bar(self.display.screenshot(None))
        changed = sum(1 for a, b in zip(with_focus, without) if a != b)
        self.assertGreater(changed, 10, "the focus leaves no mark on the slider")

    def test_the_windows_key_sequence_saves_the_same_bytes(self):
        # The sequence tests/e2e/wine drives Flurvane.scr with, and its bytes.
        self.open_probe()
        self.focus_dialog()
        for keys in (["Tab", "End"], ["Tab", "Right", "Right", "Prior"], ["Tab", "Tab", "Home", "Next"],
                     ["Tab", "space"], ["Escape", "Return"]):
            self.key(*keys)
        state = self.wait_state(lambda s: sliders(s) == [3, 100, 2, 800, 3] and boxes(s) == [0, 1, 1, 1])
        self.assertEqual((sliders(state), boxes(state)), ([3, 100, 2, 800, 3], [0, 1, 1, 1]))
        self.click_control("Cmd_OK")
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.read_ini(), ini_bytes([3, 100, 2, 800, 3, 0, 1, 1, 1]))

    def test_every_control_has_an_english_name_and_tooltip(self):
        state = self.open_probe()
        for name, english in ENGLISH.items():
            with self.subTest(control=name):
                self.assertEqual(state[name].get("accessibleName"), english)
                self.assertEqual(state[name].get("toolTip"), english)
        for i, english in enumerate(["Size", "Explosion", "Scatter", "Quantity", "Span"]):
            self.assertEqual(state[f"lbl_C{i}"].get("accessibleName"), english + " value")


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class EnglishTest(DialogTestCase):
    """Under a locale that is not Japanese the captions are English, each
    whole where the panel has room for it (else cut, with the whole caption
    as tooltip); a Japanese locale and no locale at all keep the design."""

    CAPTIONS = {"lbl_name0": "Size", "lbl_name1": "Explosion", "lbl_name2": "Scatter", "lbl_name3": "Quantity",
                "lbl_name4": "Span", "lbl_rdm0": "Random", "lbl_rdm1": "Random", "lbl_rdm2": "Random",
                "lbl_rdm3": "Random", "Cmd_OK": "Save", "Cmd_Can": "Cancel"}
    JAPANESE = {"lbl_name0": "ｻｲｽﾞ", "lbl_name1": "爆発度", "lbl_rdm0": "ﾗﾝﾀﾞﾑ", "Cmd_OK": "設定", "Cmd_Can": "ｷｬﾝｾﾙ"}

    def open_in(self, **locale):
        # Every locale variable the case does not name is unset.
        self.locale = {"LANG": None, **locale}
        return self.open_probe()

    def test_english_captions_in_the_panel_and_layout_unchanged(self):
        for locale in ({"LANG": "C.UTF-8"}, {"LANG": "ja_JP.UTF-8", "LC_MESSAGES": "en_GB.UTF-8"}):
            with self.subTest(locale=locale):
                state = self.open_in(**locale)
                if ARTIFACTS:
                    os.makedirs(ARTIFACTS, exist_ok=True)
                    self.display.screenshot(os.path.join(ARTIFACTS, "dialog-english.png"))
                for name, caption in self.CAPTIONS.items():
                    entry = state[name]
                    left, top, width, height = entry["rect"]
                    self.assertTrue(0 <= left and left + width <= PANEL_W, f"{name} leaves the panel: {entry}")
                    if entry["text"] != caption:
                        self.assertTrue(entry["text"].endswith("…"), f"{name}: {entry['text']!r}")
                        self.assertTrue(entry.get("toolTip", "").startswith(caption), f"{name}: {entry}")
                # As measured at the dialog's font: every caption fits whole.
                self.assertEqual({n: state[n]["text"] for n in self.CAPTIONS}, self.CAPTIONS)
                # The controls themselves stay where the layout puts them.
                for control in FOCUS_ORDER:
                    self.assertEqual(state[control]["rect"], self.japanese_rects[control], control)
                self.proc.terminate()
                self.proc.wait(5)
                os.remove(self.state_path)

    def test_japanese_locale_and_no_locale_keep_the_design(self):
        for locale in ({"LANG": "ja_JP.UTF-8"}, {}, {"LANG": "", "LC_ALL": ""}):
            with self.subTest(locale=locale):
                state = self.open_in(**locale)
                self.assertEqual({n: state[n]["text"] for n in self.JAPANESE}, self.JAPANESE)
                self.proc.terminate()
                self.proc.wait(5)
                os.remove(self.state_path)

    def setUp(self):
        super().setUp()
        if not hasattr(EnglishTest, "japanese_rects"):
            state = self.open_in(LANG="ja_JP.UTF-8")
            EnglishTest.japanese_rects = {c: state[c]["rect"] for c in FOCUS_ORDER}
            self.proc.terminate()
            self.proc.wait(5)
            os.remove(self.state_path)

    def test_tab_shows_the_focused_controls_name(self):
        state = self.open_in(LANG="ja_JP.UTF-8")
        self.click_control("lbl9")
        self.wait_state(lambda s: focused(s) == ["HS0"])
        for expected in FOCUS_ORDER[1:]:
            self.display.xdotool("key", "Tab")
            state = self.wait_state(lambda s: focused(s) == [expected] and s.get("shownToolTip") == ENGLISH[expected])
            self.assertEqual(focused(state), [expected])
            self.assertEqual(state.get("shownToolTip"), ENGLISH[expected], f"no name shown at the focus of {expected}")
            self.assertEqual(state[expected].get("accessibleDescription"), ENGLISH[expected])


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class SavingTest(DialogTestCase):
    def test_save_on_defaults_writes_the_first_save_bytes(self):
        self.open_probe()
        self.click_control("Cmd_OK")
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.read_ini(), FIRST_SAVE)

    def test_save_repairs_refused_values_and_keeps_a_dimmed_box(self):
        original = ini_bytes([3, 10, 10, 2000, 5, 2, 1, 1, 1])
        state = self.open_probe(original)
        self.assertEqual(value_labels(state)[3], "500")
        self.click_control("Cmd_OK")
        self.wait_exit()
        self.assertEqual(self.read_ini(), ini_bytes([3, 10, 10, 500, 5, 2, 1, 1, 1]))

    def test_save_keeps_the_rest_of_the_file(self):
        original = (b"; kept\r\n[Other]\r\nx=1\r\n" + ini_bytes([4, 10, 10, 800, 5, 1, 1, 1, 1])
                    + b"[Tail]\r\ny=2\r\n")
        self.open_probe(original)
        self.click_control("HS0", dx=129 - 5)
        self.wait_state(lambda s: s["lbl_C0"]["text"] == "5")
        self.click_control("Cmd_OK")
        self.wait_exit()
        self.assertEqual(self.read_ini(), original.replace(KEYS[0] + b"= 4", KEYS[0] + b"= 5"))

    def test_cancel_after_moving_sliders_leaves_the_file(self):
        original = b"[Section]\r\n; hand-edited\r\n" + KEYS[3] + b"=900\r\n"
        self.open_probe(original)
        self.click_control("HS3", dx=129 - 5)
        self.click_control("HS0", dx=129 - 5)
        self.click_control("lbl_rdm2")
        self.wait_state(lambda s: s["lbl_C0"]["text"] == "4")
        before = os.stat(self.ini).st_mtime_ns
        self.click_control("Cmd_Can")
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.read_ini(), original)
        self.assertEqual(os.stat(self.ini).st_mtime_ns, before)

    def test_save_over_a_refused_file_is_told_and_replaces_nothing(self):
        # A FIFO where the settings file should be is read as no file; the
        # save must not put a file in its place, and says why.
        os.mkfifo(self.ini)
        self.open_probe()
        self.click_control("Cmd_OK")
        state = self.wait_state(lambda s: "message" in s)
        self.assertIn("message", state, "no message box after a refused save")
        self.assertEqual(state["message"]["title"], "Flurvane")
        self.assertEqual(state["message"]["text"], f"設定を保存できませんでした。\n\n{self.ini}\nnot a regular file")
        self.display.xdotool("key", "Return")
        self.wait_state(lambda s: "message" not in s)
        self.assertIsNone(self.proc.poll(), "the dialog closed after a refused save")
        self.click_control("Cmd_Can")
        self.assertEqual(self.wait_exit(), 0)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.ini).st_mode))

    def test_cancel_without_a_file_creates_none(self):
        self.open_probe()
        self.click_control("Cmd_Can")
        self.wait_exit()
        self.assertEqual([f for f in os.listdir(self.dir) if f != "program.log"], [])


def private_mounts_work():
    """True when this user can mount in a private mount namespace (root, or
    a user with unprivileged user namespaces)."""
    try:
        return subprocess.run(["unshare", "--map-root-user", "--mount", "mount", "-t", "tmpfs", "tmpfs", "/mnt"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class SaveFailureTest(DialogTestCase):
    """A save that cannot be written is told in a message box and the dialog
    stays open. The folder is made read-only or full inside a private mount
    namespace (unshare), which stops root as well as any other user."""

    def setUp(self):
        if not private_mounts_work():
            self.skipTest("no private mount namespace (unshare --map-root-user --mount)")
        super().setUp()
        self.folder = os.path.join(self.dir, "settings")
        os.mkdir(self.folder)
        self.ini = os.path.join(self.folder, "Flurvane.ini")
        self.result = os.path.join(self.dir, "result.ini")

    def open_confined(self, setup, ini_content):
        """Runs the probe after `setup` (shell commands on $D, the folder) in
        a private mount namespace; the file's bytes as the probe left them
        are copied to self.result when it ends."""
        script = (f"set -e; D={self.folder}; {setup}; "
                  f"\"$0\" --ini \"$D/Flurvane.ini\" --state {self.state_path}; status=$?; "
                  f"cp \"$D/Flurvane.ini\" {self.result} 2>/dev/null || true; exit $status")
        if ini_content is not None:
            with open(self.ini, "wb") as f:
                f.write(ini_content)
        self.log = open(os.path.join(self.dir, "program.log"), "wb")
        self.proc = subprocess.Popen(["unshare", "--map-root-user", "--mount", "sh", "-c", script, PROBE],
                                     env=self.program_env(), cwd=self.dir, stdout=self.log, stderr=self.log)
        self.procs.append(self.proc)
        self.assertTrue(wait_for(lambda: os.path.exists(self.state_path)),
                        f"the dialog did not open (exit status {self.proc.poll()}, log {self.program_log()!r})")
        self.origin = tuple(self.state()["origin"])

    def save_and_expect_message(self, reason):
        self.click_control("Cmd_OK")
        state = self.wait_state(lambda s: "message" in s)
        self.assertIn("message", state, "no message box after a failed save")
        message = state["message"]
        self.assertEqual(message["title"], "Flurvane")
        # The first line in the dialog's language; the system's reason in
        # the C library's words for the same locale (English ones checked
        # exactly, under an English locale).
        first, blank, path, said = message["text"].split("\n")
        english = self.locale.get("LC_MESSAGES", "").startswith("en")
        self.assertEqual((first, blank, path), ("The settings could not be saved." if english
                                                else "設定を保存できませんでした。", "", self.ini))
        if english:
            self.assertEqual(said, reason)
        else:
            self.assertTrue(said.strip(), "no reason given")
        # Only the dialog carries the dialog's title: the box is not a
        # second dialog for the single-instance test.
        self.assertEqual(len(self.display.windows_titled(TITLE)), 1)
        self.assertEqual(len(self.display.windows_titled("Flurvane")), 1)
        # OK closes the box; the dialog stays open with what the user set.
        self.display.xdotool("key", "Return")
        state = self.wait_state(lambda s: "message" not in s)
        self.assertNotIn("message", state)
        self.assertIsNone(self.proc.poll(), "the dialog closed after a failed save")
        return state

    def test_read_only_folder(self):
        original = ini_bytes([4, 10, 10, 800, 5, 1, 1, 1, 1])
        self.open_confined('mount --bind "$D" "$D"; mount -o remount,bind,ro "$D"', original)
        self.click_control("HS0", dx=129 - 5)
        self.wait_state(lambda s: s["lbl_C0"]["text"] == "5")
        state = self.save_and_expect_message("Read-only file system")
        self.assertEqual(state["lbl_C0"]["text"], "5")
        self.click_control("Cmd_Can")
        self.assertEqual(self.wait_exit(), 0)
        with open(self.result, "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertEqual(sorted(os.listdir(self.folder)), ["Flurvane.ini"])

    def test_read_only_folder_told_in_english(self):
        self.locale = {"LC_MESSAGES": "en_GB.UTF-8"}
        self.open_confined('mount --bind "$D" "$D"; mount -o remount,bind,ro "$D"', ini_bytes([4, 10, 10, 800, 5,
                                                                                               1, 1, 1, 1]))
        self.save_and_expect_message("Read-only file system")
        self.click_control("Cmd_Can")
        self.assertEqual(self.wait_exit(), 0)

    def test_full_filesystem_then_retry_after_space_is_freed(self):
        # A 64 KiB file system holding the settings file and a filler: the
        # new file (written beside the old one) does not fit.
        original = b"; " + b"x" * 20000 + b"\r\n" + ini_bytes([3, 10, 10, 800, 5, 1, 1, 1, 1])
        with open(os.path.join(self.dir, "original.ini"), "wb") as f:
            f.write(original)
        self.open_confined(f'mount -t tmpfs -o size=64k tmpfs "$D"; cp {self.dir}/original.ini "$D/Flurvane.ini"; '
                           f'head -c 40000 /dev/zero > "$D/filler"', None)
        self.save_and_expect_message("No space left on device")
        # The old file is whole and no temporary is left beside it.
        probe_pid = wait_for(lambda: self.display.run("pgrep", "-P", str(self.proc.pid)).stdout.split())
        self.assertTrue(probe_pid, "no probe process")
        inside = f"/proc/{int(probe_pid[0])}/root{self.folder}"
        self.assertEqual(sorted(os.listdir(inside)), ["Flurvane.ini", "filler"])
        with open(os.path.join(inside, "Flurvane.ini"), "rb") as f:
            self.assertEqual(f.read(), original)
        # With room again, "設定" saves and closes.
        os.remove(os.path.join(inside, "filler"))
        self.click_control("Cmd_OK")
        self.assertEqual(self.wait_exit(), 0)
        with open(self.result, "rb") as f:
            self.assertEqual(f.read(), original)  # the defaults were shown, so the same values


@unittest.skipUnless(PROBE, "flurvane-dialog-probe is not built")
class CloseBoxTest(DialogTestCase):
    window_manager = True

    def test_close_box_closes_without_writing(self):
        original = ini_bytes([3, 10, 10, 800, 5, 1, 1, 1, 1])
        self.open_probe(original)
        window = wait_for(lambda: self.display.windows_titled(TITLE))[0]
        managed = wait_for(lambda: b" = " in self.display.run("xprop", "-id", window, "_NET_FRAME_EXTENTS").stdout)
        self.assertTrue(managed, "openbox did not frame the dialog")
        self.click_control("HS0", dx=129 - 5)
        self.wait_state(lambda s: s["lbl_C0"]["text"] == "4")
        # The window manager's close (what its close box does). A key press
        # sent before openbox has given the window the focus is lost, so try
        # again a few times.
        for _ in range(5):
            self.display.xdotool("windowactivate", "--sync", window)
            self.display.xdotool("key", "--window", window, "alt+F4")
            if wait_for(lambda: self.proc.poll() is not None, timeout=2):
                break
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.read_ini(), original)


class FlurvaneProgramTest(DialogTestCase):
    def test_settings_mode_saves_the_defaults(self):
        self.open_flurvane()
        self.assertEqual(self.origin, ((SCREEN_W - 318) // 2, (SCREEN_H - 292) // 2))
        self.click_panel(132 + 40, 212 + 10)  # "設定"
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.read_ini(), FIRST_SAVE)

    def test_settings_mode_quantity_2000_saves_500(self):
        self.open_flurvane(ini_bytes([3, 10, 10, 2000, 5, 1, 1, 1, 2]))
        self.click_panel(132 + 40, 212 + 10)
        self.wait_exit()
        self.assertEqual(self.read_ini(), ini_bytes([3, 10, 10, 500, 5, 1, 1, 1, 2]))

    def test_rest_of_the_command_line_is_ignored(self):
        # "-reverse" would be a Qt option (right-to-left layout, so the right
        # arrow would lower the value); after the mode letter it means nothing.
        self.open_flurvane(args=("/c:1234", "-reverse"))
        self.click_panel(68 + 129 - 5, 60 + 8)  # the size slider's right arrow
        time.sleep(0.2)
        self.click_panel(132 + 40, 212 + 10)
        self.wait_exit()
        self.assertEqual(self.read_ini(), ini_bytes([4, 10, 10, 800, 5, 1, 1, 1, 1]))

    def test_the_dialog_program_is_looked_for_beside_flurvane_not_on_path(self):
        # A copy of flurvane without flurvane-settings beside it, with the
        # build's folder (which holds one) on PATH: no dialog, one line, 1.
        installed = "/usr/local/libexec/flurvane/flurvane-settings"
        if os.path.exists(installed) or os.path.exists("/usr/libexec/flurvane/flurvane-settings"):
            self.skipTest("an installed flurvane-settings would be found")
        if not FLURVANE:
            self.skipTest("flurvane is not built")
        alone = os.path.join(self.dir, "alone")
        os.makedirs(alone)
        program = shutil.copy2(FLURVANE, alone)
        env = dict(self.display.env, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   PATH=os.path.dirname(FLURVANE) + ":" + os.environ.get("PATH", ""))
        done = subprocess.run([program, "/c"], env=env, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode().count("\n"), 1, done.stderr)
        self.assertIn("no settings dialog", done.stderr.decode())
        self.assertEqual(self.display.windows_titled(TITLE), [])

    def test_second_instance_ends_at_once_while_the_dialog_is_open(self):
        self.open_flurvane()
        for mode in ("/c", "/s", "/p 1234", ""):
            with self.subTest(mode=mode):
                args = [self.program] + ([mode] if mode else [])
                start = time.monotonic()
                second = subprocess.run(args, env=self.display.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, timeout=15)
                self.assertEqual(second.returncode, 0)
                self.assertLess(time.monotonic() - start, 5.0)
                self.assertEqual(len(self.display.windows_titled(TITLE)), 1)
                self.assertEqual(self.display.windows_titled("Flurvane_Main"), [])
        self.assertIsNone(self.proc.poll(), "the first dialog must stay open")
        self.click_panel(216 + 40, 212 + 10)  # "ｷｬﾝｾﾙ"
        self.wait_exit()
        self.assertFalse(os.path.exists(self.ini))


if __name__ == "__main__":
    unittest.main()
