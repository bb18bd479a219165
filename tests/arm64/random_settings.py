#!/usr/bin/env python3
"""Random settings, sizes and time steps: the arm64 flurvane-render (under
qemu-user, each drawing path named) against this machine's own, byte for byte.

usage: random_settings.py NATIVE_RENDER ARM64_RENDER_COMMAND CASES SEED WORKDIR
ARM64_RENDER_COMMAND is a command line (the emulator and the program)."""
import hashlib
import random
import shlex
import subprocess
import sys
from pathlib import Path

# The nine keys as Flurvane.ini stores them (code page 932).
KEYS = ["ｻｲｽﾞ", "爆発度", "飛散度", "数量", "ｽﾊﾟﾝ", "ｻｲｽﾞ(ﾗﾝﾀﾞﾑ)", "爆発度(ﾗﾝﾀﾞﾑ)", "飛散度(ﾗﾝﾀﾞﾑ)", "数量(ﾗﾝﾀﾞﾑ)"]


def settings(rng):
    def level(low, high):
        # Whole numbers mostly, as the dialog saves; fractions sometimes, as
        # a hand-edited file may hold.
        return str(rng.randint(low, high)) if rng.random() < 0.7 else f"{rng.uniform(low, high):.4f}"
    values = [level(1, 10), level(0, 100), level(0, 100), str(rng.randint(1, 3000)), str(rng.randint(0, 20))]
    values += [str(rng.randint(0, 2)) for _ in range(4)]
    text = "[Section]\r\n" + "".join(f"{k}={v}\r\n" for k, v in zip(KEYS, values))
    return text.encode("cp932"), values



def main():
    native, arm64, cases, seed, work = sys.argv[1], shlex.split(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), Path(sys.argv[5])
    work.mkdir(parents=True, exist_ok=True)
    rng = random.Random(seed)
    failures = 0
    for case in range(cases):
        ini, values = settings(rng)
        (work / "case.ini").write_bytes(ini)
        size = f"{rng.randint(16, 640)}x{rng.randint(12, 480)}"
        step = f"{rng.uniform(0.005, 0.2):.4f}"
        frames = str(rng.randint(50, 400))
        args = ["--size", size, "--time-step", step, "--frames", frames, "--settings", str(work / "case.ini")]
        subprocess.run([native, *args, "--raster", "reference", "--raw", str(work / "x86.raw")], check=True)
        want = hashlib.sha256((work / "x86.raw").read_bytes()).hexdigest()
        for path in ("neon", "portable"):
            subprocess.run([*arm64, *args, "--raster", path, "--raw", str(work / "arm64.raw")], check=True)
            got = hashlib.sha256((work / "arm64.raw").read_bytes()).hexdigest()
            if got != want:
                failures += 1
                print(f"FAIL: case {case} via {path}: {' '.join(args)} with settings {values}: "
                      f"arm64 {got[:16]}, x86-64 {want[:16]}")
    print(f"random settings: {cases} cases x 2 paths, {failures} differ from x86-64 (seed {seed})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
