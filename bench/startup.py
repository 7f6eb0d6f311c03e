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
    """(exec to first paint, processor time used by then), in ms"""
    with tempfile.TemporaryDirectory() as tmp:
        mark = os.path.join(tmp, "paint")
        env = dict(os.environ, LD_PRELOAD=probe, FIRSTPAINT_FILE=mark)
        start = time.monotonic_ns()
        proc = subprocess.Popen([path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not os.path.exists(mark) or os.path.getsize(mark) == 0:
                if time.monotonic_ns() - start > 30e9:
                    return float("nan"), float("nan")
                time.sleep(0.001)
            time.sleep(0.01)  # the line is written whole
            with open(mark) as f:
                painted, used = f.read().split()
                return (int(painted) - start) / 1e6, int(used) / 1e6
        finally:
            proc.kill()
            proc.wait()

times = {name: [] for name, _ in programs}
cpu = {name: [] for name, _ in programs}
for _ in range(runs):
    for name, path in programs:
        wall, used = first_paint_ms(path)
        times[name].append(wall)
        cpu[name].append(used)
base = statistics.median(times[programs[0][0]])
cpu_base = statistics.median(cpu[programs[0][0]])
print(f"load average (1 min) after the runs: {os.getloadavg()[0]:.1f}")
for name, _ in programs:
    m, c = statistics.median(times[name]), statistics.median(cpu[name])
    print(f"first paint {name}: median {m:.1f} ms over {runs} runs; ratio to {programs[0][0]} {m / base:.2f}; "
          f"processor time by then {c:.1f} ms, ratio {c / cpu_base:.2f}")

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
