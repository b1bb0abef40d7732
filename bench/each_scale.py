#!/usr/bin/env python3
"""Times --each over many small archives: the units of an app's libraries in
one run should cost time in proportion to the archives.

  bench/each_scale.py BINARY [COUNT...]        (default counts: 300 1200 2000)

Each archive lib<i>.jar holds one public class p<i>/C<i> whose method takes
the class of the archive before it and a java.lang.String, so the set is one
long chain of units that use one another. Prints one line per count: the
wall time of `quillon -q --each` into a fresh folder, and its peak memory.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile


def class_file(name, previous):
    """A public class `name` (internal form) with one public method
    `use(L<previous>;Ljava/lang/String;)V` (or `use()V` without `previous`)."""
    pool = []

    def utf8(text):
        data = text.encode()
        pool.append(b"\x01" + struct.pack(">H", len(data)) + data)
        return len(pool)

    def klass(text):
        index = utf8(text)
        pool.append(b"\x07" + struct.pack(">H", index))
        return len(pool)

    this_class = klass(name)
    super_class = klass("java/lang/Object")
    method_name = utf8("use")
    descriptor = utf8("(L%s;Ljava/lang/String;)V" % previous if previous else "()V")
    body = struct.pack(">HHH", 0x0001, this_class, super_class)
    body += struct.pack(">H", 0)  # interfaces
    body += struct.pack(">H", 0)  # fields
    body += struct.pack(">H", 1) + struct.pack(">HHHH", 0x0401, method_name, descriptor, 0)
    body += struct.pack(">H", 0)  # attributes
    head = struct.pack(">IHHH", 0xCAFEBABE, 0, 52, len(pool) + 1)
    return head + b"".join(pool) + body


def make_set(folder, count):
    for i in range(count):
        name = "p%d/C%d" % (i, i)
        previous = "p%d/C%d" % (i - 1, i - 1) if i > 0 else None
        with zipfile.ZipFile(os.path.join(folder, "lib%d.jar" % i), "w") as jar:
            jar.writestr(name + ".class", class_file(name, previous))


def main():
    binary = os.path.abspath(sys.argv[1])
    counts = [int(c) for c in sys.argv[2:]] or [300, 1200, 2000]
    for count in counts:
        with tempfile.TemporaryDirectory() as work:
            libs = os.path.join(work, "libs")
            os.mkdir(libs)
            make_set(libs, count)
            started = time.monotonic()
            run = subprocess.run(["/usr/bin/time", "-f", "%M", binary, "-q", "--each", libs,
                                  os.path.join(work, "units")], capture_output=True, text=True)
            wall = time.monotonic() - started
            peak = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "?"
            units = len(os.listdir(os.path.join(work, "units"))) if os.path.isdir(os.path.join(work, "units")) else 0
            print("each_scale: %5d archives: %7.2f s, peak %s KiB, %d units, exit %d"
                  % (count, wall, peak, units, run.returncode), flush=True)


if __name__ == "__main__":
    main()
