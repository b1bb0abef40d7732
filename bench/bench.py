#!/usr/bin/env python3
"""Times Quillon on archives against two floors and against javap -v.

The floors: inflating the archive only (unzip -p to /dev/null), and writing
the same unit files only (extracting a tar of one run's units into an empty
folder on the same file system).

Called by bench/run.sh after it has built the binaries and made the archives:
    bench.py --quillon BIN --do-nothing BIN --jar ARCHIVE [--jar ARCHIVE]... --work DIR --javap JAVAP
The peer, class-file mode and the side-by-side runs (one single-threaded
conversion alone and two at once, and the same for unzip -p: what two cores
give this work on this machine) use the first archive only.

Settings from the environment:
    BENCH_ROUNDS       rounds of quillon and of the floor (default 5)
    BENCH_PEER_ROUNDS  rounds of the peer, at most BENCH_ROUNDS (default 1)
    BENCH_PEER_BATCH   class files per javap invocation (default 500)
    BENCH_PEER_JOBS    javap invocations run at the same time (default 2)
    BENCH_ONE_RUNS     runs of class-file mode on one class (default 50)
    BENCH_APART_RUNS   runs of it and of the do-nothing program with a pause
                       before each, as a user runs it (default 15)
    BENCH_ONE_CLASS    the entry used for class-file mode (default java/lang/String.class)
    BENCH_IN_FLIGHT    class entries quillon holds at once (default 8), for the memory target
"""

import argparse
import collections
import hashlib
import os
import re
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

GNU_TIME = "/usr/bin/time"
MIB = 1024 * 1024
# "A few milliseconds" from start-up to exit, taken as this bound.
ONE_CLASS_TARGET_MS = 5.0
# ... and at most this much beyond a program that does nothing, built the same way.
ONE_CLASS_OVER_NOTHING_MS = 2.0
# Whole conversion against the inflate floor.
FLOOR_TARGET = 1.2
# Peak memory: this much plus the largest class entries in flight.
RSS_BASE_MIB = 64
# The workers of a default conversion: one per processor it may run on.
SAVE_WORKERS = len(os.sched_getaffinity(0))


def env_int(name, default):
    value = os.environ.get(name, "")
    return int(value) if value.strip() else default


class Run:
    """One measured process: wall seconds, CPU seconds (of which `kernel` in
    the kernel), peak RSS in KiB, minor page faults."""

    def __init__(self, wall, cpu, rss_kib, status, kernel=0.0, faults=0):
        self.wall = wall
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.status = status
        self.kernel = kernel
        self.faults = faults


def timed(cmd, cwd=None, stderr=subprocess.DEVNULL):
    """Runs cmd with standard output to /dev/null.

    Peak RSS comes from GNU time, not from this process's own wait4: on Linux
    a child's ru_maxrss also holds the high-water mark of the process it was
    forked from, and this Python process is larger than what is measured.
    Wall time is taken here with a finer clock than GNU time's %e.
    """
    with tempfile.NamedTemporaryFile("r", prefix="bench-time-", suffix=".txt") as out:
        start = time.perf_counter()
        proc = subprocess.run([GNU_TIME, "-f", "%U %S %M %R", "-o", out.name] + cmd, cwd=cwd,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        wall = time.perf_counter() - start
        # GNU time writes "Command exited with non-zero status N" first then.
        fields = out.read().split("\n")[-2].split()
    user, system, rss, faults = float(fields[0]), float(fields[1]), int(fields[2]), int(fields[3])
    return Run(wall, user + system, rss, proc.returncode, system, faults)


def spawn_wall(cmd, cwd):
    """Wall seconds of one run of cmd, measured from here without a wrapper."""
    start = time.perf_counter()
    status = subprocess.call(cmd, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"bench: {' '.join(cmd)} ended with status {status}")
    return wall


class Archive:
    def __init__(self, path):
        self.path = path
        with zipfile.ZipFile(path) as jar:
            every = jar.infolist()
            infos = [i for i in every if i.filename.endswith(".class") and not i.is_dir()]
            self.entries = len(every)
            # Resources and folder entries: inflated by the floor, passed over by quillon.
            self.other_bytes = sum(i.file_size for i in every) - sum(i.file_size for i in infos)
        self.classes = [i.filename for i in infos]
        self.class_bytes = sum(i.file_size for i in infos)
        by_size = sorted(infos, key=lambda i: i.file_size, reverse=True)
        self.largest_name = by_size[0].filename
        self.largest_bytes = by_size[0].file_size
        self.sizes_desc = [i.file_size for i in by_size]
        self.size = os.path.getsize(path)


def extract_classes(archive, work):
    """The peer reads class files, so the archive's classes are extracted once
    (not timed) and kept beside it until the archive changes."""
    target = os.path.join(work, "classes")
    stamp = os.path.join(work, "classes.stamp")
    os.makedirs(work, exist_ok=True)
    st = os.stat(archive.path)
    key = f"{archive.path} {st.st_size} {st.st_mtime_ns}\n"
    if os.path.isdir(target) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == key:
                return target
    shutil.rmtree(target, ignore_errors=True)
    with zipfile.ZipFile(archive.path) as jar:
        for name in archive.classes:
            jar.extract(name, target)
    with open(stamp, "w") as f:
        f.write(key)
    return target


def run_quillon(quillon, archive, work, status_seen, keep_as_tar=None, options=(), unit_bytes=None, into=None):
    """One timed conversion into a fresh folder, or into the folder `into`
    (kept, with the units of the run before, as a user who converts again
    has them). With keep_as_tar, the units are packed into that tar file
    afterwards (not timed), for the tar floor. unit_bytes, a list, gets the
    size of all units written."""
    scratch = into or tempfile.mkdtemp(prefix="units-", dir=work)
    if into:
        # The earlier units on disk, as they are when a user converts again
        # (not timed): replacing files still being written costs less.
        os.sync()
    errors_path = os.path.join(work, "quillon-stderr.txt")
    try:
        with open(errors_path, "w") as errors:
            result = timed([quillon, *options, archive.path, scratch], stderr=errors)
        names = sorted(os.listdir(scratch))
        units = len(names)
        if unit_bytes is not None:
            unit_bytes.append(sum(os.path.getsize(os.path.join(scratch, n)) for n in names))
        if keep_as_tar:
            pack_tar(scratch, names, keep_as_tar)
    finally:
        if not into:
            shutil.rmtree(scratch, ignore_errors=True)
    # 2 means entries were skipped (one line each on standard error): still timed,
    # but reported. Anything else is a failure of the run.
    if result.status not in (0, 2):
        sys.exit(f"bench: quillon ended with status {result.status}; see {errors_path}")
    with open(errors_path) as f:
        skipped = sum(1 for _ in f)
    if status_seen is not None:
        status_seen.append((result.status, skipped, units))
    return result


# One unit for the whole archive, listing included as in the per-class runs.
UNIT_OPTIONS = ("--unit", "Lib.Bench")


STAMP = re.compile(rb"^(// Generated by Quillon v\S+ )\d{8} - \d{6}\r$", re.M)
GUID = re.compile(rb"\['\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}'\]")


def output_digest(cmd, work):
    """Runs cmd (writing units into a fresh folder given as its last argument)
    and returns a digest of everything it produced: exit status, standard
    output, standard error, and every unit with its time stamp and GUIDs
    blanked out."""
    scratch = tempfile.mkdtemp(prefix="same-", dir=work)
    try:
        proc = subprocess.run(cmd + [scratch], stdin=subprocess.DEVNULL, capture_output=True)
        h = hashlib.sha256()
        h.update(str(proc.returncode).encode() + b"\0" + proc.stdout + b"\0" + proc.stderr + b"\0")
        for name in sorted(os.listdir(scratch)):
            with open(os.path.join(scratch, name), "rb") as f:
                h.update(name.encode() + b"\0" + GUID.sub(b"{}", STAMP.sub(rb"\1", f.read())) + b"\0")
        return h.hexdigest(), proc.returncode
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def same_as_one_thread(quillon, archive, work):
    """True when the default run and a run on one thread give the same output;
    None when the binary has no --jobs option."""
    probe = subprocess.run([quillon, "--jobs", "1", "--version"], capture_output=True)
    if probe.returncode != 0:
        return None
    one, status = output_digest([quillon, "--jobs", "1", archive.path], work)
    default, _ = output_digest([quillon, archive.path], work)
    return one == default


def run_floor(archive):
    result = timed(["unzip", "-p", archive.path])
    if result.status != 0:
        sys.exit(f"bench: unzip -p ended with status {result.status}")
    return result


def pack_tar(folder, names, tar_path):
    """The files of `folder` in a plain (uncompressed) tar, made once per
    archive and run from a conversion's own output."""
    partial = tar_path + ".part"
    with tempfile.NamedTemporaryFile("w", prefix="bench-names-", suffix=".txt") as listed:
        listed.write("".join(name + "\n" for name in names))
        listed.flush()
        subprocess.run(["tar", "-cf", partial, "-C", folder, "--files-from", listed.name], check=True)
    os.replace(partial, tar_path)


def run_save_floor(save_floor, source, work, workers=0):
    """The floor of saving units as quillon saves them (bench/save_floor.cpp):
    the files of `source` saved into a fresh folder, each written without a
    name and linked under its name (or as a temporary file renamed over it),
    on one thread, or with `workers` threads writing the files and the
    calling thread linking them in order, as a conversion on that many
    workers does. Returns (files, wall seconds,
    kernel seconds) of the saving alone, as the program measures them."""
    scratch = tempfile.mkdtemp(prefix="save-", dir=work)
    try:
        out = subprocess.run([save_floor, source, scratch] + ([str(workers)] if workers else []),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True, text=True).stdout
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    files, wall, kernel = out.split()
    return int(files), float(wall), float(kernel)


def run_tar_floor(tar_path, work):
    """The file floor: the same unit files extracted from a tar into a fresh
    folder on the same file system; removing it is not timed."""
    scratch = tempfile.mkdtemp(prefix="tar-", dir=work)
    try:
        result = timed(["tar", "-xf", tar_path, "-C", scratch])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if result.status != 0:
        sys.exit(f"bench: tar -x ended with status {result.status}")
    return result


def count_syscalls(cmd, cwd=None):
    """System calls of one run of cmd (every thread), by name, from strace's
    summary; None when strace is not there. Standard output goes to /dev/null."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile("r", prefix="bench-strace-", suffix=".txt") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name, "--"] + cmd, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = collections.Counter()
        for line in out.read().splitlines():
            fields = line.split()
            # "% time  seconds  usecs/call  calls  [errors]  syscall"
            if len(fields) in (5, 6) and fields[3].isdigit() and fields[-1] != "total":
                counts[fields[-1]] += int(fields[3])
        return counts


def syscalls_text(counts, per, top=6):
    """'6.02 (openat 1.00, write 1.00, ...)': calls per unit, the most frequent first."""
    if counts is None:
        return "not counted (strace not found)"
    total = sum(counts.values())
    most = ", ".join(f"{name} {n / per:.2f}" for name, n in counts.most_common(top))
    return f"{total / per:.2f} ({most})"


def syscalls_of_conversion(quillon, archive, work):
    scratch = tempfile.mkdtemp(prefix="strace-", dir=work)
    try:
        counts = count_syscalls([quillon, archive.path, scratch])
        units = len(os.listdir(scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return counts, units


def syscalls_of_tar(tar_path, work):
    scratch = tempfile.mkdtemp(prefix="strace-", dir=work)
    try:
        return count_syscalls(["tar", "-xf", tar_path, "-C", scratch])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def timed_together(cmds):
    """Starts every command at once (standard output to /dev/null) and waits
    for all; the CPU seconds of each, as GNU time gives them."""
    outs, procs = [], []
    try:
        for cmd in cmds:
            out = tempfile.NamedTemporaryFile("r", prefix="bench-time-", suffix=".txt")
            outs.append(out)
            procs.append(subprocess.Popen([GNU_TIME, "-f", "%U %S", "-o", out.name] + cmd, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        cpus = []
        for proc, out in zip(procs, outs):
            if proc.wait() != 0:
                sys.exit(f"bench: {' '.join(proc.args[4:])} ended with status {proc.returncode}")
            user, system = out.read().split("\n")[-2].split()[:2]
            cpus.append(float(user) + float(system))
        return cpus
    finally:
        for out in outs:
            out.close()


def side_by_side(quillon, archive, work, rounds):
    """What two cores give this work: one single-threaded conversion alone,
    and two at once (each into its own folder), and the same for the unzip
    floor. Returns (quillon CPU alone, side by side; unzip CPU alone, side
    by side), medians, in seconds per copy."""
    q_alone, q_two, f_alone, f_two = [], [], [], []
    for _ in range(rounds):
        folders = [tempfile.mkdtemp(prefix="units-", dir=work) for _ in range(3)]
        try:
            one = [quillon, "--jobs", "1", archive.path]
            q_alone += timed_together([one + [folders[0]]])
            q_two += timed_together([one + [folders[1]], one + [folders[2]]])
        finally:
            for folder in folders:
                shutil.rmtree(folder, ignore_errors=True)
        f_alone += timed_together([["unzip", "-p", archive.path]])
        f_two += timed_together([["unzip", "-p", archive.path]] * 2)
    med = statistics.median
    return med(q_alone), med(q_two), med(f_alone), med(f_two)


def run_peer(javap, classes_dir, batches, jobs):
    """javap -v over every class file, `jobs` invocations at a time. Wall time
    is from the first start to the last exit; CPU time is the sum over the
    invocations; RSS is the largest peak of one invocation (with `jobs`
    running at once the machine holds up to `jobs` times that)."""
    pending = list(batches)
    lock = threading.Lock()
    results = []

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                batch = pending.pop(0)
            r = timed([javap, "-v"] + batch, cwd=classes_dir)
            with lock:
                results.append(r)

    start = time.perf_counter()
    threads = [threading.Thread(target=worker) for _ in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    failed = [r.status for r in results if r.status != 0]
    if failed:
        sys.exit(f"bench: javap ended with status {failed[0]}")
    return Run(wall, sum(r.cpu for r in results), max(r.rss_kib for r in results), 0)


class OneClass:
    """Class-file mode on one class against a do-nothing program built the
    same way, and /bin/true (the cost of the measurement itself)."""

    def __init__(self, times, nothing_times, true_times, run, nothing_run, size, calls, nothing_calls,
                 apart, nothing_apart):
        self.apart = apart
        self.nothing_apart = nothing_apart
        self.median = statistics.median(times)
        self.min = min(times)
        self.nothing_median = statistics.median(nothing_times)
        self.nothing_min = min(nothing_times)
        self.true_median = statistics.median(true_times)
        self.rss = run.rss_kib
        self.faults = run.faults
        self.nothing_faults = nothing_run.faults
        self.size = size
        self.calls = calls
        self.nothing_calls = nothing_calls


def spread(times):
    """Median and 90th percentile of the times."""
    ordered = sorted(times)
    return statistics.median(ordered), ordered[min(len(ordered) - 1, int(len(ordered) * 0.9))]


# The pause before each run of the one-class runs taken apart.
APART_PAUSE_S = 0.5


def one_class_mode(quillon, do_nothing, classes_dir, name, runs, apart_runs, work):
    """Each run in the same scratch folder (the unit is overwritten); the three
    programs take turns, so that a change in the machine's speed touches all
    of them alike.

    Back to back, a run takes the memory the run before it has just given
    back. Then again with a pause before each run, as a user runs the program:
    a virtual machine whose host takes back what the guest frees hands out
    memory the host has to find again, a page at a time."""
    path = os.path.join(classes_dir, name)
    scratch = tempfile.mkdtemp(prefix="one-", dir=work)
    try:
        cmd = [quillon, path]
        nothing = [do_nothing]
        for c in (cmd, nothing, ["/bin/true"]):
            spawn_wall(c, scratch)  # warm-up
        times, nothing_times, true_times = [], [], []
        for _ in range(runs):
            times.append(spawn_wall(cmd, scratch) * 1000)
            nothing_times.append(spawn_wall(nothing, scratch) * 1000)
            true_times.append(spawn_wall(["/bin/true"], scratch) * 1000)
        apart, nothing_apart = [], []
        for _ in range(apart_runs):
            time.sleep(APART_PAUSE_S)
            apart.append(spawn_wall(cmd, scratch) * 1000)
            time.sleep(APART_PAUSE_S)
            nothing_apart.append(spawn_wall(nothing, scratch) * 1000)
        run = timed(cmd, cwd=scratch)
        nothing_run = timed(nothing, cwd=scratch)
        calls = count_syscalls(cmd, cwd=scratch)
        nothing_calls = count_syscalls(nothing, cwd=scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return OneClass(times, nothing_times, true_times, run, nothing_run, os.path.getsize(path), calls, nothing_calls,
                    apart, nothing_apart)


def page_touch_us(page_touch):
    """Microseconds one first touch of a page of fresh memory takes on this
    machine (bench/page_touch.cpp), or None without the probe."""
    if not page_touch:
        return None
    out = subprocess.run([page_touch], capture_output=True, text=True)
    try:
        return float(out.stdout.strip()) if out.returncode == 0 else None
    except ValueError:
        return None


def first_line(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True)
        text = (out.stdout or out.stderr).strip().splitlines()
        return text[0] if text else "?"
    except OSError:
        return "?"


def machine():
    model = "?"
    logical = 0
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name") and model == "?":
                    model = line.split(":", 1)[1].strip()
                if line.startswith("processor"):
                    logical += 1
    except OSError:
        pass
    mem = "?"
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            mem = f"{kib / MIB:.1f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    return model, logical or os.cpu_count(), os.cpu_count(), platform.release(), mem


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def measure_archive(args, archive, work, rounds, peer_rounds, batches_for, jobs):
    """Alternates quillon, the two floors and (when asked) the peer on one
    archive; returns the rows of its table, what the runs reported, and the
    system calls of quillon and of the tar floor."""
    quillon = os.path.abspath(args.quillon)
    classes_dir = batches = None
    if peer_rounds:
        classes_dir = extract_classes(archive, work)
        batches = batches_for(archive)
    # One untimed run of each, so that every timed round finds the archive,
    # the binaries and the JDK in the page cache. The first conversion's
    # units become the tar of the file floor.
    status_seen = []
    tar_path = os.path.join(work, "units.tar")
    run_quillon(quillon, archive, work, status_seen, keep_as_tar=tar_path)
    run_floor(archive)
    run_tar_floor(tar_path, work)
    save_source = os.path.join(work, "save-source")
    if args.save_floor:
        shutil.rmtree(save_source, ignore_errors=True)
        os.makedirs(save_source)
        subprocess.run(["tar", "-xf", tar_path, "-C", save_source], check=True)
        run_save_floor(args.save_floor, save_source, work)
        run_save_floor(args.save_floor, save_source, work, SAVE_WORKERS)
    if peer_rounds:
        timed([args.javap, "-v"] + batches[0][:20], cwd=classes_dir)

    unit_bytes = []
    run_quillon(quillon, archive, work, None, options=UNIT_OPTIONS, unit_bytes=unit_bytes)
    # Converting again into the folder of an earlier run replaces every unit.
    again_dir = os.path.join(work, "again-units")
    shutil.rmtree(again_dir, ignore_errors=True)
    os.makedirs(again_dir)
    run_quillon(quillon, archive, work, None, into=again_dir)

    q_runs, f_runs, t_runs, u_runs, p_runs, s_runs, s2_runs, a_runs = [], [], [], [], [], [], [], []
    kinds = ["q", "f", "t", "u", "a", "p"] + (["s"] if args.save_floor else [])
    for r in range(rounds):
        # Rotate the order so that none of them always runs first.
        order = kinds[r % len(kinds):] + kinds[:r % len(kinds)]
        for what in order:
            if what == "q":
                q_runs.append(run_quillon(quillon, archive, work, status_seen))
                last = q_runs[-1]
            elif what == "f":
                f_runs.append(run_floor(archive))
                last = f_runs[-1]
            elif what == "t":
                t_runs.append(run_tar_floor(tar_path, work))
                last = t_runs[-1]
            elif what == "u":
                u_runs.append(run_quillon(quillon, archive, work, None, options=UNIT_OPTIONS))
                last = u_runs[-1]
            elif what == "a":
                a_runs.append(run_quillon(quillon, archive, work, None, into=again_dir))
                last = a_runs[-1]
            elif what == "s":
                s_runs.append(run_save_floor(args.save_floor, save_source, work))
                s2_runs.append(run_save_floor(args.save_floor, save_source, work, SAVE_WORKERS))
                print(f"bench: {os.path.basename(archive.path)} round {r + 1}/{rounds} s: "
                      f"{s_runs[-1][1]:.3f} s, {s_runs[-1][2]:.3f} s in the kernel; on {SAVE_WORKERS} workers "
                      f"{s2_runs[-1][1]:.3f} s, {s2_runs[-1][2]:.3f} s in the kernel", file=sys.stderr)
                continue
            elif what == "p" and r < peer_rounds:
                p_runs.append(run_peer(args.javap, classes_dir, batches, jobs))
                last = p_runs[-1]
            else:
                continue
            print(f"bench: {os.path.basename(archive.path)} round {r + 1}/{rounds} {what}: "
                  f"{last.wall:.3f} s, {last.rss_kib / 1024:.1f} MiB", file=sys.stderr)

    def med(runs, attr):
        return statistics.median(getattr(x, attr) for x in runs)

    n = len(archive.classes)
    mb = archive.class_bytes / 1e6
    rows = []
    for label, runs in (("quillon", q_runs), ("floor: unzip -p", f_runs), ("floor: tar -x of the units", t_runs),
                        (f"peer: javap -v ({jobs}x{len(batches[0]) if batches else 0})", p_runs),
                        ("quillon --unit (one unit)", u_runs), ("quillon over earlier units", a_runs)):
        if not runs:
            rows.append((label, None))
            continue
        wall = med(runs, "wall")
        rows.append((label, (len(runs), wall, med(runs, "cpu"), n / wall, mb / wall,
                             max(x.rss_kib for x in runs) / 1024,
                             min(x.wall for x in runs), max(x.wall for x in runs), med(runs, "kernel"))))
    # Counted in runs of their own: tracing slows a program down many times.
    calls, units = syscalls_of_conversion(quillon, archive, work)
    tar_calls = syscalls_of_tar(tar_path, work)
    os.remove(tar_path)
    shutil.rmtree(save_source, ignore_errors=True)
    shutil.rmtree(again_dir, ignore_errors=True)
    save = None
    if s_runs:
        save = [(runs[0][0], statistics.median(x[1] for x in runs), statistics.median(x[2] for x in runs))
                for runs in (s_runs, s2_runs)]
    return rows, status_seen, classes_dir, (calls, tar_calls, units, save), unit_bytes[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillon", required=True)
    parser.add_argument("--do-nothing", required=True)
    parser.add_argument("--save-floor", default=None)
    parser.add_argument("--page-touch", default=None)
    parser.add_argument("--jar", required=True, action="append")
    parser.add_argument("--work", required=True)
    parser.add_argument("--javap", required=True)
    parser.add_argument("--flags", default="")
    args = parser.parse_args()

    rounds = max(1, env_int("BENCH_ROUNDS", 5))
    peer_rounds = min(rounds, max(0, env_int("BENCH_PEER_ROUNDS", 1)))
    batch_size = max(1, env_int("BENCH_PEER_BATCH", 500))
    jobs = max(1, env_int("BENCH_PEER_JOBS", 2))
    one_runs = max(1, env_int("BENCH_ONE_RUNS", 50))
    apart_runs = max(1, env_int("BENCH_APART_RUNS", 15))
    one_name = os.environ.get("BENCH_ONE_CLASS", "java/lang/String.class")
    in_flight = max(1, env_int("BENCH_IN_FLIGHT", 8))

    if not os.path.exists(GNU_TIME):
        sys.exit(f"bench: {GNU_TIME} (Debian package 'time') is needed to measure peak memory")

    work_root = os.path.abspath(args.work)
    os.makedirs(work_root, exist_ok=True)
    quillon = os.path.abspath(args.quillon)
    archives = [Archive(os.path.abspath(j)) for j in args.jar]

    def batches_for(archive):
        ordered = sorted(archive.classes)
        return [ordered[i:i + batch_size] for i in range(0, len(ordered), batch_size)]

    load_before = loadavg()
    print(f"bench: {', '.join(f'{len(a.classes)} classes' for a in archives)}, {rounds} rounds "
          f"(peer {peer_rounds}, first archive), load average {load_before}", file=sys.stderr)

    results = []
    for k, archive in enumerate(archives):
        work = os.path.join(work_root, os.path.splitext(os.path.basename(archive.path))[0]) \
            if k else work_root
        os.makedirs(work, exist_ok=True)
        same = same_as_one_thread(quillon, archive, work)
        rows, status_seen, classes_dir, calls, unit_bytes = measure_archive(
            args, archive, work, rounds, peer_rounds if k == 0 else 0, batches_for, jobs)
        results.append((archive, rows, status_seen, classes_dir, same, calls, unit_bytes))

    first, first_classes = archives[0], results[0][3] or extract_classes(archives[0], work_root)
    if one_name not in first.classes:
        one_name = first.largest_name
    one = one_class_mode(quillon, os.path.abspath(args.do_nothing), first_classes, one_name, one_runs, apart_runs,
                         work_root)
    touch_us = page_touch_us(os.path.abspath(args.page_touch) if args.page_touch else None)
    together = side_by_side(quillon, first, work_root, rounds)
    load_after = loadavg()

    model, logical, usable, kernel, mem = machine()
    out = []
    out.append("Quillon benchmark")
    out.append(f"machine   : {model}, {logical} logical CPUs ({usable} usable), {mem} RAM, "
               f"Linux {kernel}")
    out.append(f"load avg  : {load_before} before, {load_after} after (1/5/15 min)")
    out.append(f"binary    : {quillon} (CMAKE_CXX_FLAGS_RELEASE={args.flags or '?'}; "
               f"{first_line(['g++', '--version'])})")
    out.append(f"peer      : {args.javap} ({first_line([args.javap, '-version'])}), "
               f"invocations of at most {batch_size} class files, {jobs} at a time, first archive only")

    def check(ok):
        return "PASS" if ok else "FAIL"

    targets = []
    for archive, rows, status_seen, _, same, (calls, tar_calls, calls_units, save), unit_bytes in results:
        n = len(archive.classes)
        mb = archive.class_bytes / 1e6
        largest_mib = archive.largest_bytes / MIB
        out.append("")
        out.append(f"archive   : {archive.path}")
        out.append(f"            {archive.size / 1e6:.2f} MB on disk, {archive.entries} entries, "
                   f"{n} classes, {mb:.2f} MB of class data (uncompressed)")
        if archive.entries > n:
            out.append(f"            {archive.entries - n} other entries, {archive.other_bytes / 1e6:.2f} MB "
                       f"(inflated by the floor, not converted by quillon)")
        out.append(f"            largest class entry {archive.largest_name}: {archive.largest_bytes} bytes "
                   f"({largest_mib:.3f} MiB)")
        skipped = max(s[1] for s in status_seen)
        units = min(s[2] for s in status_seen)
        out.append(f"quillon   : {units} units written per run, {skipped} entries skipped")
        out.append("")
        header = (f"{'':28} {'runs':>4} {'wall s':>8} {'min s':>8} {'max s':>8} {'CPU s':>8} "
                  f"{'classes/s':>10} {'MB/s':>8} {'peak RSS MiB':>13}")
        out.append(header)
        out.append("-" * len(header))
        for label, v in rows:
            if v is None:
                continue
            count, wall, cpu, cps, mbps, rss, wmin, wmax, _ = v
            out.append(f"{label:28} {count:>4} {wall:>8.3f} {wmin:>8.3f} {wmax:>8.3f} {cpu:>8.3f} "
                       f"{cps:>10.0f} {mbps:>8.2f} {rss:>13.1f}")
        q_wall, f_wall, t_wall = rows[0][1][1], rows[1][1][1], rows[2][1][1]
        q_cpu, f_cpu, t_cpu = rows[0][1][2], rows[1][1][2], rows[2][1][2]
        out.append("")
        out.append(f"quillon / unzip floor (wall) : {q_wall / f_wall:.2f}")
        out.append(f"quillon / unzip floor (CPU)  : {q_cpu / max(f_cpu, 1e-9):.2f}")
        out.append(f"quillon / tar floor (wall)   : {q_wall / t_wall:.2f}")
        out.append(f"quillon / tar floor (CPU)    : {q_cpu / max(t_cpu, 1e-9):.2f}")
        if rows[5][1]:
            out.append(f"over earlier units / fresh   : {rows[5][1][1] / q_wall:.2f} (wall)")
        if rows[3][1]:
            out.append(f"peer / quillon (wall)        : {rows[3][1][1] / q_wall:.2f}")
            out.append(f"peer / quillon (CPU)         : {rows[3][1][2] / max(q_cpu, 1e-9):.2f}")
        per = max(calls_units, 1)
        out.append("")
        out.append(f"system calls per unit ({calls_units} units; strace -f -c of one run, start-up included)")
        out.append(f"  quillon                    : {syscalls_text(calls, per)}")
        out.append(f"  floor: tar -x of the units : {syscalls_text(tar_calls, per)}")
        # The kernel's time per file, against tar's and against the save
        # floor's: what no change to quillon's own code can take away.
        q_kernel, t_kernel = rows[0][1][8], rows[2][1][8]
        out.append(f"kernel CPU per unit (system time of the runs above, medians; quillon's also reads the "
                   f"archive and writes the listing)")
        out.append(f"  quillon                    : {q_kernel / per * 1e6:.1f} us ({q_kernel:.3f} s of "
                   f"{rows[0][1][2]:.3f} s CPU)")
        out.append(f"  floor: tar -x of the units : {t_kernel / per * 1e6:.1f} us ({t_kernel:.3f} s of "
                   f"{rows[2][1][2]:.3f} s CPU)")
        if save:
            files, s_wall, s_kernel = save[0]
            out.append(f"  floor: saved as quillon    : {s_kernel / max(files, 1) * 1e6:.1f} us ({s_kernel:.3f} s; "
                       f"unnamed file and link per unit, one thread, the saving alone: {s_wall:.3f} s wall)")
            files, s_wall, s_kernel = save[1]
            out.append(f"    the same on {SAVE_WORKERS} workers   : {s_kernel / max(files, 1) * 1e6:.1f} us "
                       f"({s_kernel:.3f} s; {SAVE_WORKERS} threads write the files, one links them in order, "
                       f"as a conversion does: {s_wall:.3f} s wall)")
        name = os.path.basename(archive.path)
        rss_limit = RSS_BASE_MIB + sum(archive.sizes_desc[:in_flight]) / MIB
        targets.append(f"  {name}: wall <= {FLOOR_TARGET} x floor : {q_wall:.3f} s vs "
                       f"{FLOOR_TARGET * f_wall:.3f} s ({q_wall / f_wall:.2f} x) -> "
                       f"{check(q_wall <= FLOOR_TARGET * f_wall)}")
        targets.append(f"  {name}: peak RSS <= {RSS_BASE_MIB} MiB + {in_flight} largest entries : "
                       f"{rows[0][1][5]:.1f} MiB vs {rss_limit:.1f} MiB -> {check(rows[0][1][5] <= rss_limit)}")
        targets.append(f"  {name}: output identical to one thread : "
                       + ("not checked (no --jobs option)" if same is None else check(same)))
        u_wall, u_rss = rows[4][1][1], rows[4][1][5]
        unit_limit = RSS_BASE_MIB + 2 * unit_bytes / MIB
        targets.append(f"  {name}: --unit no slower than per-class units : {u_wall:.3f} s vs {q_wall:.3f} s -> "
                       f"{check(u_wall <= q_wall)}")
        targets.append(f"  {name}: --unit peak RSS <= {RSS_BASE_MIB} MiB + 2 x unit ({unit_bytes / 1e6:.1f} MB) : "
                       f"{u_rss:.1f} MiB vs {unit_limit:.1f} MiB -> {check(u_rss <= unit_limit)}")

    def total_calls(counts):
        return "?" if counts is None else str(sum(counts.values()))

    out.append("")
    out.append(f"class-file mode, one class : {one.median:.2f} ms median, {one.min:.2f} ms min "
               f"of {one_runs} runs ({one_name}, {one.size} bytes; peak RSS {one.rss / 1024:.1f} MiB; "
               f"{total_calls(one.calls)} system calls)")
    out.append(f"do-nothing, built the same : {one.nothing_median:.2f} ms median, {one.nothing_min:.2f} ms min "
               f"({total_calls(one.nothing_calls)} system calls); one class takes "
               f"{one.median - one.nothing_median:+.2f} ms beyond it")
    out.append(f"                             spawning /bin/true the same way: {one.true_median:.2f} ms median")
    apart_median, apart_p90 = spread(one.apart)
    nothing_apart_median, nothing_apart_p90 = spread(one.nothing_apart)
    out.append(f"the same, {APART_PAUSE_S:g} s apart   : {apart_median:.2f} ms median, {apart_p90:.2f} ms at the 90th "
               f"percentile of {len(one.apart)} runs; do-nothing {nothing_apart_median:.2f} ms and "
               f"{nothing_apart_p90:.2f} ms ({apart_median - nothing_apart_median:+.2f} ms beyond it)")
    more_faults = one.faults - one.nothing_faults
    fault_line = (f"page faults (one run each)  : {one.faults}, the do-nothing program {one.nothing_faults} "
                  f"({more_faults:+d})")
    if touch_us is not None:
        fault_line += (f"; a first touch of a page takes {touch_us:.2f} us here (quillon_page_touch), "
                       f"so the faults beyond it come to about {more_faults * touch_us / 1000:.2f} ms")
    out.append(fault_line)
    q_alone, q_two, f_alone, f_two = together
    first_wall = results[0][1][0][1][1]
    out.append("")
    out.append(f"two cores at once ({os.path.basename(first.path)}; CPU s per copy, one copy alone and two side by side, "
               f"medians of {rounds})")
    out.append(f"  quillon --jobs 1           : {q_alone:.3f} alone, {q_two:.3f} side by side ({q_two / q_alone:.2f} x)")
    out.append(f"  floor: unzip -p            : {f_alone:.3f} alone, {f_two:.3f} side by side ({f_two / f_alone:.2f} x)")
    out.append(f"  quillon's work spread over both cores at the side-by-side pace would take "
               f"{q_two / 2:.3f} s; it takes {first_wall:.3f} s ({first_wall / (q_two / 2):.2f} x)")
    out.append("")
    out.append("targets")
    out.extend(targets)
    out.append(f"  one class, start-up to exit <= {ONE_CLASS_TARGET_MS:.0f} ms : {one.median:.2f} ms "
               f"-> {check(one.median <= ONE_CLASS_TARGET_MS)}")
    out.append(f"  one class <= do-nothing + {ONE_CLASS_OVER_NOTHING_MS:.0f} ms : {one.median:.2f} ms vs "
               f"{one.nothing_median + ONE_CLASS_OVER_NOTHING_MS:.2f} ms -> "
               f"{check(one.median <= one.nothing_median + ONE_CLASS_OVER_NOTHING_MS)}")
    text = "\n".join(out)
    print(text)
    with open(os.path.join(work_root, "last-result.txt"), "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
