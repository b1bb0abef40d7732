#!/usr/bin/env python3
"""Writes a copy of the bridge made of the project's stand-ins
(tests/fixtures/pascal), its instance interfaces tagged with the classes they
stand for, for `quillon --bridge` and `tests/member_check.py --bridge`:

  * the java unit declares every public java.* class of java.base, java.sql
    and java.logging as "J" + simple name, "$" as "_"; where several classes
    share a name in some letter case, the copy gives it to one of them, one
    of java.lang or java.util first (JDate is java.util.Date), else the
    first in ordinal order, and declares the others under no name;
  * the android stand-ins get the tags of the classes their names stand for;
  * the bridge unit is copied as it is (its JObject is java.lang.Object
    without a tag).

    scripts/make_bridge_copy.py OUTPUT_FOLDER [JMODS_FOLDER]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_java_class_table import public_java_classes  # noqa: E402

STAND_INS = os.path.join(HERE, "..", "tests", "fixtures", "pascal")
PREFERRED = ("java/lang/", "java/util/")
# The classes the android stand-ins' interfaces stand for.
ANDROID = {
    "Activity": "android/app/Activity",
    "Context": "android/content/Context",
    "View": "android/view/View",
    "View_OnClickListener": "android/view/View$OnClickListener",
    "ViewGroup": "android/view/ViewGroup",
    "KeyEvent": "android/view/KeyEvent",
    "PackageManager": "android/content/pm/PackageManager",
    "Resources": "android/content/res/Resources",
    "Criteria": "android/location/Criteria",
    "AttributeSet": "android/util/AttributeSet",
    "Property": "android/util/Property",
    "Bundle": "android/os/Bundle",
    "Parcel": "android/os/Parcel",
    "Parcelable": "android/os/Parcelable",
    "Handler": "android/os/Handler",
    "Looper": "android/os/Looper",
}


def java_unit(jmods):
    groups = {}
    for internal in public_java_classes(jmods):
        simple = internal.rsplit("/", 1)[1].replace("$", "_")
        groups.setdefault(simple.lower(), []).append(internal)
    out = ["{ Copy of the bridge's java unit made of the stand-ins by make_bridge_copy.py:",
           "  every public java.* class of java.base, java.sql and java.logging, tagged. }",
           "unit Androidapi.JNI.JavaTypes;", "", "interface", "", "uses", "  AndroidAPI.JNIBridge;", "", "type"]
    for key in sorted(groups):
        if key == "object":
            continue  # the bridge unit's JObject
        names = sorted(groups[key])
        chosen = next((n for prefix in PREFERRED for n in names if n.startswith(prefix)), names[0])
        simple = chosen.rsplit("/", 1)[1].replace("$", "_")
        out += ["  J%sClass = interface(JObjectClass)" % simple, "  end;", "",
                "  [JavaSignature('%s')]" % chosen, "  J%s = interface(JObject)" % simple, "  end;", ""]
    out += ["implementation", "", "end."]
    return "\r\n".join(out) + "\r\n"


def tagged(text):
    line_end = "\r\n" if "\r\n" in text else "\n"

    def tag(match):
        indent, name = match.group(1), match.group(2)
        if name not in ANDROID:
            return match.group(0)
        return "%s[JavaSignature('%s')]%s%s" % (indent, ANDROID[name], line_end, match.group(0))
    return re.sub(r"^( *)J(\w+)(?<!Class) = interface\(JObject\)", tag, text, flags=re.M)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_bridge_copy.py OUTPUT_FOLDER [JMODS_FOLDER]")
    out = sys.argv[1]
    jmods = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/jvm/java-17-openjdk-amd64/jmods"
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(STAND_INS)):
        if not name.endswith(".pas") or name == "Androidapi.JNI.JavaTypes.pas":
            continue
        with open(os.path.join(STAND_INS, name), encoding="cp1252", newline="") as stream:
            text = stream.read()
        with open(os.path.join(out, name), "w", encoding="cp1252", newline="") as stream:
            stream.write(tagged(text))
    with open(os.path.join(out, "Androidapi.JNI.JavaTypes.pas"), "w", encoding="cp1252", newline="") as stream:
        stream.write(java_unit(jmods))


if __name__ == "__main__":
    main()
