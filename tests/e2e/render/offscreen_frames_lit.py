#!/usr/bin/env python3
"""The stills scripts/run.sh shows a new user each hold the sparks: at least
1% of every still's pixels lit (a channel at 16 or more, visible on black).

usage: offscreen_frames_lit.py SCRIPT RENDER WORKDIR"""
import glob
import os
import subprocess
import sys

script, render, work = sys.argv[1:4]
out = os.path.join(work, "offscreen-frames")
subprocess.run(["bash", script, render, out, "--raw"], check=True)
stills = sorted(glob.glob(os.path.join(out, "frame-*.raw")))
failed = len(stills) != 10
print(f"{len(stills)} stills")
for path in stills:
    data = open(path, "rb").read()
    pixels = len(data) // 4
    # Pixel memory is B G R X: the fourth byte is never looked at.
    lit = sum(1 for i in range(0, len(data), 4)
              if data[i] >= 16 or data[i + 1] >= 16 or data[i + 2] >= 16)
    share = 100.0 * lit / pixels
    ok = share >= 1.0
    failed |= not ok
    print(f"{'ok' if ok else 'FAIL'}: {os.path.basename(path)} {share:.2f}% lit")
sys.exit(1 if failed else 0)
