#!/usr/bin/env python3
"""Start-up of Tessarin against a separate minimal Qt Widgets program: exec to first
painted window, interleaved runs on one X server, the same LD_PRELOAD probe for each;
then peak RSS 10 s after start, child processes included.
    startup.py PROBE.so RUNS PROGRAM...    (names as name=path)"""
import os, statistics, subprocess, sys, tempfile, time

probe, runs, programs = sys.argv[1], int(sys.argv[2]), [a.split("=", 1) for a in sys.argv[3:]]

def descendants(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    kids = [int(k) for k in f.read().split()]
                    out += kids
                    todo += kids
        except OSError:
            pass
    return out

def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def first_paint_ms(path):
    with tempfile.TemporaryDirectory() as tmp:
        mark = os.path.join(tmp, "paint")
        env = dict(os.environ, LD_PRELOAD=probe, FIRSTPAINT_FILE=mark)
        start = time.monotonic_ns()
        proc = subprocess.Popen([path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not os.path.exists(mark) or os.path.getsize(mark) == 0:
                if time.monotonic_ns() - start > 30e9:
                    return float("nan")
                time.sleep(0.001)
            with open(mark) as f:
                return (int(f.read()) - start) / 1e6
        finally:
            proc.kill()
            proc.wait()

times = {name: [] for name, _ in programs}
for _ in range(runs):
    for name, path in programs:
        times[name].append(first_paint_ms(path))
base = statistics.median(times[programs[0][0]])
for name, _ in programs:
    m = statistics.median(times[name])
    print(f"first paint {name}: median {m:.1f} ms over {runs} runs; ratio to {programs[0][0]} {m / base:.2f}")

peaks = {}
for name, path in programs:
    proc = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(10)
    kids = descendants(proc.pid)
    own, children = peak_kb(proc.pid), sum(peak_kb(k) for k in kids)
    peaks[name] = own + children
    proc.kill()
    proc.wait()
    print(f"peak RSS 10 s after start, {name}: {own / 1024:.1f} MB, children {len(kids)} "
          f"({children / 1024:.1f} MB)")
for name, _ in programs[1:]:
    print(f"peak RSS ratio {name} / {programs[0][0]}: {peaks[name] / peaks[programs[0][0]]:.2f}")
