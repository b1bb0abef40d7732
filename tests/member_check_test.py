#!/usr/bin/env python3
"""Self-test of member_check.py on hand-made units over the fixture classes.

Each case is a set of units; a member line that ends in `{expect VERDICT}`
must get that verdict (right, wrong, unverifiable), and the case may also
fix the number of unit faults, wrong parents, missing and twice-declared
members. Needs the JDK's jmods (for java.lang.Object and the java unit's
table); without them the test is skipped.
"""
import contextlib
import os
import re
import sys
import tempfile
import textwrap
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import member_check  # noqa: E402

JDK = os.environ.get("MEMBER_CHECK_JDK", member_check.DEFAULT_JDK)
BINDING = os.path.join(HERE, "fixtures", "binding", "fixtures", "binding")
JAVA_BASE = os.path.join(JDK, "jmods", "java.base.jmod")
BRIDGE = [os.path.join(HERE, "fixtures", "pascal")]
# A copy of the bridge whose units tag their interfaces, over the stand-ins.
TAGGED_BRIDGE = BRIDGE + [os.path.join(HERE, "fixtures", "bridge")]


def unit(name, uses, body):
    """A unit in the shape the generator writes."""
    return textwrap.dedent("""\
        unit %s;

        interface

        uses
          %s;

        type
        %s
        implementation

        end.
        """) % (name, ",\n  ".join(["AndroidAPI.JNIBridge", "Androidapi.JNI.JavaTypes"] + uses),
                textwrap.indent(textwrap.dedent(body), "  "))


ENGINE = """\
    JEngine = interface;

    JEngineClass = interface(JObjectClass)
      function init : JEngine; cdecl; overload;                     {expect right}
      function init(mode : Integer) : JEngine; cdecl; overload;     {expect right}
      function init(name : JString) : JEngine; cdecl; overload;     {expect wrong}
      procedure init(mode : Integer; key : JString); cdecl; overload; {expect wrong}
    end;

    [JavaSignature('fixtures/binding/initmethod/Engine')]
    JEngine = interface(JObject)
      procedure init(mode : Integer); cdecl; overload;              {expect right}
      function init(name : JString) : JEngine; cdecl; overload;     {expect wrong}
      function hashCode : Integer; cdecl; overload;                 {expect right}
      function hashcode(salt : Integer) : Integer; cdecl; overload; {expect wrong}
    end;

    TJEngine = class(TJavaGenericImport<JEngineClass, JEngine>)
    end;
"""

SHADOW = """\
    JOptionalClass = interface(JObjectClass)
      function fromJavaUtil(value : JOptional) : JOptional; cdecl; overload;                           {expect wrong}
      function fromJavaUtil(value : Androidapi.JNI.JavaTypes.JOptional) : JOptional; cdecl; overload; {expect right}
    end;

    [JavaSignature('fixtures/binding/shadow/Optional')]
    JOptional = interface(JObject)
      function toJavaUtil : Androidapi.JNI.JavaTypes.JOptional; cdecl;                       {expect right}
      function &or(other : JOptional) : JOptional; cdecl;                                    {expect right}
    end;

    TJOptional = class(TJavaGenericImport<JOptionalClass, JOptional>)
    end;
"""

LIB_NODE = """\
    [JavaSignature('fixtures/binding/shadowlib/Node')]
    JNode = interface(JObject)
      function &label : JString; cdecl;        {expect right}
    end;
"""

APP_NODE = """\
    [JavaSignature('fixtures/binding/shadowapp/Node')]
    JNode = interface(JObject)
      function weight : Integer; cdecl;        {expect right}
    end;
"""

GRAPH = """\
    [JavaSignature('fixtures/binding/shadowapp/Graph')]
    JGraph = interface(JObject)
      procedure add(node : JNode); cdecl; overload;                        {expect %s}
      procedure add(node : App.JNode; weight : Integer); cdecl; overload;  {expect right}
      function libraryNode : Lib.JNode; cdecl;                             {expect right}
      function find(&label : JString) : JOptional; cdecl;                  {expect right}
      function libraryOptional : JDate; cdecl;                             {expect wrong}
    end;
"""

CASES = """\
    [JavaSignature('fixtures/binding/lostparam/Cases')]
    JCases = interface(JObject)
      function mix(Value : Int64) : Int64; cdecl; overload;                    {expect wrong}
      function mix(value : Integer; Value_ : Int64) : Int64; cdecl; overload;  {expect right}
    end;
"""

HOLDER = """\
    [JavaSignature('fixtures/binding/arrays/Holder')]
    JHolder = interface(JObject)
      procedure put(pieces : TJavaArray<JPiece>); cdecl;                 {expect %s}
      function grid : TJavaArray<TJavaArray<JPart>>; cdecl;              {expect %s}
    end;
"""

PARTS = """\
    [JavaSignature('fixtures/binding/arrays/parts/Piece')]
    JPiece = interface(JObject)
      function size : Integer; cdecl;          {expect right}
    end;
"""

LISTS = """\
    [JavaSignature('java/util/AbstractList')]
    JAbstractList = interface(JObject)
      function get(index : Integer) : JObject; cdecl;         {expect right}
      function indexOf(o : JObject) : Integer; cdecl;         {expect right}
    end;

    [JavaSignature('java/util/ArrayList')]
    JArrayList = interface(JAbstractList)
      function size : Integer; cdecl;                         {expect right}
      function containsAll(c : JCollection) : boolean; cdecl; {expect right}
      function _GetmodCount : Integer; cdecl;                 {expect right}
      procedure _SetsomeCount(Value : Integer); cdecl;        {expect wrong}
      property modCount : Integer read _GetmodCount;          {expect right}
    end;

    [JavaSignature('java/util/ArrayList')]
    JWrongList = interface(JString)
    end;

    JArrayListClass = interface(JObjectClass)
      function _GetmodCount : Integer; cdecl;                 {expect wrong}
      function init(initialCapacity : Integer) : JArrayList; cdecl; {expect right}
    end;

    TJArrayList = class(TJavaGenericImport<JArrayListClass, JArrayList>)
    end;
"""

RIGHT = """\
    JEngine = interface;

    JEngineClass = interface(JObjectClass)
      function init : JEngine; cdecl; overload;
      function init(mode : Integer) : JEngine; cdecl; overload;
    end;

    [JavaSignature('fixtures/binding/initmethod/Engine')]
    JEngine = interface(JObject)
      procedure init(mode : Integer); cdecl; overload;
      procedure init(mode : Integer; key : JString); cdecl; overload;
    end;

    TJEngine = class(TJavaGenericImport<JEngineClass, JEngine>)
    end;
"""

ANDROID = """    [JavaSignature('fixtures/binding/initmethod/Engine')]
    JEngine = interface(JObject)
      procedure init(state : JBundle); cdecl;    {expect wrong}
    end;

    [JavaSignature('android/os/Bundle')]
    JBundleCopy = interface(JObject)
      function size : Integer; cdecl;            {expect unverifiable}
    end;
"""

# The Dates as the tagged copy of the bridge declares them (JDate is
# java.util.Date, Jsql_Date java.sql.Date): right there, and ambiguous or
# undeclared over the stand-ins, which tag nothing.
BRIDGED = """\
    JHostClass = interface(JObjectClass)
      function init(created : JDate) : JHost; cdecl;               {expect %s}
      function history : TJavaArray<JDate>; cdecl;                 {expect %s}
    end;

    [JavaSignature('fixtures/binding/bridge/Host')]
    JHost = interface(JObject)
      procedure setDay(day : Jsql_Date); cdecl; overload;          {expect %s}
      procedure setDay(day : JDate); cdecl; overload;              {expect wrong}
      procedure attach(activity : JActivity); cdecl;               {expect %s}
    end;
"""

FAULTS = """\
    [JavaSignature('fixtures/binding/clash/Durations')]
    JDurations = interface(JObject)
    end;

    [JavaSignature('fixtures/binding/clash/CalendarDate')]
    JCalendarDate = interface(JObject)
      function day : Integer; cdecl;                {expect right}
    end;

    [JavaSignature('fixtures/binding/clash/Calendar')]
    JCalendar = interface(JObject)
      function date : JCalendarDate; cdecl;         {expect wrong}
    end;

    [JavaSignature('fixtures/binding/clash/CalendarDate')]
    JCalendarDate = interface(JObject)
    end;

  const
    TJDurationsM = 'M';
    TJDurationsm = 'm';
    TJDurationsX = ;
"""

CONSOLE = """\
    JConsole = interface;

    JConsoleClass = interface(JObjectClass)
      function _GetMODE : Integer; cdecl;                        {expect right}
      function _get : Integer; cdecl;                            {expect right}
      // function _getch : Integer; cdecl;  (left out: the bridge would read _getch as the accessor of field ch)
      function init : JConsole; cdecl;                           {expect right}
    end;

    [JavaSignature('fixtures/binding/accessors/Console')]
    JConsole = interface(JObject)
      function _Getch : Integer; cdecl;                          {expect right}
      procedure _Setch(Value : Integer); cdecl;                  {expect right}
      function _setMode(mode : Integer) : Integer; cdecl;        {expect wrong}
      procedure _SETCOLOR(color : Integer); cdecl;               {expect wrong}
      // function _GetTitle(&index : Integer) : JString; cdecl;
      // procedure _settle; cdecl;
      function get_ch : Integer; cdecl;                          {expect right}
      property ch : Integer read _Getch write _Setch;            {expect right}
    end;

    TJConsole = class(TJavaGenericImport<JConsoleClass, JConsole>)
    end;
"""

TABLE = [
    # name, {file: text}, checked files, --classes, expected counts
    ("init on the class side and static-ness",
     {"Engine.pas": unit("Engine", [], ENGINE)}, ["Engine.pas"], [BINDING + "/initmethod"],
     {"missing": 2}),
    ("the unit's own class shadows the java unit's; qualified names",
     {"Shadow.pas": unit("Shadow", [], SHADOW)}, ["Shadow.pas"], [BINDING + "/shadow"], {}),
    ("uses clause read from the last unit to the first (right order)",
     {"Lib.pas": unit("Lib", [], LIB_NODE), "App.pas": unit("App", [], APP_NODE),
      "Graph.pas": unit("Graph", ["App", "Lib"], GRAPH % "right")},
     ["Graph.pas"], [BINDING + "/shadowapp"], {}),
    ("uses clause read from the last unit to the first (wrong order)",
     {"Lib.pas": unit("Lib", [], LIB_NODE), "App.pas": unit("App", [], APP_NODE),
      "Graph.pas": unit("Graph", ["Lib", "App"], GRAPH % "wrong")},
     ["Graph.pas"], [BINDING + "/shadowapp"], {}),
    ("a lost parameter",
     {"Cases.pas": unit("Cases", [], CASES)}, ["Cases.pas"], [BINDING + "/lostparam"], {}),
    ("an array element type nothing declares",
     {"Holder.pas": unit("Holder", [], HOLDER % ("wrong", "wrong"))}, ["Holder.pas"], [BINDING + "/arrays"], {}),
    ("an array element type from a used unit; one from a unit not at hand",
     {"Parts.pas": unit("Parts", [], PARTS),
      "Holder.pas": unit("Holder", ["Parts", "Not.At_Hand"], HOLDER % ("unverifiable", "unverifiable"))},
     ["Holder.pas", "Parts.pas"], [BINDING + "/arrays"], {}),
    ("Pascal parents, inherited members, fields",
     {"Lists.pas": unit("Lists", [], LISTS)}, ["Lists.pas"], [JAVA_BASE], {"parents": 1}),
    ("android stand-in types: derived, but their classes cannot be checked",
     {"Android.pas": unit("Android", ["Androidapi.JNI.os"], ANDROID)}, ["Android.pas"], [BINDING + "/initmethod"],
     {}),
    ("methods named like field accessors: left out, or wrong where declared",
     {"Console.pas": unit("Console", [], CONSOLE)}, ["Console.pas"], [BINDING + "/accessors"], {"missing": 5}),
    ("identifiers declared twice, a constant without value",
     {"Durations.pas": unit("Durations", [], FAULTS)}, ["Durations.pas"], [BINDING + "/clash"], {"faults": 3}),
]


@unittest.skipUnless(os.path.isdir(os.path.join(JDK, "jmods")), "no JDK jmods")
class MemberCheckTest(unittest.TestCase):
    table = None

    @classmethod
    def setUpClass(cls):
        cls.table = member_check.java_table(JDK)

    def run_case(self, files, checked, classes, bridge=None):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in files.items():
                with open(os.path.join(folder, name), "w", encoding="cp1252", newline="\r\n") as stream:
                    stream.write(text)
            paths = [os.path.join(folder, name) for name in files]
            units = [p for p in paths if os.path.basename(p) in checked]
            scope = [p for p in paths if p not in units]
            checker, report = member_check.check(units, classes, [], scope, bridge or BRIDGE, JDK, self.table)
        return checker, report

    def test_tagged_bridge_units_are_read_as_they_stand(self):
        for bridge, verdicts in ((TAGGED_BRIDGE, ("right", "right", "right", "right")),
                                 (BRIDGE, ("wrong", "wrong", "wrong", "wrong"))):
            with self.subTest(bridge[-1]):
                text = unit("Bridged", ["Androidapi.JNI.App"], BRIDGED % verdicts)
                _, report = self.run_case({"Bridged.pas": text}, ["Bridged.pas"], [BINDING + "/bridge"], bridge)
                lines = text.split("\n")
                for outcome in report.results:
                    expected = re.search(r"\{expect (\w+)\}", lines[outcome.member.line - 1]).group(1)
                    self.assertEqual(expected, outcome.verdict, "%s -> %s %s" % (
                        lines[outcome.member.line - 1].strip(), outcome.derived, outcome.reason))
                self.assertEqual(5, len(report.results))

    def test_table(self):
        for name, files, checked, classes, counts in TABLE:
            with self.subTest(name):
                _, report = self.run_case(files, checked, classes)
                got = {}
                for outcome in report.results:
                    got[(os.path.basename(outcome.unit.path), outcome.member.line)] = outcome
                expected = 0
                for file in checked:
                    for number, line in enumerate(files[file].split("\n"), 1):
                        mark = re.search(r"\{expect (\w+)\}", line)
                        if not mark:
                            continue
                        expected += 1
                        outcome = got.get((file, number))
                        self.assertIsNotNone(outcome, "%s:%d not checked: %s" % (file, number, line.strip()))
                        self.assertEqual(mark.group(1), outcome.verdict,
                                         "%s:%d %s -> %s %s" % (file, number, line.strip(), outcome.derived,
                                                                outcome.reason))
                self.assertEqual(expected, len(report.results))
                self.assertEqual(counts.get("faults", 0), len(report.faults), report.faults)
                self.assertEqual(counts.get("parents", 0), len(report.parents), report.parents)
                if "missing" in counts:
                    self.assertEqual(counts["missing"], len(report.missing), report.missing)

    def test_ambiguous_java_names(self):
        ambiguous = {key for key, (_, internal, _) in self.table.items() if internal is None}
        self.assertIn("date", ambiguous)          # java.util.Date, java.sql.Date
        self.assertIn("proxy", ambiguous)         # java.lang.reflect.Proxy, java.net.Proxy
        self.assertEqual("java/util/Optional", self.table["optional"][1])
        self.assertEqual("java/util/Map$Entry", self.table["map_entry"][1])
        self.assertNotIn("abstractstringbuilder", self.table)   # not public

    def test_commented_lines_and_duplicates(self):
        body = """\
            JEngineClass = interface(JObjectClass)
              function init : JEngine; cdecl;
            end;

            [JavaSignature('fixtures/binding/initmethod/Engine')]
            JEngine = interface(JObject)
              procedure init(mode : Integer); cdecl; overload;
              procedure init(mode : Integer); cdecl; overload;
              // procedure init(mode : Integer; key : JString); cdecl; overload;
            end;

            TJEngine = class(TJavaGenericImport<JEngineClass, JEngine>)
            end;
        """
        _, report = self.run_case({"E.pas": unit("E", [], body)}, ["E.pas"], [BINDING + "/initmethod"])
        self.assertEqual(1, report.commented)
        self.assertEqual(3, len(report.results))
        self.assertEqual(1, len(report.twice))
        reasons = sorted(reason for _, _, reason in report.missing)
        self.assertEqual(["declared on the instance side only", "left out as a commented line",
                          "not declared"], reasons)
        self.assertTrue(any("same parameter types" in message for _, _, message in report.faults))

    def test_methods_named_like_field_accessors(self):
        """The bridge reads _get<F>/_set<F> as F's accessors: a method of such a
        name left out by comment is counted so, and a line written for one is
        wrong, whether or not it has an accessor's shape."""
        _, report = self.run_case({"Console.pas": unit("Console", [], CONSOLE)}, ["Console.pas"],
                                  [BINDING + "/accessors"])
        missing = sorted((text.split(" ", 2)[-1 if text.startswith("static") else 1].split("(")[0], reason)
                         for _, text, reason in report.missing)
        self.assertEqual([("_GetTitle", "left out as a commented line"),
                          ("_SETCOLOR", "declared, but the bridge reads its name as a field accessor"),
                          ("_getch", "left out as a commented line"),
                          ("_setMode", "declared, but the bridge reads its name as a field accessor"),
                          ("_settle", "left out as a commented line")], missing)
        wrong = {outcome.member.name: outcome.reason for outcome in report.results if outcome.verdict == "wrong"}
        self.assertIn("no accessor's parameters and result", wrong["_setMode"])
        self.assertIn("not as the method _SETCOLOR", wrong["_SETCOLOR"])
        self.assertEqual({"a method named as a field accessor"}, {member_check.reason_class(r) for r in wrong.values()})

    def test_command_line_and_archive_kinds(self):
        engine = os.path.join(BINDING, "initmethod", "Engine.class")
        with tempfile.TemporaryDirectory() as folder:
            wrong = os.path.join(folder, "Engine.pas")
            with open(wrong, "w", encoding="cp1252") as stream:
                stream.write(unit("Engine", [], ENGINE))
            right = os.path.join(folder, "Right.pas")
            with open(right, "w", encoding="cp1252") as stream:
                stream.write(unit("Right", [], RIGHT))
            with zipfile.ZipFile(os.path.join(folder, "engine.jar"), "w") as archive:
                archive.write(engine, "fixtures/binding/initmethod/Engine.class")
            with zipfile.ZipFile(os.path.join(folder, "engine.aar"), "w") as archive:
                archive.write(os.path.join(folder, "engine.jar"), "classes.jar")
            with open(os.path.join(folder, "engine.jmod"), "wb") as stream:
                stream.write(b"JM\x01\x00")
                with zipfile.ZipFile(stream, "w") as archive:
                    archive.write(engine, "classes/fixtures/binding/initmethod/Engine.class")
            devnull = open(os.devnull, "w")
            self.addCleanup(devnull.close)
            for source in (engine, BINDING + "/initmethod", "engine.jar", "engine.aar", "engine.jmod"):
                with self.subTest(source), contextlib.redirect_stdout(devnull):
                    args = ["--jdk", JDK, "--java-table-cache", os.path.join(folder, "table.json"),
                            "--classes", os.path.join(folder, source)]
                    self.assertEqual(member_check.EXIT_FOUND, member_check.main(args + ["-v", wrong]))
                    self.assertEqual(member_check.EXIT_CLEAN, member_check.main(args + ["--no-fail", wrong]))
                    self.assertEqual(member_check.EXIT_CLEAN, member_check.main(args + [right]))

    def test_exit_status_beyond_what_was_found(self):
        """Scripts decide on the exit status: besides 0 and 1 (see above), a
        usage error and a check that did not run to its end each have their
        own."""
        engine = os.path.join(BINDING, "initmethod", "Engine.class")
        with tempfile.TemporaryDirectory() as folder:
            right = os.path.join(folder, "Right.pas")
            with open(right, "w", encoding="cp1252") as stream:
                stream.write(unit("Right", [], RIGHT))
            args = ["--jdk", JDK, "--java-table-cache", os.path.join(folder, "table.json"), "--classes", engine]
            quiet = open(os.devnull, "w")
            self.addCleanup(quiet.close)
            rows = [
                ("no such JDK", ["--jdk", os.path.join(folder, "none"), "--classes", engine, right],
                 member_check.EXIT_USAGE),
                ("a unit that cannot be opened", args + [os.path.join(folder, "Missing.pas")],
                 member_check.EXIT_BROKEN),
                ("an input that cannot be opened", args[:-1] + [os.path.join(folder, "missing.jar"), right],
                 member_check.EXIT_BROKEN),
            ]
            for name, argv, status in rows:
                with self.subTest(name), contextlib.redirect_stdout(quiet), contextlib.redirect_stderr(quiet):
                    self.assertEqual(status, member_check.main(argv))
            with contextlib.redirect_stderr(quiet), self.assertRaises(SystemExit) as exited:
                member_check.main(args)  # no units
            self.assertEqual(member_check.EXIT_USAGE, exited.exception.code)


if __name__ == "__main__":
    unittest.main()
