#!/usr/bin/env python3
"""Checks that the member lines of written units bind the Java members they
stand for, the way the Android JNI bridge binds them, from nothing but the
units' text and the class files. It shares no code with the generator.

The model.
  * A type name in a declaration is found by Pascal's scope rules: the unit's
    own declarations, then the units of its `uses` clause from the last to the
    first, then the built-in types; `Some.Unit.JName` names that unit's
    declaration (the qualifier must be the unit itself or one it uses). Names
    and unit names compare ignoring (ASCII) letter case.
  * An interface stands for the class of its `[JavaSignature('...')]`; the
    class-side interface `J<X>Class` and the binding class `TJ<X>` (paired by
    `TJ<X> = class(TJavaGenericImport<J<X>Class, J<X>>)`, or by the name)
    stand for the same class as `J<X>`.
  * `Androidapi.JNI.JavaTypes` declares `J<Simple>` (with `J<Simple>Class` and
    `TJ<Simple>`) for every public class of a java.* package of the JDK
    modules java.base, java.sql and java.logging, "$" written "_". A simple
    name that two or more such classes share, ignoring case, is AMBIGUOUS:
    every line that uses it is wrong. The table is computed from the JDK's
    jmods (`--ambiguous` prints the ambiguous names).
  * The other bridge units (`AndroidAPI.JNIBridge`, `Androidapi.JNI.os`, ...)
    are read from their stand-ins; their android interfaces stand for
    android/<package>/<Simple> by the package table below. There are no class
    files for android classes: a member of such a class cannot be verified.
  * A bridge unit that tags its interfaces with `[JavaSignature]` (a copy of
    the user's bridge, `--bridge` given to quillon too) is read as it stands,
    like any other unit: the tables above stand in only for units that tag
    nothing. `--bridge` may be given more than once; a unit of a later folder
    replaces one of the same name from an earlier folder.
  * A unit named in a `uses` clause that was not given is taken as the
    per-class unit of that dotted class name (it declares J<Simple>,
    J<Simple>Class, TJ<Simple>) when that names one class; otherwise names
    that might come from it cannot be verified.
  * The JNI signature of a member line: the parameter types in order, then
    the result (`procedure`: V): boolean Z, Byte B, Char C, SmallInt S,
    Integer I, Int64 J, Single F, Double D, TJavaArray<T> "[" + T, an
    interface "L" + its class + ";" (JString is java/lang/String through the
    java unit).
  * The member: on the class side `function init(...) : J<X>` is the
    constructor `<init>` with result V, `_Get<F>`/`_Set<F>` and properties
    are the static field F, other routines static methods; on the instance
    side routines are instance methods and accessors/properties instance
    fields. The name is the Pascal name without a leading "&"; a property
    names its field through its `_Get`/`_Set` accessor when it has one.
    A routine named `_Get<F>` or `_Set<F>` (any letter case, F not empty) is
    always read as an accessor of F: one that is neither a getter (no
    parameters, a result) nor a setter (one parameter, no result) is WRONG,
    and a method of that name cannot be called through any line.
  * A line is RIGHT when the lookup JNI does finds it: methods in the class,
    then its superclasses, then (instance methods only) its superinterfaces,
    and the first method of that name and descriptor must have the side's
    static-ness; constructors in the class only; fields in the class, then
    (static fields only) its superinterfaces, then its superclasses, skipping
    fields of the other static-ness. A lookup that meets a class no input
    holds, or a member of a class without class file, is UNVERIFIABLE.
  * Lines written as comments (`    // function ...`) were left out on
    purpose: they are counted, not checked.
  * Every public, non-synthetic member of each public class of the `--classes`
    inputs that a checked unit declares must be declared once on its side
    (by the class's interfaces or their Pascal parents): the check reports
    members missing (with the reason when it can tell) and members that one
    interface declares twice.
  * Unit faults (the unit cannot compile, so no line of it is usable): an
    identifier declared twice in a unit or an interface, routines of one name
    without `overload` or with the same parameter types, a constant without a
    value, a declaration that cannot be read. A Pascal parent interface whose
    class is no supertype of the child's class is reported as well.

Class files: a later entry of one archive replaces an earlier one of the same
name (the JVM's zip reader finds the last); among inputs the first one that
has a class wins, as on a class path. Entries under META-INF/versions/ are
not read (Android does not read them). The JDK's jmods (all modules) come
last, for the superclasses of everything.

Usage:
  member_check.py [-v|-vv] [--no-fail] --classes INPUT [--classes INPUT ...]
                  [--classpath INPUT ...] [--scope UNITS ...] [--bridge DIR ...]
                  [--jdk DIR|none] [--java-table-cache FILE] UNITS...
  member_check.py --ambiguous [--jdk DIR]

UNITS and --scope take .pas files or folders of them; --scope units are in
scope but not checked. INPUT: .jar, .aar, .jmod, .class or a folder.
Exit status (scripts decide on it, not on the report's words):
  0  no line is wrong, no Pascal parent is wrong, no unit has a fault (or
     --no-fail was given)
  1  wrong lines, wrong parents or unit faults were found: the WRONG, PARENT
     and FAULT lines of the report (with -v) say which
  2  a usage error: bad arguments, or no JDK jmods where they were asked for
  3  the check did not run to its end: a unit or an input could not be
     opened, or the check itself failed (Python's traceback is on standard
     error)
"""

import argparse
import io
import json
import os
import re
import struct
import sys
import traceback
import zipfile
from collections import defaultdict

DEFAULT_JDK = "/usr/lib/jvm/java-17-openjdk-amd64"
JAVA_TABLE_MODULES = ("java.base", "java.sql", "java.logging")
JAVA_UNIT = "androidapi.jni.javatypes"
BRIDGE_UNIT = "androidapi.jnibridge"
# Which bridge unit declares which android classes: the first row whose prefix
# starts the dotted class name wins.
PACKAGE_UNITS = (
    ("android.os.", "Androidapi.JNI.os"),
    ("android.util.AttributeSet", "Androidapi.JNI.Util"),
    ("android.util.Property", "Androidapi.JNI.Util"),
    ("android.view.KeyEvent", "Androidapi.JNI.GraphicsContentViewText"),
    ("android.view.View", "Androidapi.JNI.GraphicsContentViewText"),
    ("android.content.Context", "Androidapi.JNI.GraphicsContentViewText"),
    ("android.content.pm.PackageManager", "Androidapi.JNI.GraphicsContentViewText"),
    ("android.content.res.Resources", "Androidapi.JNI.GraphicsContentViewText"),
    ("android.location.Criteria", "Androidapi.JNI.Location"),
)
PRIMITIVES = {"boolean": "Z", "byte": "B", "char": "C", "smallint": "S", "integer": "I", "int64": "J",
              "single": "F", "double": "D"}
ACC_PUBLIC, ACC_PRIVATE, ACC_STATIC, ACC_SYNTHETIC = 0x1, 0x2, 0x8, 0x1000
DIRECTIVES = {"cdecl", "overload", "deprecated", "stdcall", "safecall", "register", "pascal", "platform",
              "experimental", "library", "reintroduce", "inline", "varargs", "dispid", "abstract", "virtual",
              "override", "static"}
SECTION_WORDS = {"type", "const", "var", "resourcestring", "implementation", "uses", "procedure", "function",
                 "threadvar", "initialization", "finalization", "begin", "end", "exports"}
_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def fold(name):
    """The key Pascal compares identifiers by."""
    return name.translate(_LOWER)


def bare(name):
    return name[1:] if name.startswith("&") else name


def is_identifier(name):
    return re.fullmatch(r"[^\W\d]\w*", name) is not None


# ---------------------------------------------------------------------------
# Class files

class ClassFormatError(Exception):
    pass


_CP_SIZES = {3: 4, 4: 4, 5: 8, 6: 8, 7: 2, 8: 2, 9: 4, 10: 4, 11: 4, 12: 4, 15: 3, 16: 2, 17: 4, 18: 4, 19: 2,
             20: 2}


def mutf8(raw):
    """Modified UTF-8 (NUL as C0 80, supplementary characters as surrogate pairs)."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.replace(b"\xc0\x80", b"\x00").decode("utf-8", "surrogatepass")
        return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


class JavaClass:
    __slots__ = ("name", "access", "super", "interfaces", "fields", "methods", "origin")

    def __init__(self):
        self.fields = {}   # (name, descriptor) -> access flags
        self.methods = {}  # (name, descriptor) -> access flags


def parse_class(data, origin=""):
    """Reads what the check needs: names, supertypes, fields and methods."""
    try:
        if data[:4] != b"\xca\xfe\xba\xbe":
            raise ClassFormatError("not a class file")
        count = struct.unpack_from(">H", data, 8)[0]
        utf8, class_names = {}, {}
        pos, slot = 10, 1
        while slot < count:
            tag = data[pos]
            if tag == 1:
                length = struct.unpack_from(">H", data, pos + 1)[0]
                utf8[slot] = data[pos + 3:pos + 3 + length]
                pos += 3 + length
            elif tag == 7:
                class_names[slot] = struct.unpack_from(">H", data, pos + 1)[0]
                pos += 3
            elif tag in _CP_SIZES:
                pos += 1 + _CP_SIZES[tag]
                if tag in (5, 6):
                    slot += 1
            else:
                raise ClassFormatError("constant pool tag %d" % tag)
            slot += 1
        texts = {}

        def text(index):
            if index not in texts:
                texts[index] = mutf8(utf8[index])
            return texts[index]

        def class_name(index):
            return text(class_names[index]) if index else None

        cls = JavaClass()
        cls.origin = origin
        cls.access, this, sup, n = struct.unpack_from(">HHHH", data, pos)
        cls.name, cls.super = class_name(this), class_name(sup)
        pos += 8
        cls.interfaces = [class_name(i) for i in struct.unpack_from(">%dH" % n, data, pos)]
        pos += 2 * n
        for table in (cls.fields, cls.methods):
            n = struct.unpack_from(">H", data, pos)[0]
            pos += 2
            for _ in range(n):
                access, name, desc, attrs = struct.unpack_from(">HHHH", data, pos)
                pos += 8
                for _ in range(attrs):
                    pos += 6 + struct.unpack_from(">I", data, pos + 2)[0]
                table[(text(name), text(desc))] = access
        if pos > len(data):
            raise ClassFormatError("truncated")
        return cls
    except (struct.error, IndexError, KeyError) as error:
        raise ClassFormatError("damaged class file (%s)" % error.__class__.__name__) from None


class ClassPath:
    """Class files by internal name: the inputs in the order given, then the JDK."""

    def __init__(self):
        self.sources = {}      # internal name -> (loader, is_input); first source wins
        self.cache = {}
        self.inputs = set()    # internal names of the --classes inputs
        self.duplicates = []   # (input, entry) read twice in one archive
        self.unreadable = []   # (origin, message)

    def _add(self, name, loader, is_input):
        if name in self.sources:
            return
        self.sources[name] = (loader, is_input)
        if is_input:
            self.inputs.add(name)

    def add(self, path, is_input):
        if os.path.isdir(path):
            for root, _, files in sorted(os.walk(path)):
                for file in sorted(files):
                    if file.endswith(".class"):
                        self._add_class_file(os.path.join(root, file), is_input)
        elif path.endswith((".jar", ".aar", ".jmod")):
            self._add_archive(path, is_input)
        else:
            self._add_class_file(path, is_input)

    def _add_class_file(self, path, is_input):
        with open(path, "rb") as stream:
            data = stream.read()
        try:
            cls = parse_class(data, path)
        except ClassFormatError as error:
            self.unreadable.append((path, str(error)))
            return
        if cls.name and not cls.name.endswith(("module-info", "package-info")):
            self.cache.setdefault(cls.name, cls)
            self._add(cls.name, lambda cls=cls: cls, is_input)

    def _add_archive(self, path, is_input):
        archive = zipfile.ZipFile(path)
        if path.endswith(".aar"):
            for info in archive.infolist():
                if info.filename == "classes.jar" or re.fullmatch(r"libs/[^/]+\.jar", info.filename):
                    nested = zipfile.ZipFile(io.BytesIO(archive.read(info)))
                    self._add_zip(nested, "", "%s!%s" % (path, info.filename), is_input)
        else:
            self._add_zip(archive, "classes/" if path.endswith(".jmod") else "", path, is_input)

    def _add_zip(self, archive, prefix, label, is_input):
        last = {}
        for info in archive.infolist():
            name = info.filename
            if not name.startswith(prefix) or not name.endswith(".class") or name.startswith("META-INF/"):
                continue
            internal = name[len(prefix):-len(".class")]
            if internal.endswith(("module-info", "package-info")):
                continue
            if internal in last:
                self.duplicates.append((label, name))
            last[internal] = info
        for internal, info in last.items():
            self._add(internal, lambda a=archive, i=info, o="%s!%s" % (label, info.filename): self._parse(a, i, o),
                      is_input)

    def _parse(self, archive, info, origin):
        try:
            return parse_class(archive.read(info), origin)
        except (ClassFormatError, zipfile.BadZipFile, OSError, ValueError) as error:
            self.unreadable.append((origin, str(error)))
            return None

    def get(self, name):
        if name in self.cache:
            return self.cache[name]
        source = self.sources.get(name)
        cls = source[0]() if source else None
        self.cache[name] = cls
        return cls

    def add_jdk(self, jdk):
        folder = os.path.join(jdk, "jmods")
        if os.path.isdir(folder):
            for file in sorted(os.listdir(folder)):
                if file.endswith(".jmod"):
                    self._add_archive(os.path.join(folder, file), False)

    # JNI's lookups. Each returns (verdict, class that has it or a message):
    # verdict "found", "none" or "unknown" (a class on the way has no file).
    def find_method(self, owner, name, desc, static):
        if name == "<init>":
            cls = self.get(owner)
            if cls is None:
                return "unknown", "no class file for %s" % owner
            return ("found", owner) if (name, desc) in cls.methods else ("none", None)
        seen, current, unknown = set(), owner, None
        while current and current not in seen:
            seen.add(current)
            cls = self.get(current)
            if cls is None:
                unknown = current
                break
            flags = cls.methods.get((name, desc))
            if flags is not None:
                if bool(flags & ACC_STATIC) != static:
                    return "none", "%s has it as %s method" % (current, "a static" if flags & ACC_STATIC
                                                                else "an instance")
                return "found", current
            current = cls.super
        if not static:
            for iface in self._all_interfaces(owner):
                cls = self.get(iface)
                if cls is None:
                    unknown = unknown or iface
                    continue
                flags = cls.methods.get((name, desc))
                if flags is not None and flags & ACC_PUBLIC and not flags & ACC_STATIC:
                    return "found", iface
        if unknown:
            return "unknown", "no class file for %s" % unknown
        return "none", None

    def find_field(self, owner, name, desc, static, seen=None):
        seen = set() if seen is None else seen
        if owner in seen:
            return "none", None
        seen.add(owner)
        cls = self.get(owner)
        if cls is None:
            return "unknown", "no class file for %s" % owner
        flags = cls.fields.get((name, desc))
        if flags is not None and bool(flags & ACC_STATIC) == static:
            return "found", owner
        unknown = None
        for parent in (cls.interfaces if static else []) + ([cls.super] if cls.super else []):
            verdict, where = self.find_field(parent, name, desc, static, seen)
            if verdict == "found":
                return verdict, where
            if verdict == "unknown":
                unknown = unknown or where
        return ("unknown", unknown) if unknown else ("none", None)

    def _all_interfaces(self, owner):
        order, stack, seen = [], [owner], set()
        while stack:
            cls = self.get(stack.pop())
            if cls is None:
                continue
            for name in [cls.super] + cls.interfaces if cls.super else cls.interfaces:
                if name and name not in seen:
                    seen.add(name)
                    stack.append(name)
                    if name in cls.interfaces:
                        order.append(name)
        return order

    def supertypes(self, owner):
        """Every supertype of owner (itself included); None when a class file is missing."""
        result, stack = set(), [owner]
        while stack:
            name = stack.pop()
            if name in result:
                continue
            result.add(name)
            cls = self.get(name)
            if cls is None:
                return None
            stack.extend([cls.super] if cls.super else [])
            stack.extend(cls.interfaces)
        return result

    def has_method_named(self, owner, name):
        """Whether the class or a superclass has a method of this name."""
        seen, current = set(), owner
        while current and current not in seen:
            seen.add(current)
            cls = self.get(current)
            if cls is None:
                return False
            if any(member == name for member, _ in cls.methods):
                return True
            current = cls.super
        return False

    def members_named(self, owner, name):
        """What the class and its supertypes have under this name, for messages."""
        found, stack, seen = [], [owner], set()
        while stack and len(found) < 6:
            current = stack.pop(0)
            if not current or current in seen:
                continue
            seen.add(current)
            cls = self.get(current)
            if cls is None:
                continue
            for table, kind in ((cls.methods, "method"), (cls.fields, "field")):
                for (member, desc), flags in table.items():
                    if member == name:
                        where = "" if current == owner else " in " + current
                        found.append(member_text(kind, name, desc, bool(flags & ACC_STATIC)) + where)
            stack.extend(([cls.super] if cls.super else []) + cls.interfaces)
        return "; ".join(found) if found else "no member named %s" % name


# ---------------------------------------------------------------------------
# The java unit's table

def java_table(jdk, cache=None):
    """{folded J-name base: (base, internal name or None, [candidates])} for the java unit."""
    folder = os.path.join(jdk, "jmods")
    stamp = [os.path.getmtime(os.path.join(folder, m + ".jmod")) for m in JAVA_TABLE_MODULES]
    if cache and os.path.exists(cache):
        with open(cache, encoding="utf-8") as stream:
            saved = json.load(stream)
        if saved.get("jdk") == jdk and saved.get("stamp") == stamp:
            return {key: tuple(value) for key, value in saved["table"].items()}
    groups = defaultdict(list)
    for module in JAVA_TABLE_MODULES:
        with zipfile.ZipFile(os.path.join(folder, module + ".jmod")) as archive:
            for entry in archive.namelist():
                if not entry.startswith("classes/java/") or not entry.endswith(".class"):
                    continue
                internal = entry[len("classes/"):-len(".class")]
                simple = internal.rsplit("/", 1)[1]
                if simple in ("module-info", "package-info"):
                    continue
                if parse_class(archive.read(entry)).access & ACC_PUBLIC:
                    groups[fold(simple.replace("$", "_"))].append(internal)
    table = {}
    for key, names in groups.items():
        names.sort()
        base = names[0].rsplit("/", 1)[1].replace("$", "_")
        table[key] = (base, names[0] if len(names) == 1 else None, names)
    if cache:
        with open(cache, "w", encoding="utf-8") as stream:
            json.dump({"jdk": jdk, "stamp": stamp, "table": table}, stream)
    return table


# ---------------------------------------------------------------------------
# Units

_TOKEN = re.compile(r"""
    (?P<nl>\n) | (?P<ws>[ \t\r\f]+) |
    (?P<lc>//[^\n]*) | (?P<bc>\{[^}]*\}) | (?P<pc>\(\*.*?\*\)) |
    (?P<str>(?:'[^'\n]*'|\#\$?[0-9A-Fa-f]+)+) |
    (?P<num>\$[0-9A-Fa-f]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?) |
    (?P<id>&?[^\W\d]\w*) |
    (?P<sym>:=|<=|>=|<>|\.\.|[()\[\];:,=<>.+\-*/^@]) |
    (?P<bad>.)""", re.X | re.S)
_COMMENTED_MEMBER = re.compile(r"//\s*((?:function|procedure|property)\b.*)", re.I)


class Tok:
    __slots__ = ("kind", "text", "line", "key")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line
        self.key = fold(text) if kind == "id" else None

    def word(self):
        return self.key


def tokenize(text, first_line=1):
    tokens, line = [], first_line
    for match in _TOKEN.finditer(text):
        kind, value = match.lastgroup, match.group()
        if kind == "nl":
            line += 1
        elif kind in ("bc", "pc"):
            line += value.count("\n")
        elif kind == "lc":
            commented = _COMMENTED_MEMBER.match(value)
            if commented:
                tokens.append(Tok("commented", commented.group(1), line))
        elif kind != "ws":
            tokens.append(Tok(kind, value, line))
    tokens.append(Tok("eof", "", line))
    return tokens


class Member:
    __slots__ = ("kind", "name", "params", "result", "read", "write", "line", "commented", "directives", "owner")

    def __init__(self, kind, line, commented):
        self.kind, self.line, self.commented = kind, line, commented
        self.name, self.params, self.result, self.read, self.write = "", [], None, None, None
        self.directives = set()
        self.owner = None


class Decl:
    __slots__ = ("name", "kind", "line", "signature", "parent", "members", "pair", "unit", "java", "side")

    def __init__(self, name, kind, line, unit):
        self.name, self.kind, self.line, self.unit = name, kind, line, unit
        self.signature, self.parent, self.members, self.pair = None, None, [], None
        self.java = None   # for bridge units: (internal name or None, reason)
        self.side = None


class Unit:
    def __init__(self, path, text):
        self.path, self.name, self.uses = path, "", []
        self.decls = defaultdict(list)
        self.order = []
        self.faults = []
        self.lines = text.split("\n") if text is not None else []
        self.pairs = {}    # folded class-side name -> instance name, from TJ binding classes
        self.checked = False
        self.inferred = False
        self.tagged = False   # a bridge unit whose interfaces carry [JavaSignature]

    def line_text(self, number):
        return self.lines[number - 1].strip() if 0 < number <= len(self.lines) else ""


class ParseError(Exception):
    pass


class UnitParser:
    def __init__(self, unit, tokens):
        self.unit, self.tokens, self.at = unit, tokens, 0

    def peek(self, ahead=0):
        return self.tokens[min(self.at + ahead, len(self.tokens) - 1)]

    def next(self):
        token = self.peek()
        self.at += 1
        return token

    def expect(self, text):
        token = self.next()
        if fold(token.text) != text:
            raise ParseError("expected %r, found %r" % (text, token.text or "end of file"))
        return token

    def ident(self):
        token = self.next()
        if token.kind != "id":
            raise ParseError("expected a name, found %r" % (token.text or "end of file"))
        return token.text

    def dotted(self):
        parts = [bare(self.ident())]
        while self.peek().text == "." and self.peek(1).kind == "id":
            self.next()
            parts.append(bare(self.ident()))
        return parts

    def skip_statement(self):
        depth = 0
        while self.peek().kind != "eof":
            token = self.next()
            if token.text in ("(", "[", "<"):
                depth += 1
            elif token.text in (")", "]", ">"):
                depth -= 1
            elif token.text == ";" and depth <= 0:
                return

    def fault(self, line, message):
        self.unit.faults.append((line, message))

    def parse(self):
        while self.peek().kind != "eof" and self.peek().word() != "unit":
            self.next()
        self.expect("unit")
        self.unit.name = ".".join(self.dotted())
        self.expect(";")
        while self.peek().kind != "eof":
            self.skip_comments()
            word = self.peek().word()
            if word == "implementation":
                return
            if word == "uses":
                self.next()
                while True:
                    self.unit.uses.append(".".join(self.dotted()))
                    if self.peek().word() == "in":   # uses X in 'file'
                        self.next()
                        self.next()
                    if self.next().text != ",":
                        break
            elif word == "type":
                self.next()
                self.type_section()
            elif word == "const":
                self.next()
                self.const_section()
            else:
                self.next()

    def skip_comments(self):
        while self.peek().kind == "commented":
            self.next()

    def section_ends(self):
        self.skip_comments()
        token = self.peek()
        return token.kind == "eof" or (token.kind == "id" and token.word() in SECTION_WORDS)

    def declare(self, name, kind, line):
        decl = Decl(name, kind, line, self.unit)
        self.unit.decls[fold(name)].append(decl)
        self.unit.order.append(decl)
        return decl

    def type_section(self):
        while not self.section_ends():
            start = self.at
            try:
                self.type_declaration()
            except ParseError as error:
                self.fault(self.tokens[start].line, "cannot read the declaration: %s" % error)
                self.at = max(self.at, start + 1)
                self.skip_statement()

    def type_declaration(self):
        signature = None
        while self.peek().text == "[":
            self.next()
            if self.peek().word() == "javasignature" and self.peek(1).text == "(":
                self.next()
                self.next()
                signature = pascal_string(self.next().text)
            while self.peek().kind != "eof" and self.next().text != "]":
                pass
        line = self.peek().line
        name = bare(self.ident())
        if self.peek().text == "<":
            while self.peek().kind != "eof" and self.next().text != ">":
                pass
        self.expect("=")
        word = self.peek().word()
        if word == "interface":
            self.next()
            if self.peek().text == ";":
                self.next()
                self.declare(name, "forward", line).signature = signature
                return
            decl = self.declare(name, "interface", line)
            decl.signature = signature
            if self.peek().text == "(":
                self.next()
                decl.parent = self.dotted()
                self.expect(")")
            self.interface_body(decl)
        elif word == "class" and self.peek(1).word() != "of":
            self.next()
            decl = self.declare(name, "class", line)
            if self.peek().text == "(":
                self.next()
                parent = self.dotted()
                if fold(parent[-1]) == "tjavagenericimport" and self.peek().text == "<":
                    self.next()
                    class_side = self.dotted()
                    self.expect(",")
                    instance = self.dotted()
                    decl.pair = (class_side, instance)
                    self.unit.pairs[fold(class_side[-1])] = instance[-1]
                while self.peek().kind != "eof" and self.next().text != ")":
                    pass
            if self.peek().text == ";":
                self.next()
                return
            depth = 0
            while self.peek().kind != "eof":
                token = self.next()
                if token.word() in ("record", "case"):
                    depth += 1
                elif token.word() == "end":
                    if depth == 0:
                        break
                    depth -= 1
            self.expect(";")
        else:
            self.declare(name, "type", line)
            if word == "record":
                while self.peek().kind != "eof" and self.next().word() != "end":
                    pass
            self.skip_statement()

    def interface_body(self, decl):
        while self.peek().text == "[":
            while self.peek().kind != "eof" and self.next().text != "]":
                pass
        while True:
            token = self.peek()
            word = token.word()
            if word == "end":
                self.next()
                self.expect(";")
                return
            if token.kind == "eof":
                raise ParseError("interface %s has no end" % decl.name)
            if token.kind == "commented":
                self.next()
                sub = UnitParser(self.unit, tokenize(token.text, token.line))
                try:
                    member = sub.member(commented=True)
                except ParseError:
                    continue   # a comment that only looks like a declaration
                member.owner = decl
                decl.members.append(member)
            elif word in ("function", "procedure", "property"):
                start = self.at
                try:
                    member = self.member(commented=False)
                except ParseError as error:
                    self.fault(token.line, "cannot read the member: %s" % error)
                    self.at = max(self.at, start + 1)
                    self.skip_statement()
                    continue
                member.owner = decl
                decl.members.append(member)
            else:
                self.fault(token.line, "unexpected %r in interface %s" % (token.text, decl.name))
                self.next()
                self.skip_statement()

    def member(self, commented):
        token = self.next()
        member = Member(fold(token.text), token.line, commented)
        member.name = self.ident()
        if member.kind == "property":
            if self.peek().text == "[":
                self.next()
                self.params(member, "]")
            self.expect(":")
            member.result = self.type_ref()
            while self.peek().text != ";" and self.peek().kind != "eof":
                word = self.next().word()
                if word in ("read", "write"):
                    setattr(member, word, self.ident())
            self.expect(";")
            if self.peek().word() == "default" and self.peek(1).text == ";":
                self.next()
                self.next()
            return member
        if self.peek().text == "(":
            self.next()
            self.params(member, ")")
        if self.peek().text == ":":
            self.next()
            member.result = self.type_ref()
        self.expect(";")
        while self.peek().word() in DIRECTIVES:
            member.directives.add(self.next().word())
            while self.peek().text != ";" and self.peek().kind != "eof":
                self.next()   # deprecated 'message', dispid 5
            self.expect(";")
        return member

    def params(self, member, close):
        if self.peek().text == close:
            self.next()
            return
        while True:
            if self.peek().word() in ("const", "var", "out", "constref") and self.peek(1).kind == "id":
                self.next()
            names = [self.ident()]
            while self.peek().text == ",":
                self.next()
                names.append(self.ident())
            self.expect(":")
            kind = self.type_ref()
            member.params.extend((name, kind) for name in names)
            token = self.next()
            if token.text == close:
                return
            if token.text != ";":
                raise ParseError("expected ';' or %r, found %r" % (close, token.text))

    def type_ref(self):
        """(dotted name parts, [type arguments])."""
        if self.peek().word() == "array" and self.peek(1).word() == "of":
            self.next()
            self.next()
            return (["array of"], [self.type_ref()])
        parts = self.dotted()
        args = []
        if self.peek().text == "<":
            self.next()
            args.append(self.type_ref())
            while self.peek().text == ",":
                self.next()
                args.append(self.type_ref())
            if self.peek().text != ">":
                raise ParseError("expected '>'")
            self.next()
        return (parts, args)

    def const_section(self):
        while not self.section_ends():
            token = self.peek()
            if token.kind != "id":
                self.fault(token.line, "unexpected %r in a const section" % token.text)
                self.next()
                continue
            name = bare(self.next().text)
            self.declare(name, "const", token.line)
            if self.peek().text == ":":
                while self.peek().text not in ("=", ";") and self.peek().kind != "eof":
                    self.next()
            if self.peek().text != "=":
                self.fault(token.line, "constant %s has no '='" % name)
                self.skip_statement()
                continue
            self.next()
            if self.peek().text == ";":
                self.fault(token.line, "constant %s has no value" % name)
            self.skip_statement()


def pascal_string(text):
    """The value of a Pascal string token ('a''b'#10'c')."""
    out = []
    for match in re.finditer(r"'((?:[^']|'')*)'|#(\$[0-9A-Fa-f]+|\d+)", text):
        if match.group(1) is not None:
            out.append(match.group(1).replace("''", "'"))
        else:
            code = match.group(2)
            out.append(chr(int(code[1:], 16) if code.startswith("$") else int(code)))
    return "".join(out)


def read_text(path):
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        text = data.decode("cp1252")
    except UnicodeDecodeError:
        # The five bytes Windows-1252 leaves undefined stand for themselves.
        text = "".join(bytes([b]).decode("cp1252", "ignore") or chr(b) for b in data)
    return text.replace("\r\n", "\n").replace("\r", "\n")


def read_unit(path):
    text = read_text(path)
    unit = Unit(path, text)
    try:
        UnitParser(unit, tokenize(text)).parse()
    except ParseError as error:
        unit.faults.append((0, "cannot read the unit: %s" % error))
    return unit


# ---------------------------------------------------------------------------
# Resolution

class Problem(Exception):
    """A type that gives no JNI type: wrong, or unverifiable when soft."""

    def __init__(self, message, soft=False):
        super().__init__(message)
        self.soft = soft


class Checker:
    def __init__(self, classpath, table):
        self.classpath = classpath
        self.table = table
        self.units = {}          # folded unit name -> Unit
        self.inferred_units = []
        self.missing_units = set()
        self.java_decls = {}
        self.dotted_index = None

    def add_unit(self, unit, checked):
        key = fold(unit.name)
        if key in self.units and self.units[key].checked and not checked:
            return
        unit.checked = checked
        self.units[key] = unit

    def prepare_bridge_units(self):
        for unit in self.units.values():
            key = fold(unit.name)
            tagged = any(decl.signature for decl in unit.order)
            if key == BRIDGE_UNIT:
                for name in ("jobject", "jobjectclass"):
                    for decl in unit.decls.get(name, []):
                        decl.java = ("java/lang/Object", None)
            elif tagged:
                unit.tagged = True               # read as it stands
            elif key == JAVA_UNIT:
                unit.decls = defaultdict(list)   # the table stands for the real unit
            else:
                rows = [prefix for prefix, owner in PACKAGE_UNITS if fold(owner) == key]
                if rows:
                    for decl in unit.order:
                        decl.java = self._android_class(decl.name, rows)
        if JAVA_UNIT not in self.units:
            unit = Unit("<java unit>", None)
            unit.name = "Androidapi.JNI.JavaTypes"
            self.units[JAVA_UNIT] = unit

    @staticmethod
    def _android_class(name, rows):
        base = name[1:] if name.startswith("J") else name
        if base.endswith("Class") and len(base) > 5:
            base = base[:-5]
        if name.startswith("TJ"):
            base = name[2:]
        top = base.split("_")[0]
        for prefix in rows:
            package, _, start = prefix.rpartition(".")
            if top.startswith(start):
                return (package.replace(".", "/") + "/" + base.replace("_", "$"), None)
        return (None, "%s is in no row of the package table" % name)

    def java_unit_decl(self, key):
        """The java unit's declaration of a folded name, from the table."""
        if key in self.java_decls:
            return self.java_decls[key]
        entry, side = None, None
        if key.startswith("tj"):
            entry, side = self.table.get(key[2:]), "class"
        elif key.startswith("j"):
            entry, side = self.table.get(key[1:]), "instance"
            if entry is None and key.endswith("class"):
                entry, side = self.table.get(key[1:-5]), "class"
        found = []
        if entry:
            base, internal, names = entry
            decl = Decl(key, "interface", 0, self.units[JAVA_UNIT])
            decl.java = (internal, None if internal else
                         "J%s is ambiguous in Androidapi.JNI.JavaTypes (%s)" % (base, ", ".join(names)))
            decl.side = side
            found = [decl]
        self.java_decls[key] = found
        return found

    def unit_named(self, name):
        key = fold(name)
        unit = self.units.get(key)
        if unit is None and key not in self.missing_units:
            unit = self._infer_unit(name)
            if unit is None:
                self.missing_units.add(key)
            else:
                self.units[key] = unit
        return unit

    def _infer_unit(self, name):
        """A missing per-class unit: it declares the names of the class it is named after."""
        if self.dotted_index is None:
            self.dotted_index = defaultdict(list)
            for internal in self.classpath.sources:
                self.dotted_index[fold(internal.replace("/", ".").replace("$", "_"))].append(internal)
        candidates = self.dotted_index.get(fold(name), [])
        base = name.rsplit(".", 1)[-1]
        internal = candidates[0] if len(candidates) == 1 else None
        if internal is None and "_" not in base and not candidates:
            internal = name.replace(".", "/")
        if internal is None:
            return None
        unit = Unit("<inferred>", None)
        unit.name, unit.inferred = name, True
        simple = internal.rsplit("/", 1)[-1].replace("$", "_")
        for decl_name, side in (("J" + simple, "instance"), ("J" + simple + "Class", "class"), ("TJ" + simple, "class")):
            decl = Decl(decl_name, "interface", 0, unit)
            decl.java, decl.side = (internal, None), side
            unit.decls[fold(decl_name)].append(decl)
        self.inferred_units.append(name)
        return unit

    def lookup(self, unit, parts):
        """The declarations a (possibly qualified) name finds from unit; [] means a built-in or nothing."""
        key = fold(parts[-1])
        if len(parts) > 1:
            qualifier = fold(".".join(parts[:-1]))
            if qualifier == fold(unit.name):
                return self.decls_in(unit, key)
            if qualifier not in (fold(u) for u in unit.uses):
                raise Problem("unit %s of %s is not in the uses clause" % (".".join(parts[:-1]), ".".join(parts)))
            target = self.unit_named(".".join(parts[:-1]))
            if target is None:
                raise Problem("unit %s is not available" % ".".join(parts[:-1]), soft=True)
            return self.decls_in(target, key)
        found = self.decls_in(unit, key)
        if found:
            return found
        for name in reversed(unit.uses):
            target = self.unit_named(name)
            if target is None:
                raise Problem("unit %s is not available (it might declare %s)" % (name, parts[-1]), soft=True)
            found = self.decls_in(target, key)
            if found:
                return found
        return []

    def decls_in(self, unit, key):
        if fold(unit.name) == JAVA_UNIT and not unit.tagged:
            return self.java_unit_decl(key)
        found = unit.decls.get(key, [])
        full = [d for d in found if d.kind != "forward"]
        return full or found

    def class_of(self, decl):
        """(internal name, None) or (None, why not)."""
        if decl.java is not None:
            return decl.java
        unit = decl.unit
        if decl.kind == "forward":
            full = [d for d in unit.decls[fold(decl.name)] if d.kind != "forward"]
            if len(full) == 1:
                return self.class_of(full[0])
        if decl.signature:
            return (decl.signature, None)
        instance = self.instance_of(decl)
        if instance is not None and instance is not decl:
            return self.class_of(instance)
        return (None, "%s stands for no Java class (no [JavaSignature])" % decl.name)

    def instance_of(self, decl):
        """The instance interface a class-side interface or binding class goes with."""
        unit, key = decl.unit, fold(decl.name)
        if decl.kind == "class" and decl.pair:
            name = decl.pair[1]
        elif key in unit.pairs:
            name = [unit.pairs[key]]
        elif key.endswith("class") and unit.decls.get(key[:-5]):
            name = [decl.name[:-5]]
        elif key.startswith("tj") and unit.decls.get(key[1:]):
            name = [decl.name[1:]]
        else:
            return None
        found = [d for d in unit.decls.get(fold(name[-1]), []) if d.kind in ("interface", "forward")]
        full = [d for d in found if d.kind == "interface"] or found
        return full[0] if len(full) == 1 else None

    def side_of(self, decl):
        if decl.side:
            return decl.side
        key = fold(decl.name)
        if decl.signature:
            decl.side = "instance"
        elif key in decl.unit.pairs or (key.endswith("class") and decl.unit.decls.get(key[:-5])):
            decl.side = "class"
        else:
            decl.side = "instance"
        return decl.side

    def descriptor(self, unit, kind):
        """The JNI type of a Pascal type reference; raises Problem."""
        parts, args = kind
        key = fold(parts[-1])
        if args:
            if key != "tjavaarray" or len(args) != 1:
                raise Problem("%s is no JNI type" % type_text(kind))
            return "[" + self.descriptor(unit, args[0])
        found = self.lookup(unit, parts)
        if not found:
            if len(parts) == 1 and key in PRIMITIVES:
                return PRIMITIVES[key]
            raise Problem("%s is not declared in scope" % type_text(kind))
        if len(found) > 1:
            raise Problem("%s is declared %d times in %s" % (parts[-1], len(found), found[0].unit.name))
        internal, why = self.class_of(found[0])
        if internal is None:
            raise Problem(why)
        return "L%s;" % internal


def type_text(kind):
    parts, args = kind
    text = ".".join(parts)
    return text + ("<%s>" % ", ".join(type_text(a) for a in args) if args else "")


# ---------------------------------------------------------------------------
# The check

class Result:
    __slots__ = ("unit", "member", "verdict", "reason", "derived", "has", "key", "owner")

    def __init__(self, unit, member):
        self.unit, self.member = unit, member
        self.verdict, self.reason, self.derived, self.has, self.key, self.owner = None, "", "", "", None, None


def accessor_field(name):
    key = fold(name)
    if key.startswith(("_get", "_set")) and len(name) > 4:
        return name[4:]
    return None


def check_member(checker, unit, decl, member):
    """Result of one member line (verdict right / wrong / unverifiable)."""
    result = Result(unit, member)
    side = checker.side_of(decl)
    static = side == "class"
    owner, why = checker.class_of(decl)
    name = bare(member.name)
    try:
        params = [checker.descriptor(unit, kind) for _, kind in member.params]
        if member.kind == "property":
            field = None
            if member.read:
                field = accessor_field(member.read)
            if field is None and member.write:
                field = accessor_field(member.write)
            target = ("field", field or name, checker.descriptor(unit, member.result))
        elif accessor_field(name) is not None:
            # The bridge reads the name as a field's accessor, whatever else the line says.
            field = accessor_field(name)
            if fold(name).startswith("_get") and not params and member.result is not None:
                target = ("field", field, checker.descriptor(unit, member.result))
            elif fold(name).startswith("_set") and len(params) == 1 and member.result is None:
                target = ("field", field, params[0])
            else:
                raise Problem("the bridge reads %s as the accessor of field %s, and the line has no accessor's "
                              "parameters and result" % (name, field))
        elif static and fold(name) == "init":
            if member.result is None:
                raise Problem("a constructor needs the class as its result")
            result_class = checker.descriptor(unit, member.result)
            if owner is not None and result_class != "L%s;" % owner:
                raise Problem("the constructor's result %s stands for %s, not %s"
                              % (type_text(member.result), result_class, owner))
            target = ("method", "<init>", "(%s)V" % "".join(params))
        else:
            ret = "V" if member.result is None else checker.descriptor(unit, member.result)
            target = ("method", name, "(%s)%s" % ("".join(params), ret))
    except Problem as problem:
        result.verdict = "unverifiable" if problem.soft else "wrong"
        result.reason = str(problem)
        return result
    kind, java_name, desc = target
    is_static = static and java_name != "<init>"
    result.derived = "%s%s %s %s" % ("static " if is_static else "", kind, java_name, desc)
    if owner is None:
        result.verdict, result.reason = "wrong", why
        return result
    result.derived += " in " + owner
    if kind == "method":
        verdict, where = checker.classpath.find_method(owner, java_name, desc, is_static)
    else:
        verdict, where = checker.classpath.find_field(owner, java_name, desc, is_static)
    if verdict == "found":
        result.verdict, result.owner = "right", where
        result.key = (kind, java_name, desc, is_static)
    elif verdict == "unknown":
        result.verdict, result.reason = "unverifiable", where
    else:
        result.verdict = "wrong"
        result.reason = where or diagnose(checker.classpath, owner, kind, java_name, desc)
        result.has = checker.classpath.members_named(owner, java_name)
        if member.kind != "property" and java_name != name and checker.classpath.has_method_named(owner, name):
            # A method of the class is named like an accessor: the line cannot call it.
            result.reason = "the bridge reads %s as the accessor of field %s (%s), not as the method %s" % (
                name, java_name, result.reason, name)
    return result


_DESC_TYPE = re.compile(r"\[*(?:L[^;]*;|[^L\[()])")


def desc_types(desc):
    """The parameter types and the result of a descriptor (a field: its type)."""
    if not desc.startswith("("):
        return [], desc
    close = desc.index(")")
    return _DESC_TYPE.findall(desc[1:close]), desc[close + 1:]


def same_simple_name(a, b):
    """Two types that differ only in the package of a class (or are equal)."""
    if a == b:
        return True
    if a.lstrip("[") == a or len(a) - len(a.lstrip("[")) != len(b) - len(b.lstrip("[")):
        a, b = a.lstrip("["), b.lstrip("[")
        if not (a.startswith("L") and b.startswith("L")):
            return False
    a, b = a.lstrip("["), b.lstrip("[")
    simple = lambda t: fold(t[1:-1].rsplit("/", 1)[-1].replace("$", "_"))
    return a.startswith("L") and b.startswith("L") and simple(a) == simple(b)


def diagnose(classpath, owner, kind, name, desc):
    """Why no member matches, as far as the class's members of that name tell."""
    params, result = desc_types(desc)
    candidates, current, seen = [], owner, set()
    while current and current not in seen:
        seen.add(current)
        cls = classpath.get(current)
        if cls is None:
            break
        table = cls.methods if kind == "method" else cls.fields
        candidates += [d for (n, d) in table if n == name]
        current = cls.super if name != "<init>" else None
    if not candidates:
        return "the class has no %s named %s" % (kind, name)
    for other in candidates:
        other_params, other_result = desc_types(other)
        if len(other_params) == len(params) and all(map(same_simple_name, params, other_params)) \
                and (result == other_result or same_simple_name(result, other_result)):
            return "a type name stands for another class of the same simple name (has %s)" % other
    if any(len(desc_types(other)[0]) > len(params) for other in candidates):
        return "the class has no such %s: parameters are missing" % kind
    return "the class has no such %s" % kind


def reason_class(reason):
    """The category a wrong line's reason falls in, for the summary."""
    for pattern, label in ((r"as the accessor of field", "a method named as a field accessor"),
                           (r"ambiguous in Androidapi", "ambiguous java unit name"),
                           (r"declared \d+ times", "name declared twice"),
                           (r"not declared in scope", "type not declared"),
                           (r"not in the uses clause", "qualifier not used"),
                           (r"constructor", "constructor result"),
                           (r"another class of the same simple name", "a name binds another class"),
                           (r"parameters are missing", "parameters missing"),
                           (r"has it as a", "static-ness"),
                           (r"no Java class", "type stands for no class"),
                           (r"no JNI type", "no JNI type")):
        if re.search(pattern, reason):
            return label
    return "no such member"


def interface_faults(decl):
    """Pascal faults inside one interface: names declared twice, overloads."""
    faults = []
    live = [m for m in decl.members if not m.commented]
    routines = defaultdict(list)
    properties = defaultdict(list)
    for member in live:
        (properties if member.kind == "property" else routines)[fold(bare(member.name))].append(member)
    for key, group in properties.items():
        if len(group) > 1 or key in routines:
            faults.append((group[0].line, "%s is declared twice in %s" % (bare(group[0].name), decl.name)))
    for key, group in routines.items():
        if len(group) < 2:
            continue
        if any("overload" not in m.directives for m in group):
            faults.append((group[0].line, "%s is declared %d times in %s, not all with overload"
                           % (bare(group[0].name), len(group), decl.name)))
        seen = {}
        for member in group:
            params = tuple(fold(type_text(kind)) for _, kind in member.params)
            if params in seen:
                faults.append((member.line, "%s is declared twice in %s with the same parameter types"
                               % (bare(member.name), decl.name)))
            seen[params] = member
    return faults


def unit_faults(unit):
    faults = list(unit.faults)
    for key, group in unit.decls.items():
        full = [d for d in group if d.kind != "forward"]
        forwards = [d for d in group if d.kind == "forward"]
        if len(full) > 1 or len(forwards) > 1:
            faults.append((group[-1].line, "%s is declared %d times" % (group[0].name, len(full) or len(forwards))))
    for decl in unit.order:
        if decl.kind == "interface":
            faults.extend(interface_faults(decl))
    return sorted(set(faults))


def ancestors(checker, decl):
    """The interface and its Pascal parents in the same or other units."""
    chain, current, seen = [], decl, set()
    while current is not None and id(current) not in seen:
        seen.add(id(current))
        chain.append(current)
        if not current.parent:
            break
        try:
            found = checker.lookup(current.unit, current.parent)
        except Problem:
            break
        current = found[0] if len(found) == 1 and found[0].kind == "interface" else None
    return chain


class Report:
    def __init__(self):
        self.results = []
        self.commented = 0
        self.faults = []        # (unit, line, message)
        self.parents = []       # (unit, decl, message)
        self.missing = []       # (class, member text, reason)
        self.twice = []         # (unit, interface, member text, count)
        self.converted = 0


def run_check(checker, report):
    checked_units = [u for u in list(checker.units.values()) if u.checked]
    checked_units.sort(key=lambda u: u.name)
    by_class = defaultdict(list)     # internal name -> [(decl, side)]
    results_of = {}                  # id(decl) -> [Result]
    for unit in checked_units:
        for line, message in unit_faults(unit):
            report.faults.append((unit, line, message))
        for decl in unit.order:
            if decl.kind != "interface":
                continue
            side = checker.side_of(decl)
            owner, _ = checker.class_of(decl)
            if owner:
                by_class[owner].append((decl, side))
            results = []
            for member in decl.members:
                outcome = check_member(checker, unit, decl, member)
                if member.commented:
                    report.commented += 1
                else:
                    report.results.append(outcome)
                results.append(outcome)
            results_of[id(decl)] = results
            check_parent(checker, unit, decl, owner, report)
    check_completeness(checker, report, by_class, results_of)


def check_parent(checker, unit, decl, owner, report):
    if not decl.parent or fold(decl.parent[-1]) in ("jobject", "jobjectclass", "ijavainstance"):
        return
    try:
        found = checker.lookup(unit, decl.parent)
    except Problem as problem:
        if not problem.soft:
            report.parents.append((unit, decl, str(problem)))
        return
    if len(found) != 1:
        report.parents.append((unit, decl, "parent %s: %s" % (".".join(decl.parent), "not declared" if not found
                                                              else "declared %d times" % len(found))))
        return
    parent, why = checker.class_of(found[0])
    if owner is None or parent is None:
        if why:
            report.parents.append((unit, decl, why))
        return
    supertypes = checker.classpath.supertypes(owner)
    if supertypes is not None and parent not in supertypes:
        report.parents.append((unit, decl, "parent %s stands for %s, no supertype of %s"
                               % (".".join(decl.parent), parent, owner)))


def member_text(kind, name, desc, static):
    return "%s%s %s%s%s" % ("static " if static and name != "<init>" else "", kind, name,
                            " " if kind == "field" else "", desc)


def target_name(member, side):
    """The Java member name a line asks JNI for (before its types are known)."""
    name = bare(member.name)
    if member.kind == "property":
        return accessor_field(member.read or "") or accessor_field(member.write or "") or name
    if accessor_field(name) is not None:
        return accessor_field(name)
    if side == "class" and fold(name) == "init":
        return "<init>"
    return name


def parameter_count(desc):
    """How many parameters a method descriptor has (0 for a field)."""
    if not desc.startswith("("):
        return 0
    return len(re.findall(r"\[*(?:L[^;]*;|[^L\[])", desc[1:desc.index(")")]))


def check_completeness(checker, report, by_class, results_of):
    for owner in sorted(by_class):
        if owner not in checker.classpath.inputs:
            continue
        cls = checker.classpath.get(owner)
        if cls is None or not cls.access & ACC_PUBLIC:
            continue
        report.converted += 1
        declared, commented, named = set(), set(), defaultdict(set)
        for decl, side in by_class[owner]:
            per_interface = defaultdict(int)
            for interface in ancestors(checker, decl):
                for outcome in results_of.get(id(interface), []):
                    member = outcome.member
                    if member.commented:
                        # By the member the bridge would read, and by the line's own name: a method
                        # named like a field accessor is left out as a method.
                        commented.update([outcome.key, (side, target_name(member, side), len(member.params)),
                                          (side, bare(member.name), len(member.params))])
                        continue
                    named[(side, target_name(member, side))].add(outcome.verdict)
                    if member.kind != "property" and accessor_field(bare(member.name)) is not None:
                        named[(side, bare(member.name))].add("accessor")
                    if outcome.key is None:
                        continue
                    declared.add(outcome.key)
                    if interface is decl:
                        role = "property" if member.kind == "property" else \
                            fold(member.name)[:4] if accessor_field(member.name) else "routine"
                        per_interface[(outcome.key, role)] += 1
            for (key, role), count in per_interface.items():
                if count > 1:
                    report.twice.append((decl.unit, decl.name, member_text(*key), count))
        for kind, table in (("field", cls.fields), ("method", cls.methods)):
            for (name, desc), flags in sorted(table.items()):
                if not flags & ACC_PUBLIC or flags & ACC_SYNTHETIC or name == "<clinit>":
                    continue
                static = bool(flags & ACC_STATIC) and name != "<init>"
                key = (kind, name, desc, static)
                if key in declared:
                    continue
                side = "class" if static or name == "<init>" else "instance"
                other = "instance" if side == "class" else "class"
                if not is_identifier("init" if name == "<init>" else name):
                    reason = "name is no Pascal identifier"
                elif key in commented or (side, name, parameter_count(desc)) in commented:
                    reason = "left out as a commented line"
                elif "accessor" in named.get((side, name), ()):
                    reason = "declared, but the bridge reads its name as a field accessor"
                elif "wrong" in named.get((side, name), ()):
                    reason = "declared, but its line binds wrongly"
                elif "unverifiable" in named.get((side, name), ()):
                    reason = "declared, but its line cannot be verified"
                elif named.get((other, name)):
                    reason = "declared on the %s side only" % other
                elif any(n != name and fold(n) == fold(name) and s == side for s, n in named):
                    reason = "name differs only in case from a declared one"
                else:
                    reason = "not declared"
                report.missing.append((owner, member_text(*key), reason))


# ---------------------------------------------------------------------------
# Output

def summarize(report, checker, verbose, out):
    counts = defaultdict(int)
    for outcome in report.results:
        counts[outcome.verdict] += 1
    wrong = [r for r in report.results if r.verdict == "wrong"]
    if verbose:
        for unit, line, message in report.faults:
            out.write("FAULT %s:%d: %s\n" % (unit.name, line, message))
        for unit, decl, message in report.parents:
            out.write("PARENT %s:%d: %s: %s\n" % (unit.name, decl.line, decl.name, message))
        for outcome in wrong:
            out.write("WRONG %s:%d: %s\n      derived: %s\n      %s%s\n" % (
                outcome.unit.name, outcome.member.line, outcome.unit.line_text(outcome.member.line),
                outcome.derived or "none", outcome.reason, ("; class file has: " + outcome.has) if outcome.has else ""))
    if verbose > 1:
        for outcome in report.results:
            if outcome.verdict == "unverifiable":
                out.write("UNVERIFIABLE %s:%d: %s: %s\n" % (outcome.unit.name, outcome.member.line,
                                                             outcome.unit.line_text(outcome.member.line),
                                                             outcome.reason))
        for owner, text, reason in report.missing:
            out.write("MISSING %s: %s (%s)\n" % (owner, text, reason))
        for unit, interface, text, count in report.twice:
            out.write("TWICE %s: %s: %s declared %d times\n" % (unit.name, interface, text, count))
        for origin, entry in checker.classpath.duplicates:
            out.write("DUPLICATE ENTRY %s: %s (the last copy is checked)\n" % (origin, entry))
        for origin, message in checker.classpath.unreadable:
            out.write("UNREADABLE %s: %s\n" % (origin, message))
        if checker.inferred_units:
            out.write("INFERRED UNITS %d: %s\n" % (len(checker.inferred_units), " ".join(checker.inferred_units)))
    out.write("member check: %d member lines checked: %d right, %d wrong, %d unverifiable; "
              "%d left out by comment; public members of %d classes: %d missing, %d declared twice; "
              "%d unit faults, %d wrong parents\n" % (
                  len(report.results), counts["right"], counts["wrong"], counts["unverifiable"], report.commented,
                  report.converted, len(report.missing), len(report.twice), len(report.faults),
                  len(report.parents)))
    if wrong:
        by = defaultdict(int)
        for outcome in wrong:
            by[reason_class(outcome.reason)] += 1
        out.write("  wrong by reason: %s\n" % ", ".join("%s %d" % kv for kv in sorted(by.items(), key=lambda kv: -kv[1])))
    if report.missing:
        by = defaultdict(int)
        for _, _, reason in report.missing:
            by[reason] += 1
        out.write("  missing by reason: %s\n" % ", ".join("%s %d" % kv for kv in sorted(by.items(), key=lambda kv: -kv[1])))
    return counts["wrong"] + len(report.faults) + len(report.parents)


def unit_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for file in sorted(os.listdir(path)):
                if file.lower().endswith(".pas"):
                    yield os.path.join(path, file)
        else:
            yield path


def check(units, classes, classpath_inputs, scope, bridge, jdk, table):
    """Reads everything, checks the units; returns the checker and its report."""
    classpath = ClassPath()
    for path in classes:
        classpath.add(path, True)
    for path in classpath_inputs:
        classpath.add(path, False)
    if jdk:
        classpath.add_jdk(jdk)
    checker = Checker(classpath, table)
    for path in unit_files([folder for folder in bridge if os.path.isdir(folder)]):
        checker.add_unit(read_unit(path), False)
    for path in unit_files(scope):
        checker.add_unit(read_unit(path), False)
    for path in unit_files(units):
        checker.add_unit(read_unit(path), True)
    checker.prepare_bridge_units()
    report = Report()
    run_check(checker, report)
    return checker, report


EXIT_CLEAN = 0
EXIT_FOUND = 1
EXIT_USAGE = 2
EXIT_BROKEN = 3


def main(argv=None):
    """Runs the command; returns its exit status (see the module's text)."""
    try:
        return run_command(argv)
    except Exception:  # whatever it was, the report is incomplete
        traceback.print_exc()
        return EXIT_BROKEN


def run_command(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks that member lines of units bind their Java members.")
    parser.add_argument("units", nargs="*", help=".pas files or folders to check")
    parser.add_argument("--classes", action="append", default=[], help="what the units were made from")
    parser.add_argument("--classpath", action="append", default=[], help="more class files, for supertypes")
    parser.add_argument("--scope", action="append", default=[], help="units in scope that are not checked")
    parser.add_argument("--bridge", action="append",
                        help="folder of bridge units (repeatable; default: the stand-ins in fixtures/pascal)")
    parser.add_argument("--jdk", default=os.environ.get("MEMBER_CHECK_JDK", DEFAULT_JDK),
                        help="JDK folder with jmods/, or 'none'")
    parser.add_argument("--java-table-cache", help="file to keep the java unit's table in between runs")
    parser.add_argument("--ambiguous", action="store_true", help="print the ambiguous java unit names and stop")
    parser.add_argument("--no-fail", action="store_true", help="exit 0 even when lines are wrong")
    parser.add_argument("-v", "--verbose", action="count", default=0)
    args = parser.parse_args(argv)

    if args.jdk == "none" or not os.path.isdir(os.path.join(args.jdk, "jmods")):
        if args.ambiguous or args.jdk != "none":
            sys.stderr.write("member_check: no JDK jmods in %s\n" % args.jdk)
            return EXIT_USAGE
        table = {}
    else:
        table = java_table(args.jdk, args.java_table_cache)
    if args.ambiguous:
        for key in sorted(table):
            base, internal, names = table[key]
            if internal is None:
                sys.stdout.write("J%s: %s\n" % (base, " ".join(n.replace("/", ".") for n in names)))
        return EXIT_CLEAN
    if not args.units or not args.classes:
        parser.error("give the units to check and --classes")

    bridge = args.bridge or [os.path.join(here, "fixtures", "pascal")]
    checker, report = check(args.units, args.classes, args.classpath, args.scope, bridge,
                            None if args.jdk == "none" else args.jdk, table)
    failures = summarize(report, checker, args.verbose, sys.stdout)
    return EXIT_FOUND if failures and not args.no_fail else EXIT_CLEAN


if __name__ == "__main__":
    sys.exit(main())
