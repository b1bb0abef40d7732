#!/usr/bin/env python3
"""Writes src/generator/naming/java_classes.inc: the internal names of the public
classes in java.* packages of the JDK modules whose packages Android also
has (java.base, java.sql, java.logging). The bridge declares such classes in
its one java unit as "J" + simple name, so the generator needs them to tell
which names that unit takes, and which two classes it would call alike.

    scripts/make_java_class_table.py [JMODS_FOLDER] > src/generator/naming/java_classes.inc
"""
import struct
import sys
import zipfile

MODULES = ("java.base", "java.sql", "java.logging")
SIZES = {3: 4, 4: 4, 5: 8, 6: 8, 7: 2, 8: 2, 9: 4, 10: 4, 11: 4, 12: 4, 15: 3, 16: 2, 17: 4, 18: 4, 19: 2, 20: 2}


def access_flags(data):
    count = struct.unpack_from(">H", data, 8)[0]
    at, slot = 10, 1
    while slot < count:
        tag = data[at]
        at += 3 + struct.unpack_from(">H", data, at + 1)[0] if tag == 1 else 1 + SIZES[tag]
        slot += 2 if tag in (5, 6) else 1
    return struct.unpack_from(">H", data, at)[0]


def public_java_classes(jmods):
    """The internal names of the public classes in java.* packages of MODULES."""
    names = set()
    for module in MODULES:
        with zipfile.ZipFile("%s/%s.jmod" % (jmods, module)) as archive:
            for entry in archive.namelist():
                if not entry.startswith("classes/java/") or not entry.endswith(".class"):
                    continue
                internal = entry[len("classes/"):-len(".class")]
                simple = internal.rsplit("/", 1)[1]
                if simple in ("module-info", "package-info") or not access_flags(archive.read(entry)) & 1:
                    continue
                names.add(internal)
    return names


def main():
    jmods = sys.argv[1] if len(sys.argv) > 1 else "/usr/lib/jvm/java-17-openjdk-amd64/jmods"
    names = public_java_classes(jmods)
    out = ["// The public classes of java.* packages that the bridge's java unit declares,",
           "// by simple name in any letter case",
           "// (JDK 17: %s). Made by scripts/make_java_class_table.py; do not edit." % ", ".join(MODULES)]
    # Ordered as the generator looks names up: by simple name, "$" read as
    # "_", in any letter case.
    def key(internal):
        return (internal.rsplit("/", 1)[1].replace("$", "_").lower(), internal)
    out += ['u"%s",' % name for name in sorted(names, key=key)]
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
