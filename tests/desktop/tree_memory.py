#!/usr/bin/env python3
"""Memory of a process and all its descendants, sampled every 20 ms for a while.
    tree_memory.py PID SECONDS [UNTIL_PROCESSES]
With UNTIL_PROCESSES, sampling goes on past SECONDS (up to a minute more) until that many
processes have been seen, and ten seconds after: a busy machine starts them late.
Prints, in megabytes, the peak of the summed resident sizes and of the summed proportional
set sizes, and the largest number of processes seen: "peak RSS pss PSS processes N".
Resident sizes count shared pages once per process, so their sum overstates what the tree
holds; proportional sizes divide each shared page among the processes that map it."""
import os
import sys
import time


def children_of():
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    return parents


def tree(root):
    parents = children_of()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(parents.get(pid, []))
    return found


def resident_mb(pid):
    try:
        with open(f"/proc/{pid}/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20
    except OSError:
        return 0.0


def proportional_mb(pid):
    """Resident size with each shared page divided among the processes that map it."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


root, seconds = int(sys.argv[1]), float(sys.argv[2])
until_processes = int(sys.argv[3]) if len(sys.argv) > 3 else 0
peak = 0.0
peak_pss = 0.0
most = 0
end = time.monotonic() + seconds
give_up = end + 60
while time.monotonic() < end and os.path.exists(f"/proc/{root}"):
    pids = tree(root)
    if most < until_processes <= len(pids):
        end = max(end, time.monotonic() + 10)
    elif most < until_processes and end - time.monotonic() < 0.05:
        end = min(give_up, end + 1)
    most = max(most, len(pids))
    peak = max(peak, sum(resident_mb(p) for p in pids))
    peak_pss = max(peak_pss, sum(proportional_mb(p) for p in pids))
    time.sleep(0.02)
print(f"peak {peak:.0f} pss {peak_pss:.0f} processes {most}", flush=True)
