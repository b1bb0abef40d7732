#!/usr/bin/env python3
"""Times Quillon on archives against the inflate-only floor and against javap -v.

Called by bench/run.sh after it has built the binary and made the archives:
    bench.py --quillon BIN --jar ARCHIVE [--jar ARCHIVE]... --work DIR --javap JAVAP
The peer and class-file mode run on the first archive only.

Settings from the environment:
    BENCH_ROUNDS       rounds of quillon and of the floor (default 5)
    BENCH_PEER_ROUNDS  rounds of the peer, at most BENCH_ROUNDS (default 1)
    BENCH_PEER_BATCH   class files per javap invocation (default 500)
    BENCH_PEER_JOBS    javap invocations run at the same time (default 2)
    BENCH_ONE_RUNS     runs of class-file mode on one class (default 50)
    BENCH_ONE_CLASS    the entry used for class-file mode (default java/lang/String.class)
    BENCH_IN_FLIGHT    class entries quillon holds at once (default 8), for the memory target
"""

import argparse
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
# Whole conversion against the inflate floor.
FLOOR_TARGET = 1.2
# Peak memory: this much plus the largest class entries in flight.
RSS_BASE_MIB = 64


def env_int(name, default):
    value = os.environ.get(name, "")
    return int(value) if value.strip() else default


class Run:
    """One measured process: wall seconds, CPU seconds, peak RSS in KiB."""

    def __init__(self, wall, cpu, rss_kib, status):
        self.wall = wall
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.status = status


def timed(cmd, cwd=None, stderr=subprocess.DEVNULL):
    """Runs cmd with standard output to /dev/null.

    Peak RSS comes from GNU time, not from this process's own wait4: on Linux
    a child's ru_maxrss also holds the high-water mark of the process it was
    forked from, and this Python process is larger than what is measured.
    Wall time is taken here with a finer clock than GNU time's %e.
    """
    with tempfile.NamedTemporaryFile("r", prefix="bench-time-", suffix=".txt") as out:
        start = time.perf_counter()
        proc = subprocess.run([GNU_TIME, "-f", "%U %S %M", "-o", out.name] + cmd, cwd=cwd,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        wall = time.perf_counter() - start
        # GNU time writes "Command exited with non-zero status N" first then.
        fields = out.read().split("\n")[-2].split()
    user, system, rss = float(fields[0]), float(fields[1]), int(fields[2])
    return Run(wall, user + system, rss, proc.returncode)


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


def run_quillon(quillon, archive, work, status_seen):
    scratch = tempfile.mkdtemp(prefix="units-", dir=work)
    errors_path = os.path.join(work, "quillon-stderr.txt")
    try:
        with open(errors_path, "w") as errors:
            result = timed([quillon, archive.path, scratch], stderr=errors)
        units = len(os.listdir(scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    # 2 means entries were skipped (one line each on standard error): still timed,
    # but reported. Anything else is a failure of the run.
    if result.status not in (0, 2):
        sys.exit(f"bench: quillon ended with status {result.status}; see {errors_path}")
    with open(errors_path) as f:
        skipped = sum(1 for _ in f)
    status_seen.append((result.status, skipped, units))
    return result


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


def one_class_mode(quillon, classes_dir, name, runs, work):
    """Class-file mode on one class, each run in the same scratch folder (the
    unit is overwritten). Returns median and min milliseconds, the same for
    spawning /bin/true the same way (the cost of the measurement itself), and
    one run's peak RSS."""
    path = os.path.join(classes_dir, name)
    scratch = tempfile.mkdtemp(prefix="one-", dir=work)
    try:
        cmd = [quillon, path]
        spawn_wall(cmd, scratch)  # warm-up
        times = [spawn_wall(cmd, scratch) * 1000 for _ in range(runs)]
        true_times = [spawn_wall(["/bin/true"], scratch) * 1000 for _ in range(runs)]
        rss = timed(cmd, cwd=scratch).rss_kib
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return (statistics.median(times), min(times), statistics.median(true_times),
            rss, os.path.getsize(path))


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
    """Alternates quillon, the floor and (when asked) the peer on one archive;
    returns the rows of its table and what the runs reported."""
    quillon = os.path.abspath(args.quillon)
    classes_dir = batches = None
    if peer_rounds:
        classes_dir = extract_classes(archive, work)
        batches = batches_for(archive)
    # One untimed run of each, so that every timed round finds the archive,
    # the binaries and the JDK in the page cache.
    status_seen = []
    run_quillon(quillon, archive, work, status_seen)
    run_floor(archive)
    if peer_rounds:
        timed([args.javap, "-v"] + batches[0][:20], cwd=classes_dir)

    q_runs, f_runs, p_runs = [], [], []
    for r in range(rounds):
        # Rotate the order so that none of the three always runs first.
        order = ["q", "f", "p"][r % 3:] + ["q", "f", "p"][:r % 3]
        for what in order:
            if what == "q":
                q_runs.append(run_quillon(quillon, archive, work, status_seen))
                last = q_runs[-1]
            elif what == "f":
                f_runs.append(run_floor(archive))
                last = f_runs[-1]
            elif r < peer_rounds:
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
    for label, runs in (("quillon", q_runs), ("floor: unzip -p", f_runs),
                        (f"peer: javap -v ({jobs}x{len(batches[0]) if batches else 0})", p_runs)):
        if not runs:
            rows.append((label, None))
            continue
        wall = med(runs, "wall")
        rows.append((label, (len(runs), wall, med(runs, "cpu"), n / wall, mb / wall,
                             max(x.rss_kib for x in runs) / 1024,
                             min(x.wall for x in runs), max(x.wall for x in runs))))
    return rows, status_seen, classes_dir


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillon", required=True)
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
        rows, status_seen, classes_dir = measure_archive(
            args, archive, work, rounds, peer_rounds if k == 0 else 0, batches_for, jobs)
        results.append((archive, rows, status_seen, classes_dir, same))

    first, first_classes = archives[0], results[0][3] or extract_classes(archives[0], work_root)
    if one_name not in first.classes:
        one_name = first.largest_name
    one_med, one_min, true_med, one_rss, one_size = one_class_mode(
        quillon, first_classes, one_name, one_runs, work_root)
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
    for archive, rows, status_seen, _, same in results:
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
            count, wall, cpu, cps, mbps, rss, wmin, wmax = v
            out.append(f"{label:28} {count:>4} {wall:>8.3f} {wmin:>8.3f} {wmax:>8.3f} {cpu:>8.3f} "
                       f"{cps:>10.0f} {mbps:>8.2f} {rss:>13.1f}")
        q_wall, f_wall = rows[0][1][1], rows[1][1][1]
        out.append("")
        out.append(f"quillon / floor (wall)     : {q_wall / f_wall:.2f}")
        out.append(f"quillon / floor (CPU)      : {rows[0][1][2] / max(rows[1][1][2], 1e-9):.2f}")
        if rows[2][1]:
            out.append(f"peer / quillon (wall)      : {rows[2][1][1] / q_wall:.2f}")
            out.append(f"peer / quillon (CPU)       : {rows[2][1][2] / max(rows[0][1][2], 1e-9):.2f}")
        name = os.path.basename(archive.path)
        rss_limit = RSS_BASE_MIB + sum(archive.sizes_desc[:in_flight]) / MIB
        targets.append(f"  {name}: wall <= {FLOOR_TARGET} x floor : {q_wall:.3f} s vs "
                       f"{FLOOR_TARGET * f_wall:.3f} s ({q_wall / f_wall:.2f} x) -> "
                       f"{check(q_wall <= FLOOR_TARGET * f_wall)}")
        targets.append(f"  {name}: peak RSS <= {RSS_BASE_MIB} MiB + {in_flight} largest entries : "
                       f"{rows[0][1][5]:.1f} MiB vs {rss_limit:.1f} MiB -> {check(rows[0][1][5] <= rss_limit)}")
        targets.append(f"  {name}: output identical to one thread : "
                       + ("not checked (no --jobs option)" if same is None else check(same)))

    out.append("")
    out.append(f"class-file mode, one class : {one_med:.2f} ms median, {one_min:.2f} ms min "
               f"of {one_runs} runs ({one_name}, {one_size} bytes; peak RSS {one_rss / 1024:.1f} MiB)")
    out.append(f"                             spawning /bin/true the same way: {true_med:.2f} ms median")
    out.append("")
    out.append("targets")
    out.extend(targets)
    out.append(f"  one class, start-up to exit <= {ONE_CLASS_TARGET_MS:.0f} ms : {one_med:.2f} ms "
               f"-> {check(one_med <= ONE_CLASS_TARGET_MS)}")
    text = "\n".join(out)
    print(text)
    with open(os.path.join(work_root, "last-result.txt"), "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
