#!/usr/bin/env python3
"""Cross-checks quillon's class-file listing against `javap -v -p`.

For every class file given (folders are searched for *.class), quillon is run
in a scratch folder (the unit it writes there is ignored) and javap is run on
the same file; the two accounts of the file are then compared:

  * constant pool: slot numbers, tag names, the referenced slots (#a, #a.#b,
    #a:#b and kind:#b map to quillon's Index / NameIndex columns), Integer
    and Long values exactly, Float and Double values numerically and against
    the 15-digit general format quillon uses, Utf8 texts;
  * class header: access flags (and their names), this/super class slot and
    name, interface, field, method and attribute counts;
  * fields and methods, in file order: flags, name, descriptor, the names of
    their attributes (with the attributes nested in Code), ConstantValue
    (the entry's tag and value), Signature index and text, LineNumberTable
    rows, LocalVariableTable rows (name and descriptor per row) and
    LocalVariableTypeTable row counts;
  * class attributes: names, SourceFile, Signature, InnerClasses rows.

Texts. quillon shows one character per byte of the modified UTF-8 (decoded
as Windows-1252, with the five bytes that code page leaves undefined kept as
the C1 controls of the same number) and writes every character below 32 as
"#<code>". javap shows decoded text, escapes controls in Utf8 entries as
\\t, \\n, \\uXXXX ..., prints a lone surrogate as "?" and trims trailing
blanks from its lines. javap's text is therefore unescaped, encoded as
modified UTF-8 and turned into quillon's form; trailing blanks are ignored on
both sides, and a "?" from javap also matches the three bytes of a lone
surrogate.

Tolerated javap differences: javap 25 names some Module and Package entries
"Unknown" (their slot reference is still compared).

Exit status: 0 when everything matches, 1 on any mismatch, 2 when the tools
cannot be run.
"""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

JAVAP_OPTIONS = ["-J-Dfile.encoding=UTF-8", "-J-Dstdout.encoding=UTF-8",
                 "-J-Dsun.stdout.encoding=UTF-8", "-J-Duser.language=en", "-v", "-p"]
JAVAP_BATCH = 40
MAX_REPORTED_PER_CLASS = 40
QUILLON_TIMEOUT = 120

# ---------------------------------------------------------------------------
# Texts


def _cp1252_table():
    table = []
    for b in range(256):
        try:
            table.append(bytes([b]).decode("cp1252"))
        except UnicodeDecodeError:
            table.append(chr(b))  # 0x81, 0x8D, 0x8F, 0x90, 0x9D stay C1 controls
    return table


CP1252 = _cp1252_table()


def escape_controls(text):
    return "".join("#%d" % ord(c) if ord(c) < 32 else c for c in text)


def visible(text):
    """For the report: characters a terminal would not show become <U+XXXX>."""
    return "".join(c if c == " " or c.isprintable() else "<U+%04X>" % ord(c) for c in text)


def utf16_units(text):
    """Python text to UTF-16 code units (supplementary characters split)."""
    units = []
    for c in text:
        cp = ord(c)
        if cp > 0xFFFF:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return units


def modified_utf8(text):
    out = bytearray()
    for u in utf16_units(text):
        if 1 <= u <= 0x7F:
            out.append(u)
        elif u <= 0x7FF:
            out += bytes([0xC0 | (u >> 6), 0x80 | (u & 0x3F)])
        else:
            out += bytes([0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F)])
    return bytes(out)


def quillon_form(text):
    """What quillon lists for a Utf8 entry holding `text`."""
    return escape_controls("".join(CP1252[b] for b in modified_utf8(text)))


# A lone surrogate is three bytes ED (A0..BF) (80..BF) in modified UTF-8.
_LONE_SURROGATE = "%s[%s][%s]" % (
    re.escape(CP1252[0xED]),
    "".join(re.escape(CP1252[b]) for b in range(0xA0, 0xC0)),
    "".join(re.escape(CP1252[b]) for b in range(0x80, 0xC0)))

_JAVAP_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "b": "\b", "f": "\f",
                  '"': '"', "'": "'", "\\": "\\"}


def unescape_javap(text):
    """Undoes the escapes javap uses in Utf8 and String entries."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "u" and re.fullmatch(r"[0-9a-fA-F]{4}", text[i + 2:i + 6]):
                out.append(chr(int(text[i + 2:i + 6], 16)))
                i += 6
                continue
            if n in _JAVAP_ESCAPES:
                out.append(_JAVAP_ESCAPES[n])
                i += 2
                continue
        out.append(c)
        i += 1
    return "".join(out)


def same_text(quillon_text, javap_text):
    """quillon_text: as listed; javap_text: decoded (escapes already undone)."""
    q = quillon_text.rstrip(" ")
    javap_text = javap_text.rstrip(" ")
    if q == quillon_form(javap_text).rstrip(" "):
        return True
    if "?" not in javap_text:
        return False
    parts = [re.escape(quillon_form(p)) for p in javap_text.split("?")]
    return re.fullmatch(("(?:\\?|%s)" % _LONE_SURROGATE).join(parts), q) is not None


# ---------------------------------------------------------------------------
# Numbers


def general15(x):
    """The value text of a double: 15 significant digits, general format."""
    if math.isnan(x):
        return "NAN"
    if math.isinf(x):
        return "INF" if x > 0 else "-INF"
    if x == 0:
        return "0"
    sign = "-" if x < 0 else ""
    mantissa, exponent = ("%.14e" % abs(x)).split("e")
    digits = mantissa.replace(".", "").rstrip("0")
    exp = int(exponent)
    if -4 <= exp < 15:
        if exp >= 0:
            whole = digits[:exp + 1].ljust(exp + 1, "0")
            fraction = digits[exp + 1:]
        else:
            whole = "0"
            fraction = "0" * (-exp - 1) + digits
        text = whole + ("." + fraction if fraction else "")
    else:
        text = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        text += "E" + ("-" if exp < 0 else "") + str(abs(exp))
    return sign + text


def parse_java_float(text, single):
    """A javap Float ("0.1f", "NaNf", "-Infinityf") or Double ("1.0E20d")."""
    body = text[:-1] if text[-1:] in ("f", "d") else text
    value = float(body.replace("Infinity", "inf"))
    if single and math.isfinite(value):
        value = struct.unpack(">f", struct.pack(">f", value))[0]
    return value


def parse_quillon_float(text):
    special = {"INF": math.inf, "-INF": -math.inf, "NAN": math.nan}
    return special[text] if text in special else float(text)


def same_number(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    return math.isclose(a, b, rel_tol=1e-14, abs_tol=0.0)


# ---------------------------------------------------------------------------
# Access-flag names as quillon lists them (bit 2^k is row k).

FLAG_NAMES = {
    "field": ["public", "private", "protected", "static", "final", "INVALID_____", "volatile",
              "transient", "0", "0", "0", "0", "synthetic", "0", "enum", "0"],
    "method": ["public", "private", "protected", "static", "final", "snychronized", "bridge",
               "varargs", "native", "0", "abstract", "strict", "synthetic", "0", "0", "0"],
    "class": ["public", "", "0", "static", "final", "super", "", "", "", "interface", "abstract",
              "", "synthetic", "annotation", "enum", "0"],
}


def flags_text(flags, kind):
    if flags == 0:
        return ""
    names = [FLAG_NAMES[kind][k] for k in range(16) if flags & (1 << k)]
    return "; ".join(names)


# ---------------------------------------------------------------------------
# quillon's listing


@dataclass
class QPoolEntry:
    tag: str
    value: str
    index: int
    name_index: int
    text: str


@dataclass
class QAttr:
    number: int
    name_index: int
    name: str
    length: int = 0
    body: list = field(default_factory=list)


@dataclass
class QMember:
    flags: int = 0
    flags_text: str = ""
    name_index: int = 0
    name: str = ""
    desc_index: int = 0
    desc: str = ""
    attr_count: int = 0
    attrs: list = field(default_factory=list)


@dataclass
class QListing:
    pool_count: int = -1
    pool: dict = field(default_factory=dict)
    flags: int = -1
    flags_text: str = ""
    this_index: int = -1
    this_name: str = ""
    super_index: int = -1
    super_name: str = ""
    counts: dict = field(default_factory=dict)
    interfaces: list = field(default_factory=list)
    fields: list = field(default_factory=list)
    methods: list = field(default_factory=list)
    class_attrs: list = field(default_factory=list)
    errors: list = field(default_factory=list)


RE_POOL = re.compile(r"#(\d{4,}): (.{20})([^ #]*)(?:#(\d{4,})| {5})(?:\.#(\d{4,}) | {6})(?://  (.*))?")
RE_ATTR_INDEX = re.compile(r"A: (\d{2,}) name_index: (\d{4,})")
RE_ATTR_LENGTH = re.compile(r"A: (\d{2,}) attr_length: (-?\d+)")
GROUP_RULE = "-" * 20


class ListingError(Exception):
    pass


class QuillonParser:
    def __init__(self, text, file_name):
        self.lines = text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.pos = 0
        self.file_name = file_name
        self.out = QListing()

    def peek(self):
        return self.lines[self.pos] if self.pos < len(self.lines) else None

    def take(self):
        line = self.peek()
        if line is None:
            raise ListingError("listing ends early (after line %d)" % self.pos)
        self.pos += 1
        return line

    def expect(self, pattern, what):
        line = self.take()
        m = re.fullmatch(pattern, line)
        if not m:
            raise ListingError("line %d: expected %s, got %r" % (self.pos, what, line))
        return m

    def error_line(self):
        line = self.peek()
        if line is not None and line.startswith("!Error: "):
            self.out.errors.append("line %d: %s" % (self.pos + 1, line))
            self.pos += 1
            return True
        return False

    def parse(self):
        name = escape_controls(self.file_name)
        rule = "=" * len(utf16_units(self.file_name))
        self.expect(re.escape(rule), "banner rule")
        self.expect(re.escape(name), "file-name line")
        self.expect(re.escape(rule), "banner rule")
        self.expect(r"Magic: CAFEBABE", "magic line")
        self.out.pool_count = int(self.expect(r"constant_pool_count: (\d{4,})", "pool count")[1])
        while self.peek() is not None and self.peek().startswith("#"):
            line = self.take()
            m = RE_POOL.fullmatch(line)
            if not m:
                raise ListingError("line %d: unreadable pool entry %r" % (self.pos, line))
            slot = int(m[1])
            self.out.pool[slot] = QPoolEntry(m[2].rstrip(" "), m[3], int(m[4] or 0),
                                             int(m[5] or 0), m[6] if m[6] is not None else "")
        m = self.expect(r"acess_flags \$([0-9A-F]{4,}) (.*)", "class-flags line")
        self.out.flags, self.out.flags_text = int(m[1], 16), m[2]
        m = self.expect(r"this_class: (\d{4,}) (.*)", "this-class line")
        self.out.this_index, self.out.this_name = int(m[1]), m[2]
        m = self.expect(r"super_class: (\d{4,}) (.*)", "super-class line")
        self.out.super_index, self.out.super_name = int(m[1]), m[2]

        for group in ("Interfaces", "Fields", "Methods"):
            self.expect(re.escape(GROUP_RULE), "group rule")
            count = int(self.expect(group + r": (\d{4,})", group + " header")[1])
            self.out.counts[group] = count
            self.expect(re.escape(GROUP_RULE), "group rule")
            for _ in range(count):
                if self.error_line():
                    continue
                if group == "Interfaces":
                    self.out.interfaces.append(self.expect(r"Interface: (.*)", "interface line")[1])
                else:
                    member = self.member()
                    (self.out.fields if group == "Fields" else self.out.methods).append(member)

        self.expect(r"Attributes", "class-attributes header")
        self.expect(r"-{10}", "class-attributes rule")
        self.out.class_attrs = self.attributes(stop_at_blank=False)
        while self.peek() is not None:
            if not self.error_line():
                raise ListingError("line %d: unexpected %r" % (self.pos + 1, self.take()))
        return self.out

    def member(self):
        member = QMember()
        m = self.expect(r"Access Flags: \$([0-9A-F]{4,}) (.*)", "member-flags line")
        member.flags, member.flags_text = int(m[1], 16), m[2]
        m = self.expect(r"Name_index: (\d{4,}) (.*)", "member-name line")
        member.name_index, member.name = int(m[1]), m[2]
        m = self.expect(r"descriptor_index: (\d{4,}) (.*)", "member-descriptor line")
        member.desc_index, member.desc = int(m[1]), m[2]
        member.attr_count = int(self.expect(r"attributes_count: (\d{4,})", "attribute count")[1])
        member.attrs = self.attributes(stop_at_blank=True)
        self.expect(r"", "empty line after a member")
        return member

    def attributes(self, stop_at_blank):
        attrs = []
        while True:
            line = self.peek()
            if line is None or (stop_at_blank and line == ""):
                return attrs
            if self.error_line():
                continue
            m = RE_ATTR_INDEX.fullmatch(line)
            if not m:
                raise ListingError("line %d: expected an attribute, got %r" % (self.pos + 1, line))
            self.pos += 1
            attr = QAttr(int(m[1]), int(m[2]), "")
            if attr.name_index != 0:
                attr.name = self.expect(r"text : (.*)", "attribute-name line")[1]
            m = self.expect(RE_ATTR_LENGTH.pattern, "attribute-length line")
            if int(m[1]) != attr.number:
                raise ListingError("line %d: attribute number %s after %d" % (self.pos, m[1], attr.number))
            attr.length = int(m[2])
            while True:
                line = self.peek()
                if line is None or line == "" or line.startswith("!Error: ") or RE_ATTR_INDEX.fullmatch(line):
                    break
                attr.body.append(self.take())
            attrs.append(attr)


# ---------------------------------------------------------------------------
# javap's account


@dataclass
class JPoolEntry:
    tag: str
    rest: str   # the text after the tag column, "//" comment removed (not for Utf8)


@dataclass
class JAttr:
    name: str
    lines: list = field(default_factory=list)   # the header line's remainder, then content
    nested: list = field(default_factory=list)  # for Code: its own attributes


@dataclass
class JMember:
    decl: str
    descriptor: str = ""
    flags: int = -1
    attrs: list = field(default_factory=list)


@dataclass
class JClass:
    flags: int = -1
    this_index: int = -1
    super_index: int = -1
    counts: dict = field(default_factory=dict)
    pool: dict = field(default_factory=dict)
    members: list = field(default_factory=list)
    class_attrs: list = field(default_factory=list)


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def parse_javap(lines):
    jc = JClass()
    i = 0
    while i < len(lines) and lines[i] != "Constant pool:":
        line = lines[i]
        m = re.match(r"  flags: \(0x([0-9a-fA-F]+)\)", line)
        if m:
            jc.flags = int(m[1], 16)
        m = re.match(r"  this_class: #(\d+)", line)
        if m:
            jc.this_index = int(m[1])
        m = re.match(r"  super_class: #(\d+)", line)
        if m:
            jc.super_index = int(m[1])
        m = re.match(r"  interfaces: (\d+), fields: (\d+), methods: (\d+), attributes: (\d+)", line)
        if m:
            jc.counts = dict(zip(("Interfaces", "Fields", "Methods", "Attributes"),
                                 map(int, m.groups())))
        i += 1
    i += 1
    while i < len(lines) and lines[i] != "{":
        line = lines[i]
        m = re.match(r"\s*#(\d+) = ", line)
        if not m:
            raise ListingError("javap: unreadable pool line %r" % line)
        rest = line[m.end():]
        tag = rest[:18].rstrip(" ")
        value = rest[19:]
        if tag != "Utf8":
            value = value.split("//")[0].strip()
        jc.pool[int(m[1])] = JPoolEntry(tag, value)
        i += 1
    i += 1
    member = None
    attr = None
    while i < len(lines) and lines[i] != "}":
        line = lines[i]
        i += 1
        if line == "":
            member = attr = None
            continue
        ind = indent_of(line)
        if ind == 2 and member is None:
            member = JMember(line.strip())
            jc.members.append(member)
            attr = None
            continue
        if member is None:
            raise ListingError("javap: unexpected member line %r" % line)
        if ind == 4:
            m = re.fullmatch(r" {4}descriptor: (.*)", line)
            if m:
                member.descriptor = m[1]
                continue
            m = re.match(r" {4}flags: \(0x([0-9a-fA-F]+)\)", line)
            if m:
                member.flags = int(m[1], 16)
                continue
            m = re.fullmatch(r" {4}([A-Z]\w*):(.*)", line)
            if m:
                attr = JAttr(m[1], [m[2].strip()])
                member.attrs.append(attr)
                continue
        if attr is None:
            raise ListingError("javap: unexpected line %r" % line)
        if attr.name == "Code" and ind == 6 and not re.match(r" +\d+: ", line):
            m = re.fullmatch(r" {6}([A-Z]\w*):(.*)", line)
            if m:
                attr.nested.append(JAttr(m[1], [m[2].strip()]))
                continue
            if not line.startswith("      stack=") and line.strip() != "Exception table:":
                raise ListingError("javap: unexpected Code line %r" % line)
            attr.nested.append(JAttr("", [line.strip()]))  # code part, dropped below
            continue
        if attr.name == "Code" and attr.nested:
            attr.nested[-1].lines.append(line.strip())
        else:
            attr.lines.append(line.strip())
    for member in jc.members:
        for a in member.attrs:
            a.nested = [n for n in a.nested if n.name]
    i += 1
    for line in lines[i:]:
        m = re.fullmatch(r"([A-Z]\w*):(.*)", line)
        if m:
            jc.class_attrs.append(JAttr(m[1], [m[2].strip()]))
        elif jc.class_attrs:
            jc.class_attrs[-1].lines.append(line)
        elif line.strip():
            raise ListingError("javap: unexpected class attribute line %r" % line)
    return jc


def run_javap(javap, paths):
    """Maps each real path to its javap lines, or to an error text."""
    results = {}
    for start in range(0, len(paths), JAVAP_BATCH):
        batch = paths[start:start + JAVAP_BATCH]
        proc = subprocess.run([javap] + JAVAP_OPTIONS + batch, capture_output=True)
        text = proc.stdout.decode("utf-8", errors="surrogateescape")
        current = None
        for line in text.split("\n"):
            if line.startswith("Classfile "):
                current = os.path.realpath(line[len("Classfile "):])
                results[current] = []
                continue
            if current is not None:
                results[current].append(line)
        for p in batch:
            if os.path.realpath(p) not in results:
                results[os.path.realpath(p)] = "javap failed: " + \
                    proc.stderr.decode("utf-8", errors="replace").strip()[:500]
    return results


# ---------------------------------------------------------------------------
# Comparison

TAG_OF_CONSTANT = {"int": "CONSTANT_Integer", "long": "CONSTANT_Long", "float": "CONSTANT_Float",
                   "double": "CONSTANT_Double", "String": "CONSTANT_String"}


class Comparer:
    # What was compared, summed over all classes, for the closing figures.
    totals = {"pool entries": 0, "members": 0, "attributes": 0,
              "line-number rows": 0, "local-variable rows": 0}

    def __init__(self, q, j):
        self.q = q
        self.j = j
        self.diffs = []

    def diff(self, where, quillon, javap):
        self.diffs.append((where, quillon, javap))

    # javap pool lookups -------------------------------------------------
    def jtext(self, slot):
        """Decoded text of a javap Utf8 slot, or None."""
        e = self.j.pool.get(slot)
        return unescape_javap(e.rest) if e is not None and e.tag == "Utf8" else None

    def jclass_name(self, slot):
        e = self.j.pool.get(slot)
        if e is None or e.tag != "Class":
            return None
        m = re.fullmatch(r"#(\d+)", e.rest)
        return self.jtext(int(m[1])) if m else None

    def check_text(self, where, quillon_text, javap_text):
        if javap_text is None:
            self.diff(where, quillon_text, "(no such text in javap's pool)")
        elif not same_text(quillon_text, javap_text):
            self.diff(where, quillon_text, quillon_form(javap_text) + "   [javap: %s]" % visible(javap_text))

    # the parts --------------------------------------------------------------
    def pool(self):
        q, j = self.q, self.j
        for slot in sorted(set(q.pool) | set(j.pool)):
            where = "pool #%04d" % slot
            qe, je = q.pool.get(slot), j.pool.get(slot)
            if qe is None or je is None:
                self.diff(where, qe.tag if qe else "(no line)", je.tag if je else "(no entry)")
                continue
            self.pool_entry(where, qe, je)
            Comparer.totals["pool entries"] += 1
        last = max(j.pool) if j.pool else 0
        expected_count = last + (2 if last and j.pool[last].tag in ("Long", "Double") else 1)
        if q.pool_count != expected_count:
            self.diff("constant_pool_count", str(q.pool_count), str(expected_count))

    def pool_entry(self, where, qe, je):
        tag = je.tag
        if tag == "Unknown" and qe.tag in ("Module", "Package"):
            tag = qe.tag  # javap 25 lists some Module and Package entries as "Unknown"
        if qe.tag != tag:
            self.diff(where + " tag", qe.tag, je.tag)
            return
        got = "value=%r index=%d name_index=%d text=%r" % (qe.value, qe.index, qe.name_index, qe.text)
        r = je.rest
        if tag == "Utf8":
            if qe.value or qe.index or qe.name_index:
                self.diff(where + " Utf8 columns", got, "text only")
            self.check_text(where + " Utf8", qe.text, unescape_javap(r))
            return
        if tag in ("Integer", "Long"):
            expected = r[:-1] if tag == "Long" else r
            if qe.value != expected or qe.index or qe.name_index or qe.text:
                self.diff(where + " " + tag, got, r)
            return
        if tag in ("Float", "Double"):
            jv = parse_java_float(r, tag == "Float")
            try:
                qv = parse_quillon_float(qe.value)
            except ValueError:
                qv = math.nan if qe.value != "NAN" else 0.0
            # The text is checked first: DBL_MAX rounded to 15 digits no longer fits a double.
            if qe.value != general15(jv):
                kind = " value text" if same_number(qv, jv) else " value"
                self.diff(where + " " + tag + kind, qe.value, general15(jv) + "   [javap: %s]" % r)
            if qe.index or qe.name_index or qe.text:
                self.diff(where + " " + tag + " columns", got, r)
            return
        patterns = {
            "Class": r"#(\d+)()", "String": r"#(\d+)()", "MethodType": r"#(\d+)()",
            "Module": r"#(\d+)()", "Package": r"#(\d+)()",
            "Fieldref": r"#(\d+)\.#(\d+)", "Methodref": r"#(\d+)\.#(\d+)",
            "InterfaceMethodref": r"#(\d+)\.#(\d+)",
            "NameAndType": r"#(\d+):#(\d+)", "InvokeDynamic": r"#(\d+):#(\d+)",
            "Dynamic": r"#(\d+):#(\d+)", "MethodHandle": r"(\d+):#(\d+)",
        }
        if tag not in patterns:
            self.diff(where + " tag", qe.tag, je.tag + " (not checked by this script)")
            return
        m = re.fullmatch(patterns[tag], r)
        if not m:
            self.diff(where + " " + tag, got, "unreadable javap entry %r" % r)
            return
        index, name_index = int(m[1]), int(m[2] or 0)
        if (qe.index, qe.name_index) != (index, name_index) or qe.value or qe.text:
            self.diff(where + " " + tag, got, r)

    def header(self):
        q, j = self.q, self.j
        if q.flags != j.flags:
            self.diff("class flags", "$%04X" % q.flags, "0x%04x" % j.flags)
        if q.flags_text != flags_text(q.flags, "class"):
            self.diff("class flag names", q.flags_text, flags_text(q.flags, "class"))
        if q.this_index != j.this_index:
            self.diff("this_class", str(q.this_index), str(j.this_index))
        else:
            self.check_text("this_class name", q.this_name, self.jclass_name(j.this_index))
        if q.super_index != j.super_index:
            self.diff("super_class", str(q.super_index), str(j.super_index))
        elif j.super_index == 0:
            if q.super_name != "NONE":
                self.diff("super_class name", q.super_name, "NONE")
        else:
            self.check_text("super_class name", q.super_name, self.jclass_name(j.super_index))
        for group in ("Interfaces", "Fields", "Methods"):
            if q.counts.get(group) != j.counts.get(group):
                self.diff(group + " count", str(q.counts.get(group)), str(j.counts.get(group)))
        class_names = {self.jclass_name(s) for s, e in j.pool.items() if e.tag == "Class"}
        for name in q.interfaces:
            if not any(n is not None and same_text(name, n) for n in class_names):
                self.diff("interface", name, "(no Class entry of that name)")

    def members(self):
        q, j = self.q, self.j
        qmembers = [("field", m) for m in q.fields] + [("method", m) for m in q.methods]
        if len(qmembers) != len(j.members):
            self.diff("member count", str(len(qmembers)), str(len(j.members)))
        this_dotted = (self.jclass_name(j.this_index) or "").replace("/", ".")
        for (kind, qm), jm in zip(qmembers, j.members):
            where = "%s %s%s" % (kind, qm.name, qm.desc)
            Comparer.totals["members"] += 1
            if qm.flags != jm.flags:
                self.diff(where + " flags", "$%04X" % qm.flags, "0x%04x" % jm.flags)
            if qm.flags_text != flags_text(qm.flags, kind):
                self.diff(where + " flag names", qm.flags_text, flags_text(qm.flags, kind))
            self.check_text(where + " descriptor", qm.desc, jm.descriptor)
            self.check_text(where + " descriptor slot", qm.desc, self.jtext(qm.desc_index))
            self.check_text(where + " name slot", qm.name, self.jtext(qm.name_index))
            self.member_name(where, kind, qm, jm, this_dotted)
            self.member_attributes(where, qm, jm)

    def member_name(self, where, kind, qm, jm, this_dotted):
        decl = jm.decl
        if kind == "field":
            m = re.search(r"(\S+);$", decl)
            javap_name = m[1] if m else None
        elif decl == "static {};":
            javap_name = "<clinit>"
        else:
            m = re.search(r"(\S+)\(", decl)
            javap_name = m[1] if m else None
            if javap_name == this_dotted and qm.name == "<init>":
                javap_name = "<init>"
        if javap_name is None or not same_text(qm.name, javap_name):
            self.diff(where + " name", qm.name, "declaration %r" % decl)

    def expected_flat(self, jattrs):
        flat = []
        for k, a in enumerate(jattrs, 1):
            flat.append((k, a.name))
            for n, nested in enumerate(a.nested, 1):
                flat.append((n, nested.name))
        return flat

    def member_attributes(self, where, qm, jm):
        got = [(a.number, a.name) for a in qm.attrs]
        expected = self.expected_flat(jm.attrs)
        if got != expected:
            self.diff(where + " attributes", fmt_attrs(got), fmt_attrs(expected))
            return
        if qm.attr_count != len(jm.attrs):
            self.diff(where + " attributes_count", str(qm.attr_count), str(len(jm.attrs)))
        japplied = [a for top in jm.attrs for a in [top] + top.nested]
        for qa, ja in zip(qm.attrs, japplied):
            self.attribute_body(where + " " + qa.name, qa, ja)

    def attribute_body(self, where, qa, ja):
        name = qa.name
        body = qa.body
        Comparer.totals["attributes"] += 1
        if name == "ConstantValue":
            m = re.fullmatch(r"constant_index: (\d{4,}) (CONSTANT_\w+) : (.*)", body[0]) if len(body) == 1 else None
            jm = re.fullmatch(r"(\w+) (.*)", ja.lines[0]) or re.fullmatch(r"(String)()", ja.lines[0])
            if not m or not jm:
                self.diff(where, " | ".join(body), ja.lines[0])
                return
            if m[2] != TAG_OF_CONSTANT.get(jm[1]):
                self.diff(where + " tag", m[2], jm[1])
            elif jm[1] == "String":
                if m[3] != "":
                    self.diff(where + " value", m[3], "(empty for a String)")
                entry = self.j.pool.get(int(m[1]))
                if entry is None or entry.tag != "String":
                    self.diff(where + " slot", m[1], "a String entry")
            elif jm[1] in ("int", "long"):
                if m[3] != jm[2].rstrip("l"):
                    self.diff(where + " value", m[3], jm[2])
            else:
                jv = parse_java_float(jm[2], jm[1] == "float")
                if m[3] != general15(jv):
                    self.diff(where + " value", m[3], general15(jv) + "   [javap: %s]" % jm[2])
        elif name == "Signature":
            m = re.fullmatch(r"signature_index: (\d{4,}) (.*)", body[0]) if len(body) == 1 else None
            jm = re.match(r"#(\d+)", ja.lines[0])
            if not m or not jm or int(m[1]) != int(jm[1]):
                self.diff(where, " | ".join(body), ja.lines[0])
            else:
                self.check_text(where + " text", m[2], self.jtext(int(jm[1])))
        elif name == "LineNumberTable":
            got = [tuple(map(int, re.fullmatch(r"L: (\d{5,}) (\d{5,})", l).groups()))
                   if re.fullmatch(r"L: (\d{5,}) (\d{5,})", l) else l for l in body[1:]]
            expected = []
            for l in ja.lines[1:]:
                m = re.fullmatch(r"line (\d+): (\d+)", l)
                expected.append((int(m[2]), int(m[1])) if m else l)
            Comparer.totals["line-number rows"] += len(expected)
            if body[:1] != ["%d Linenumbers" % len(expected)] or got != expected:
                self.diff(where, " | ".join(body), "%d rows: %s" % (len(expected), expected))
        elif name == "LocalVariableTable":
            got = [l.rpartition(" : ") for l in body[1:]]
            got = [(n, d) for n, _, d in got]
            expected = []
            for l in ja.lines[2:]:
                m = re.fullmatch(r"(\d+)\s+(\d+)\s+(\d+)\s+(.*)\s+(\S+)", l)
                expected.append((m[4].strip(), m[5]) if m else (l, ""))
            Comparer.totals["local-variable rows"] += len(expected)
            ok = body[:1] == ["%d variables" % len(expected)] and len(got) == len(expected)
            ok = ok and all(same_text(gn, en) and same_text(gd, ed)
                            for (gn, gd), (en, ed) in zip(got, expected))
            if not ok:
                self.diff(where, " | ".join(body), "%d rows: %s" % (len(expected), expected))
        elif name == "LocalVariableTypeTable":
            rows = len(ja.lines) - 2
            if body != ["%d variabletypes" % rows]:
                self.diff(where, " | ".join(body), "%d rows" % rows)
        elif name == "SourceFile":
            m = re.fullmatch(r'"(.*)"', ja.lines[0])
            if len(body) != 1 or not body[0].startswith("Source file: ") or not m:
                self.diff(where, " | ".join(body), ja.lines[0])
            else:
                self.check_text(where, body[0][len("Source file: "):], m[1])
        elif name == "InnerClasses":
            self.inner_classes(where, body, ja)
        elif name in ("Code", "Deprecated"):
            if body:
                self.diff(where, " | ".join(body), "(no lines)")
        elif qa.length != 0:
            if body != ["Unprocessed Attribute: " + name]:
                self.diff(where, " | ".join(body), "Unprocessed Attribute: " + name)
        elif body:
            self.diff(where, " | ".join(body), "(no lines)")

    def inner_classes(self, where, body, ja):
        expected = []
        rows = [l for l in ja.lines[1:] if l.strip()]
        for l in rows:
            m = re.search(r"(?:#(\d+)= )?#(\d+)(?: of #(\d+))?;", l.split("//")[0])
            if not m:
                self.diff(where, "", "unreadable javap row %r" % l)
                return
            name_slot, inner, outer = int(m[1] or 0), int(m[2]), int(m[3] or 0)
            expected.append(("Inner_class_info: ", self.jclass_name(inner)))
            if outer:
                expected.append(("Outer_class_info: ", self.jclass_name(outer)))
            if name_slot:
                expected.append(("Inner_name_Index: ", self.jtext(name_slot)))
        if body[:1] != ["%d Inner Classes" % len(rows)] or len(body) - 1 != len(expected):
            self.diff(where, " | ".join(body), "%d rows: %s" % (len(rows), expected))
            return
        for line, (prefix, text) in zip(body[1:], expected):
            if not line.startswith(prefix):
                self.diff(where, line, prefix + str(text))
            else:
                self.check_text(where + " " + prefix.rstrip(": "), line[len(prefix):], text)

    def class_attributes(self):
        got = [(a.number, a.name) for a in self.q.class_attrs]
        expected = self.expected_flat(self.j.class_attrs)
        if got != expected:
            self.diff("class attributes", fmt_attrs(got), fmt_attrs(expected))
            return
        for qa, ja in zip(self.q.class_attrs, self.j.class_attrs):
            self.attribute_body("class attribute " + qa.name, qa, ja)

    def run(self):
        for step in (self.pool, self.header, self.members, self.class_attributes):
            step()
        for e in self.q.errors:
            self.diff("error line", e, "(none)")
        return self.diffs


def fmt_attrs(flat):
    return " ".join("%d:%s" % pair for pair in flat)


# ---------------------------------------------------------------------------
# Driver


def class_files(paths):
    found = []
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, files in os.walk(p):
                dirs.sort()
                found += [os.path.join(root, f) for f in sorted(files) if f.endswith(".class")]
        else:
            found.append(p)
    return [os.path.abspath(f) for f in found]


def run_quillon(quillon, path, workdir):
    env = dict(os.environ, LC_ALL="C")  # "." as decimal separator
    try:
        proc = subprocess.run([quillon, path], cwd=workdir, capture_output=True, env=env,
                              timeout=QUILLON_TIMEOUT)
        result = (proc.returncode, proc.stdout.decode("utf-8", errors="surrogateescape"),
                  proc.stderr.decode("utf-8", errors="replace"))
    except subprocess.TimeoutExpired as e:
        result = ("timeout after %d s" % QUILLON_TIMEOUT,
                  (e.stdout or b"").decode("utf-8", errors="surrogateescape"), "")
    for f in os.listdir(workdir):  # the unit it wrote, which this check ignores
        target = os.path.join(workdir, f)
        if os.path.isdir(target) and not os.path.islink(target):
            shutil.rmtree(target)
        else:
            os.remove(target)
    return result


def check_one(quillon, path, javap_lines, workdir):
    if isinstance(javap_lines, str):
        return [("javap", "", javap_lines)]
    status, out, err = run_quillon(quillon, path, workdir)
    diffs = []
    if status != 0:
        detail = " (stderr: %s)" % err.strip() if err.strip() else ""
        diffs.append(("exit status", str(status) + detail, "0"))
    try:
        listing = QuillonParser(out, path).parse()
        jc = parse_javap(javap_lines)
    except ListingError as e:
        return diffs + [("listing", str(e), "")]
    return diffs + Comparer(listing, jc).run()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--quillon", required=True, help="the quillon binary")
    ap.add_argument("--javap", default=os.environ.get("JAVAP", "javap"))
    ap.add_argument("--quiet", action="store_true", help="print only failures and the summary")
    ap.add_argument("paths", nargs="+", help="class files or folders holding them")
    args = ap.parse_args()

    quillon = os.path.abspath(args.quillon)
    if not os.access(quillon, os.X_OK):
        print("javap_crosscheck: quillon binary not found: %s" % quillon)
        return 2
    files = class_files(args.paths)
    if not files:
        print("javap_crosscheck: no class files in %s" % " ".join(args.paths))
        return 2
    try:
        javap = run_javap(args.javap, files)
    except OSError as e:
        print("javap_crosscheck: cannot run %s: %s" % (args.javap, e))
        return 2

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="quillon-crosscheck-") as workdir:
        for path in files:
            diffs = check_one(quillon, path, javap[os.path.realpath(path)], workdir)
            if not diffs:
                passed += 1
                if not args.quiet:
                    print("ok       %s" % path)
                continue
            failed += 1
            print("MISMATCH %s" % path)
            for where, got, expected in diffs[:MAX_REPORTED_PER_CLASS]:
                print("  %s" % where)
                print("    quillon: %s" % visible(got))
                print("    javap:   %s" % visible(expected))
            if len(diffs) > MAX_REPORTED_PER_CLASS:
                print("  ... %d more" % (len(diffs) - MAX_REPORTED_PER_CLASS))
    print("compared: " + ", ".join("%d %s" % (n, what) for what, n in Comparer.totals.items()))
    print("javap cross-check: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
