#!/usr/bin/env python3
"""Units of real libraries, made by one --each run, compiled together with
Free Pascal against the stand-ins of the bridge units: no error, and no
routine that hides one of an ancestor's interface with other parameters.

Free Pascal warns "An inherited method is hidden" where a routine of an
interface has the name of one of an ancestor's interface (in its unit, in a
unit it uses, or JObject's) and neither is marked overload; with the same
parameter types it warns whatever the marks, for a routine that declares the
ancestor's again (a Java override, a subclass's own static method or
constructor). So every such warning must be one of those, and every routine
named like an ancestor's of other parameters must carry overload. The test
prints how many warnings there are of each kind.

    overload_warnings_test.py QUILLON

Exit status 0 when all holds, 1 when not, 77 when fpc, or the libraries in
/usr/share/java, are not there.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import member_check as mc  # noqa: E402

BRIDGE = os.path.join(HERE, "fixtures", "pascal")
LIBRARIES = ("okhttp", "okio", "guava", "commons-lang3", "commons-io", "jansi")
HIDDEN = re.compile(r"^(\S+\.pas)\((\d+),\d+\) Warning: An inherited method is hidden", re.M)


def fpc(fpc_path, work, units, source):
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    run = subprocess.run([fpc_path, "-Mdelphi", "-Fu" + BRIDGE, "-Fu" + units, "-FU" + out, "-FE" + out, source],
                         cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return run.returncode, run.stdout


class Scope:
    """The units as the member check reads them, each name found by Pascal's
    scope rules; the stand-in java unit is read as it is."""

    def __init__(self, units):
        self.checker = mc.Checker(mc.ClassPath(), {})
        self.checker.decls_in = self.decls_in
        for path in list(mc.unit_files([BRIDGE])) + list(mc.unit_files([units])):
            self.checker.add_unit(mc.read_unit(path), path.startswith(units))

    @staticmethod
    def decls_in(unit, key):
        found = unit.decls.get(key, [])
        return [d for d in found if d.kind != "forward"] or found

    def type_key(self, unit, kind):
        """What a parameter type stands for: the declaration it finds, or a built-in type."""
        parts, args = kind
        if args:
            return (mc.fold(parts[-1]),) + tuple(self.type_key(unit, arg) for arg in args)
        try:
            found = self.checker.lookup(unit, parts)
        except mc.Problem:
            found = []
        if found:
            return ("declared", mc.fold(found[0].unit.name), mc.fold(found[0].name))
        return ("built-in", mc.fold(".".join(parts)))

    def params(self, unit, member):
        return tuple(self.type_key(unit, kind) for _, kind in member.params)

    def ancestors_with(self, decl, member):
        """The parameter types of the ancestors' routines of the member's name."""
        key = mc.fold(mc.bare(member.name))
        for ancestor in mc.ancestors(self.checker, decl)[1:]:
            for other in ancestor.members:
                if not other.commented and other.kind != "property" and mc.fold(mc.bare(other.name)) == key:
                    yield self.params(ancestor.unit, other)


def main(argv):
    quillon = os.path.abspath(argv[1]) if len(argv) > 1 else os.path.join(HERE, "..", "build", "test", "quillon")
    fpc_path = shutil.which("fpc")
    jars = [os.path.join("/usr/share/java", name + ".jar") for name in LIBRARIES]
    jars = [jar for jar in jars if os.path.isfile(jar)]
    if not fpc_path or len(jars) < 4:
        print("SKIP: fpc or the libraries (%s) are not installed" % ", ".join(LIBRARIES))
        return 77
    with tempfile.TemporaryDirectory() as work:
        libs, units = os.path.join(work, "libs"), os.path.join(work, "units")
        os.makedirs(libs)
        for jar in jars:
            shutil.copyfile(os.path.realpath(jar), os.path.join(libs, os.path.basename(jar)))
        run = subprocess.run([quillon, "-q", "--each", libs, units], stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            print("quillon --each failed (%d): %s" % (run.returncode, run.stderr))
            return 1
        names = sorted(file[:-4] for file in os.listdir(units) if file.endswith(".pas"))

        # An fpc that reads no attributes is given the JavaSignature lines as
        # empty lines: the warnings keep their line numbers.
        probe = os.path.join(work, "probe.pas")
        with open(probe, "w") as stream:
            stream.write("unit probe;\ninterface\nuses AndroidAPI.JNIBridge;\ntype\n  [JavaSignature('a/B')]\n"
                         "  JProbe = interface(JObject)\n  end;\nimplementation\nend.\n")
        if fpc(fpc_path, work, units, probe)[0] != 0:
            for name in names:
                path = os.path.join(units, name + ".pas")
                with open(path, "rb") as stream:
                    text = stream.read()
                with open(path, "wb") as stream:
                    stream.write(re.sub(rb"(?m)^  \[JavaSignature\(.*\)\]\r$", b"\r", text))
        program = os.path.join(work, "check.pas")
        with open(program, "w") as stream:
            stream.write("program check;\n\nuses\n  %s;\n\nbegin\nend.\n" % ",\n  ".join(names))
        status, log = fpc(fpc_path, work, units, program)
        errors = [line for line in log.splitlines() if re.search(r"\b(Error|Fatal):", line)]

        scope = Scope(units)
        by_line = {}
        for unit in scope.checker.units.values():
            if unit.checked:
                for decl in unit.order:
                    for member in decl.members if decl.kind == "interface" else []:
                        by_line[(os.path.basename(unit.path), member.line)] = (unit, decl, member)
        kinds = Counter()
        others = []
        for match in HIDDEN.finditer(log):
            unit, decl, member = by_line[(match.group(1), int(match.group(2)))]
            if scope.params(unit, member) in set(scope.ancestors_with(decl, member)):
                kinds["declared again with the same parameter types"] += 1
            else:
                others.append("%s:%s %s" % (match.group(1), match.group(2), unit.line_text(member.line)))
        # The rule itself, whatever fpc says: a routine named like one of an
        # ancestor's with other parameters is marked overload.
        unmarked = []
        for (file, line), (unit, decl, member) in sorted(by_line.items()):
            if member.commented or member.kind == "property" or "overload" in member.directives:
                continue
            own = scope.params(unit, member)
            if any(params != own for params in scope.ancestors_with(decl, member)):
                unmarked.append("%s:%d %s" % (file, line, unit.line_text(line)))

        print("%d units of %s; fpc exit status %d, %d errors; %d hidden-method warnings: %d for routines declared "
              "again with the same parameter types, %d for others; %d routines named like an ancestor's of other "
              "parameters without overload" % (len(names), ", ".join(os.path.basename(j) for j in jars), status,
                                               len(errors), sum(kinds.values()) + len(others),
                                               kinds["declared again with the same parameter types"], len(others),
                                               len(unmarked)))
        for line in errors[:20] + others[:20] + unmarked[:20]:
            print("  " + line)
        return 0 if status == 0 and not errors and not others and not unmarked else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
