#pragma once
// Turns one parsed class into an Object Pascal import unit for the Android JNI
// bridge and saves it as <unit name>.pas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classfile/class_objects.h"
#include "generator/source_line.h"

namespace quillon {

class TJavaFileClass;

// Writes the unit of AJavaClass into the folder AOutputPath (the current
// folder when empty; made with its parents when missing, at each call),
// replacing a file of the same name. Raises on failure and then writes nothing:
//   EArgumentOutOfRangeException  a pool or list index of the class numbers no entry
//   EArgumentException            invalid characters in the folder or file name
//   EFCreateError                 the file cannot be created or written
//   EOutOfMemory                  the unit would pass 16 Mi characters (no real
//                                 class comes near; see kMaxUnitChars)
//   Exception                     the class's own entry names no class, or its
//                                 unit name would not be made of identifiers
// A module-info or package-info class gets no unit: nothing is written and
// the result is false; true when the unit was written.
// When the class has fields, methods or interfaces, the process's decimal
// separator becomes "." for the rest of the run.
bool DumpJavaClass(const TJavaFileClass& AJavaClass, const std::u16string& AOutputPath);

struct TUnitText {
  std::u16string UnitName;  // also the file name, without ".pas"
  std::u16string Text;      // every line ended by CR LF
};

// The unit of a class, as DumpJavaClass saves it (before the conversion to
// the ANSI code page); std::nullopt for a class that gets no unit
// (module-info, package-info). Raises as DumpJavaClass does for a damaged
// class. Touches no file; safe to call from several threads at once for
// different classes (the process's decimal separator, set as DumpJavaClass
// says, is the one shared state).
std::optional<TUnitText> BuildUnitText(const TJavaFileClass& AJavaClass);

// Saves a built unit as <unit name>.pas in the folder AOutputPath (the
// current folder when empty), which must exist; raises as DumpJavaClass does.
void SaveUnit(const TUnitText& unit, const std::u16string& AOutputPath);

class TClassSpelling;

// What the generator needs of a class, without the class model: its
// members (interfaces and synthetic members already left out, parameters from
// the local-variable table) and its constants, values already spelled.
struct TClassDigest {
  struct TParameter {
    std::u16string Name;
    std::u16string Descriptor;
  };
  struct TMember {
    TFieldTag Tag = tfField;
    std::uint16_t Access = 0;
    std::u16string Name;
    std::u16string Descriptor;
    bool Deprecated = false;
    std::vector<TParameter> Parameters;
  };
  struct TConstant {
    std::u16string Name;   // an identifier
    std::u16string Value;  // as the unit writes it
  };
  std::u16string InternalName;
  std::uint16_t Access = 0;  // the class's own flags
  std::vector<TMember> Members;
  std::vector<TConstant> Constants;
};

// std::nullopt for a class that gets no unit; raises as BuildUnitText does.
std::optional<TClassDigest> DigestClass(const TJavaFileClass& AJavaClass);

// What one class contributes to a unit, built without touching the disk and
// the same whichever unit it goes to: names, the units its members refer to,
// and its member and constant lines, each line ended by CR LF. Holds no
// reference to the class model.
struct TClassPieces {
  std::u16string InternalName;  // as the class file spells it: the JavaSignature
  std::u16string UnitName;      // dotted, reserved words not yet escaped; the file name
  std::u16string SimpleName;    // the base of JFoo, JFooClass, TJFoo
  TUsesListOfUnits Uses;        // the bridge units, then the units members refer to
  std::u16string ClassSideMembers;
  std::u16string InstanceMembers;
  std::u16string Constants;  // "  TJFooNAME = value;" lines, without "const"
};

// std::nullopt for a class that gets no unit; raises as BuildUnitText does.
// Safe to call from several threads at once for different classes.
std::optional<TClassPieces> BuildClassPieces(const TJavaFileClass& AJavaClass);
// The pieces of a digested class; with a spelling (a library unit's), its
// names and the classes its members refer to are spelled by it.
TClassPieces BuildClassPieces(const TClassDigest& digest, const TClassSpelling* spelling);

// The steps around the classes: the banner, the unit line (reserved words
// escaped) and "interface"; the uses clause, one unit per line.
void AppendUnitHeader(std::u16string& out, std::u16string_view unit_name);
void AppendUsesClause(std::u16string& out, const TUsesListOfUnits& uses);

// The class-side interface, the JavaSignature line and the instance
// interface, each interface followed by an empty line.
void AppendClassInterfaces(std::u16string& out, const TClassPieces& pieces, std::u16string_view class_guid,
                           std::u16string_view instance_guid);
// "  TJFoo = class(TJavaGenericImport<JFooClass, JFoo>)", "  end;", an empty line.
void AppendBindingClass(std::u16string& out, const TClassPieces& pieces);

// The version shown in the banner line of every unit: the first and the fifth
// hexadecimal digit of major * 65536 + minor (all bits set when the version
// cannot be read). It reads as major.minor for single-digit numbers only:
// 1.4 gives "1.4", 1.12 "1.C", 10.2 "A.2", 0.5 "5.".
std::u16string ComputeVersionText(std::uint32_t major, std::uint32_t minor, bool readable = true);

// Computes VersionText from the build's version; called once at start-up.
void InitVersionText();
// The text of the build's version (computed once, on first use).
const std::u16string& VersionText();

}  // namespace quillon
