#!/usr/bin/env python3
"""Copies the first COUNT class entries of a JAR (in archive order) into a new
JAR, for runs under a profiler that would take too long on the whole archive.
    small_jar.py SOURCE.jar COUNT OUT.jar"""

import os
import sys
import zipfile


def main():
    source, count, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    partial = target + ".part"
    with zipfile.ZipFile(source) as jar, \
            zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as out:
        names = [i for i in jar.infolist() if i.filename.endswith(".class") and not i.is_dir()]
        for info in names[:count]:
            out.writestr(info, jar.read(info), compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
