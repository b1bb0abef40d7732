#include "generator/unit_writer.h"

#include <algorithm>
#include <ctime>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "classfile/access_flags.h"
#include "classfile/class_file.h"
#include "generator/guid.h"
#include "generator/pascal_text.h"
#include "generator/source_line.h"
#include "generator/type_mapping.h"
#include "support/safe_save.h"
#include "support/codepage.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kProperty = u"property";
constexpr std::u16string_view kVoid = u"void";
constexpr std::u16string_view kInit = u"init";

// A unit repeats what it declares: one 64 KiB name or descriptor shared by
// thousands of members turns a class file of a few dozen KiB into gigabytes
// of text and minutes of sorting. Real units stay below this many characters
// (an application's generated resource class with 25,000 constants makes
// about 6 Mi); a class whose unit would pass it is refused before the text is
// built, as the program does when memory runs out.
constexpr std::size_t kMaxUnitChars = std::size_t{16} << 20;

void ChargeUnitText(std::size_t& charged, std::size_t chars) {
  charged += chars;
  if (charged > kMaxUnitChars) throw EOutOfMemory(kMsgOutOfMemory);
}

std::u16string_view MemberQualifier(TFieldTag tag, std::u16string_view return_type) {
  switch (tag) {
    case tfField: return kProperty;
    case tfInterface: return u"interface";
    default: return return_type == kVoid ? u"procedure" : u"function";
  }
}

void AppendTimeStamp(std::u16string& out) {
  // The local time is asked for once a second: each call reads the time
  // zone's file again, and an archive writes thousands of units a second.
  thread_local std::time_t stamped = -1;
  thread_local std::u16string stamp;
  const std::time_t now = std::time(nullptr);
  if (now != stamped) {
    std::tm local{};
    localtime_r(&now, &local);
    stamp.clear();
    AppendDecimal(stamp, local.tm_year + 1900, 4);
    AppendDecimal(stamp, local.tm_mon + 1, 2);
    AppendDecimal(stamp, local.tm_mday, 2);
    stamp.append(u" - ");
    AppendDecimal(stamp, local.tm_hour, 2);
    AppendDecimal(stamp, local.tm_min, 2);
    AppendDecimal(stamp, local.tm_sec, 2);
    stamped = now;
  }
  out.append(stamp);
}

void EndLine(std::u16string& out) { out.append(u"\r\n"); }

void AppendLine(std::u16string& out, std::u16string_view line) {
  out.append(line);
  EndLine(out);
}

// One line per field and method of the class, in class-file order; interfaces
// and synthetic members are left out. Members of every access level are kept:
// a private one is never written, but its types still enter the uses clause
// and its name still counts for overload marks. A member whose name, types or
// units are no Pascal names is left out whole, uses included: the bridge could
// not call it by that name, and its text would break the unit.
void CollectMembers(const TClassDigest& cls, const std::u16string& simple_name, TSourceLine::TUsesList& uses,
                    std::vector<TSourceLine>& members, const TClassSpelling* spelling) {
  std::size_t charged = 0;
  TSourceLine::TUsesList member_uses;
  for (const TClassDigest::TMember& item : cls.Members) {
    const std::u16string& name = item.Name;
    const std::u16string& descriptor = item.Descriptor;
    std::u16string return_type = JavaReturnType(descriptor, spelling);

    TSourceLine& line = members.emplace_back();
    member_uses.Clear();
    line.SetUsesList(&member_uses);
    line.SetSpelling(spelling);
    const bool constructor = name == u"<init>";
    if (constructor) {
      return_type.clear();
      return_type.push_back(u'J');
      return_type.append(simple_name);
    } else {
      TSourceLine::AddUses(descriptor, &member_uses, spelling);
    }
    line.SetAccess(item.Access);
    line.SetQualifier(std::u16string(MemberQualifier(item.Tag, return_type)));
    line.SetName(constructor ? std::u16string(kInit) : name);
    if (return_type != kVoid) line.SetReturns(u": " + return_type);

    // Entries that start at offset 0 are the parameters, under their source
    // names. A "$" (javac's this$0 of an inner class constructor) cannot stand
    // in a Pascal identifier; the bridge ignores parameter names, so "_" takes
    // its place, as in class names. A name that is still no identifier
    // (Kotlin's "$i$a$-let") gives way to the one the descriptor rule gives.
    std::u16string param_name;
    std::int64_t position = 0;
    for (const TClassDigest::TParameter& variable : item.Parameters) {
      const std::u16string& variable_name = variable.Name;
      const std::u16string& variable_descriptor = variable.Descriptor;
      std::u16string type = JavaTypeToPascal(variable_descriptor, spelling);
      param_name = variable_name;
      ReplaceAll(param_name, u'$', u'_');
      if (!IsPascalIdentifier(param_name)) {
        param_name.clear();
        TSourceLine::AppendDerivedParamName(param_name, type, position);
      }
      ++position;
      // Charged row by row: a type spelled from thousands of "[" is eleven
      // times as long, and a damaged table can repeat it thousands of times.
      ChargeUnitText(charged, param_name.size() + type.size());
      line.AddParam(param_name, type);
      TSourceLine::AddUses(variable_descriptor, &member_uses, spelling);
    }
    line.SetDescriptor(descriptor);
    if (item.Deprecated && item.Tag == tfMethod) line.AddConvention(u"deprecated");
    // What this member's line (and its accessors') will hold, within a
    // small factor.
    ChargeUnitText(charged, line.Name().size() + line.Returns().size() + line.Descriptor().size() +
                                line.ParamString().size());

    const bool pascal = IsPascalIdentifier(line.Name()) && line.DeclaresOnlyPascalTypes() &&
                        std::all_of(member_uses.begin(), member_uses.end(),
                                    [](const std::u16string& unit) { return IsPascalUnitName(unit); });
    if (!pascal) {
      members.pop_back();
      continue;
    }
    line.SetUsesList(&uses);
    for (const std::u16string& unit : member_uses)
      if (!uses.Contains(unit)) uses.Add(unit);
  }
}

// A public field gets a "_Get" function, and a "_Set" procedure too when its
// flags are exactly public; the property line reads and writes through them.
// `owner` gets, for every member, the position of the property an accessor
// serves (kNoOwner for the others).
constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);

void AddAccessors(std::vector<TSourceLine>& members, std::vector<std::size_t>& owner) {
  owner.assign(members.size(), kNoOwner);
  for (std::size_t i = members.size(); i-- > 0;) {
    if (members[i].Qualifier() != kProperty || !members[i].isPublic() || members[i].Name() == kInit)
      continue;
    const std::uint16_t access = members[i].Access();
    const std::u16string name = members[i].Name();
    const std::u16string returns = members[i].Returns();

    TSourceLine& getter = members.emplace_back();
    getter.SetAccess(access);
    getter.SetQualifier(u"function");
    getter.SetName(u"_Get" + name);
    getter.SetReturns(returns);
    members[i].SetGetter(getter.Name());
    owner.push_back(i);

    if (access == ACC_PUBLIC) {
      TSourceLine& setter = members.emplace_back();
      setter.SetAccess(access);
      setter.SetQualifier(u"procedure");
      setter.SetName(u"_Set" + name);
      setter.AddParam(u"Value", returns);
      members[i].SetSetter(setter.Name());
      owner.push_back(i);
    }
  }
}

// Which interface a member is written in.
enum class TSide { None, ClassSide, Instance };

TSide SideOf(const TSourceLine& member) {
  if (!member.isPublic()) return TSide::None;
  return member.isStatic() || member.Name() == kInit ? TSide::ClassSide : TSide::Instance;
}

// Pascal ignores letter case, so within one interface a property may not
// share its name with a method or another property. A property whose name a
// method of its interface also has becomes "<name>_Field" (its accessors
// keep the field's name, which is what the bridge reads). A property whose
// name an earlier property of its interface has is left out with its
// accessors: renamed, its accessors would still clash with the earlier
// one's, and the later would silently read the earlier field.
void ResolvePropertyClashes(std::vector<TSourceLine>& members, const std::vector<std::size_t>& owner,
                            std::vector<bool>& dropped) {
  for (TSide side : {TSide::ClassSide, TSide::Instance}) {
    std::unordered_set<std::u16string> routines;
    std::unordered_set<std::u16string> properties;
    for (const TSourceLine& member : members)
      if (member.Qualifier() != kProperty && SideOf(member) == side) routines.insert(FoldedText(member.Name()));
    for (std::size_t i = 0; i < members.size(); ++i) {
      TSourceLine& member = members[i];
      if (member.Qualifier() != kProperty || SideOf(member) != side) continue;
      std::u16string folded = FoldedText(member.Name());
      if (routines.count(folded) != 0) {
        member.SetName(member.Name() + u"_Field");
        folded = FoldedText(member.Name());
      }
      if (routines.count(folded) != 0 || !properties.insert(folded).second) {
        dropped[i] = true;
        for (std::size_t j = 0; j < members.size(); ++j)
          if (owner[j] == i) dropped[j] = true;
      }
    }
  }
}

void AppendConstantValue(std::u16string& out, const TJavaFileClass& cls, std::uint16_t slot) {
  const TJavaFilePoolItem& constant = cls.PoolItem(slot);
  if (constant.Tag == CONSTANT_String) {
    AppendPascalStringConstant(out, cls.PoolText(constant.Index));
  } else if (const double* value = std::get_if<double>(&constant.Value)) {
    AppendPascalFloatConstant(out, *value);
  } else {
    AppendValueText(out, constant.Value);
  }
}

// Every field with a constant value, in class-file order and whatever its
// access, as "TJ<simple name><field name> = <value>;".
void AppendConstantLines(std::u16string& out, const TClassDigest& cls, const std::u16string& simple_name) {
  for (const TClassDigest::TConstant& constant : cls.Constants) {
    out.append(u"  TJ");
    out.append(simple_name);
    out.append(constant.Name);
    out.append(u" = ");
    out.append(constant.Value);
    out.push_back(u';');
    EndLine(out);
    // Every line repeats the class name: a long one times many constants.
    if (out.size() > kMaxUnitChars) throw EOutOfMemory(kMsgOutOfMemory);
  }
}

// The class's own name, read through its class entry; a damaged entry that
// names no Class, or a Class whose name is no text, gives no unit at all
// (not a unit of an empty name).
const std::u16string& InternalName(const TJavaFileClass& cls) {
  const TJavaFilePoolItem& entry = cls.PoolItem(cls.ClassIndex());
  if (entry.Tag != CONSTANT_Class || cls.PoolItem(entry.Index).Tag != CONSTANT_Utf8)
    throw Exception(u"No unit for the class: its own class entry names no class");
  return cls.PoolText(entry.Index);
}

// module-info and package-info describe a module or a package, not a class.
bool IsDescriptorClass(std::u16string_view internal_name) {
  const std::size_t slash = internal_name.rfind(u'/');
  const std::u16string_view simple =
      slash == std::u16string_view::npos ? internal_name : internal_name.substr(slash + 1);
  return simple == u"module-info" || simple == u"package-info";
}

// Which members go where, and how each is written: the sorted member lines
// of both interfaces with their overload marks and comments, as the steps
// below decide them.
void AppendMemberLines(const TClassDigest& cls, TClassPieces& pieces, const TClassSpelling* spelling) {
  std::vector<TSourceLine> members;
  members.reserve(cls.Members.size() * 2);
  CollectMembers(cls, pieces.SimpleName, pieces.Uses, members, spelling);
  std::vector<std::size_t> owner;
  AddAccessors(members, owner);
  std::vector<bool> dropped(members.size(), false);
  ResolvePropertyClashes(members, owner, dropped);

  // The first rendering escapes reserved names and adds "cdecl"; what it
  // gives is the sort key, and the written line unless "overload" follows.
  std::vector<std::u16string> rendered(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) members[i].AppendLine(rendered[i]);
  // Ordinal order of the rendered lines: functions, then procedures, then
  // properties, each by name. Every line ends with its descriptor and flags,
  // so only lines of identical text can tie, and their order cannot show.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return rendered[a] < rendered[b]; });

  // A name shared by two non-property members of any access, on either side,
  // makes each of them an overload. So do names of one interface's routines
  // that differ only in letter case, which Pascal takes as one name. Of
  // routines of one interface with one name and the same parameter types,
  // Pascal can declare only one: the first in written order stays, the others
  // are written as comments.
  std::unordered_map<std::u16string_view, int> routine_names;
  for (const TSourceLine& member : members)
    if (member.Qualifier() != kProperty) ++routine_names[member.Name()];
  std::vector<bool> overload(members.size(), false);
  std::vector<bool> commented(members.size(), false);
  for (TSide side : {TSide::ClassSide, TSide::Instance}) {
    std::unordered_map<std::u16string, std::u16string_view> spelling;  // folded name -> first spelling
    std::unordered_set<std::u16string> case_clashes;
    std::unordered_set<std::u16string> signatures;
    for (std::size_t i : order) {
      const TSourceLine& member = members[i];
      if (dropped[i] || member.Qualifier() == kProperty || SideOf(member) != side) continue;
      std::u16string folded = FoldedText(member.Name());
      const auto [it, added] = spelling.emplace(folded, member.Name());
      if (!added && it->second != member.Name()) case_clashes.insert(folded);
      folded.push_back(u'(');
      folded.append(member.ParamTypesKey());
      commented[i] = !signatures.insert(std::move(folded)).second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      const TSourceLine& member = members[i];
      if (member.Qualifier() == kProperty) continue;
      overload[i] = overload[i] || routine_names[member.Name()] > 1 ||
                    (SideOf(member) == side && case_clashes.count(FoldedText(member.Name())) != 0);
    }
  }

  for (std::size_t i : order) {
    TSourceLine& member = members[i];
    const TSide side = SideOf(member);
    if (dropped[i] || side == TSide::None) continue;
    std::u16string& out = side == TSide::ClassSide ? pieces.ClassSideMembers : pieces.InstanceMembers;
    const std::size_t start = out.size();
    if (overload[i]) {
      member.AddConvention(u"overload");
      member.AppendLine(out);
    } else {
      out.append(rendered[i]);
    }
    // The commented line keeps the whole declaration, for the reader; it is
    // one line without control characters, so the comment ends with it.
    if (commented[i]) out.insert(start + 4, u"// ");
    EndLine(out);
  }
}

}  // namespace

void AppendUnitHeader(std::u16string& out, std::u16string_view unit_name) {
  AppendLine(out, u"//");
  out.append(u"// Generated by Quillon v");
  out.append(VersionText());
  out.push_back(u' ');
  AppendTimeStamp(out);
  EndLine(out);
  out.append(80, u'/');
  EndLine(out);
  out.append(u"unit ");
  AppendPascalUnitName(out, unit_name);
  out.push_back(u';');
  EndLine(out);
  EndLine(out);
  AppendLine(out, u"interface");
  EndLine(out);
}

void AppendUsesClause(std::u16string& out, const TUsesListOfUnits& uses) {
  AppendLine(out, u"uses");
  for (std::size_t i = 0; i < uses.size(); ++i) {
    out.append(u"  ");
    AppendPascalUnitName(out, uses[i]);
    out.push_back(i + 1 < uses.size() ? u',' : u';');
    EndLine(out);
  }
  EndLine(out);
}

namespace {

void AppendInterface(std::u16string& out, std::u16string_view simple_name, std::u16string_view heading_rest,
                     std::u16string_view guid, std::u16string_view members) {
  out.append(u"  J");
  out.append(simple_name);
  out.append(heading_rest);
  EndLine(out);
  out.append(u"    ['");
  out.append(guid);
  out.append(u"']");
  EndLine(out);
  out.append(members);
  AppendLine(out, u"  end;");
  EndLine(out);
}

// Step: the constant section, when there are constants.
void AppendConstantSection(std::u16string& out, std::u16string_view constant_lines) {
  if (constant_lines.empty()) return;
  AppendLine(out, u"const");
  out.append(constant_lines);
  EndLine(out);
}

}  // namespace

std::optional<TClassDigest> DigestClass(const TJavaFileClass& AJavaClass) {
  const std::u16string& internal_name = InternalName(AJavaClass);
  if (IsDescriptorClass(internal_name)) return std::nullopt;
  if (!IsPascalUnitName(DottedClassName(internal_name)))
    throw Exception(u"No unit for class \"" + EscapeControlChars(internal_name) +
                    u"\": its name is no Pascal identifier");
  TClassDigest digest;
  digest.InternalName = internal_name;
  digest.Access = AJavaClass.AccessFlags();
  // What is copied is charged as the unit's text is: a damaged class can
  // repeat one huge name or descriptor thousands of times.
  std::size_t charged = 0;
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (item.Tag == tfInterface || (item.AccessFlag & ACC_SYNTHETIC) != 0) continue;
    TClassDigest::TMember& member = digest.Members.emplace_back();
    member.Tag = item.Tag;
    member.Access = item.AccessFlag;
    member.Name = AJavaClass.PoolText(item.Index);
    member.Descriptor = AJavaClass.PoolText(item.DescriptorIndex);
    member.Deprecated = item.IsDeprecated;
    ChargeUnitText(charged, member.Name.size() + member.Descriptor.size());
    for (const TJavaFileLocalVariableItem& variable : item.LocalVariables()) {
      const std::u16string& variable_name = AJavaClass.PoolText(variable.NameIndex);
      if (variable_name == u"this" || variable.Start != 0) continue;
      member.Parameters.push_back({variable_name, AJavaClass.PoolText(variable.DescriptorIndex)});
      ChargeUnitText(charged, variable_name.size() + member.Parameters.back().Descriptor.size());
    }
  }
  for (const TJavaFileFieldItem& item : AJavaClass.Fields()) {
    if (item.Tag != tfField || item.ConstantIndex == 0) continue;
    const std::u16string& name = AJavaClass.PoolText(item.Index);
    if (!IsPascalIdentifier(name)) continue;
    TClassDigest::TConstant& constant = digest.Constants.emplace_back();
    constant.Name = name;
    AppendConstantValue(constant.Value, AJavaClass, item.ConstantIndex);
    ChargeUnitText(charged, constant.Name.size() + constant.Value.size());
  }
  return digest;
}

TClassPieces BuildClassPieces(const TClassDigest& digest, const TClassSpelling* spelling) {
  TClassPieces pieces;
  pieces.InternalName = digest.InternalName;
  pieces.UnitName = DottedClassName(digest.InternalName);
  pieces.SimpleName = spelling != nullptr ? spelling->BaseName(digest.InternalName)
                                          : SimpleClassName(digest.InternalName);
  pieces.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};
  AppendMemberLines(digest, pieces, spelling);
  AppendConstantLines(pieces.Constants, digest, pieces.SimpleName);
  return pieces;
}

std::optional<TClassPieces> BuildClassPieces(const TJavaFileClass& AJavaClass) {
  const std::optional<TClassDigest> digest = DigestClass(AJavaClass);
  if (!digest) return std::nullopt;
  return BuildClassPieces(*digest, nullptr);
}

void AppendClassInterfaces(std::u16string& out, const TClassPieces& pieces, std::u16string_view class_guid,
                           std::u16string_view instance_guid) {
  AppendInterface(out, pieces.SimpleName, u"Class = interface(JObjectClass)", class_guid, pieces.ClassSideMembers);
  // The bridge finds the Java class by this name, so it keeps the class
  // file's own spelling, "$" of a nested class included.
  out.append(u"  [JavaSignature(");
  AppendPascalStringConstant(out, pieces.InternalName);
  out.append(u")]");
  EndLine(out);
  AppendInterface(out, pieces.SimpleName, u" = interface(JObject)", instance_guid, pieces.InstanceMembers);
}

void AppendBindingClass(std::u16string& out, const TClassPieces& pieces) {
  out.append(u"  TJ");
  out.append(pieces.SimpleName);
  out.append(u" = class(TJavaGenericImport<J");
  out.append(pieces.SimpleName);
  out.append(u"Class, J");
  out.append(pieces.SimpleName);
  out.append(u">)");
  EndLine(out);
  AppendLine(out, u"  end;");
  EndLine(out);
}

std::optional<TUnitText> BuildUnitText(const TJavaFileClass& AJavaClass) {
  // Value texts written from here on, in units and listings, use "."
  // whatever the environment's locale says.
  if (!AJavaClass.Fields().empty()) SetDecimalSeparator(u'.');

  std::optional<TClassPieces> built = BuildClassPieces(AJavaClass);
  if (!built) return std::nullopt;
  TClassPieces& pieces = *built;
  TUnitText unit{pieces.UnitName, {}};
  std::u16string& out = unit.Text;
  out.reserve(2048 + pieces.Uses.size() * 48 + pieces.ClassSideMembers.size() + pieces.InstanceMembers.size() +
              pieces.Constants.size());

  AppendUnitHeader(out, unit.UnitName);
  // A class that refers to itself does not name its own unit.
  pieces.Uses.Remove(unit.UnitName);
  AppendUsesClause(out, pieces.Uses);
  AppendLine(out, u"type");
  out.append(u"  J");
  out.append(pieces.SimpleName);
  out.append(u" = interface;");
  EndLine(out);
  EndLine(out);
  AppendClassInterfaces(out, pieces, NewGuidText(), NewGuidText());
  AppendBindingClass(out, pieces);
  AppendConstantSection(out, pieces.Constants);
  AppendLine(out, u"implementation");
  EndLine(out);
  AppendLine(out, u"end.");
  return unit;
}

namespace {

// Raises EArgumentException for characters a path may not hold, before
// anything is made on disk.
std::u16string UnitPath(const TUnitText& unit, const std::u16string& folder) {
  std::u16string file_name = unit.UnitName + u".pas";
  return folder.empty() ? std::move(file_name) : CombinePath(folder, file_name);
}

}  // namespace

void SaveUnit(const TUnitText& unit, const std::u16string& AOutputPath) {
  SaveFileReplacing(UnitPath(unit, AOutputPath), TextToAnsi(unit.Text));
}

bool DumpJavaClass(const TJavaFileClass& AJavaClass, const std::u16string& AOutputPath) {
  // BuildUnitText sets the process's decimal separator to "." for a class
  // with members, before any value text is written.
  const std::optional<TUnitText> unit = BuildUnitText(AJavaClass);
  if (!unit) return false;
  const std::u16string path = UnitPath(*unit, AOutputPath);
  // A folder that cannot be made shows as the failure to create the file.
  const std::u16string folder = ExtractFileDir(path);
  if (!folder.empty()) ForceDirectories(folder);
  SaveFileReplacing(path, TextToAnsi(unit->Text));
  return true;
}

std::u16string ComputeVersionText(std::uint32_t major, std::uint32_t minor, bool readable) {
  const std::uint32_t version = readable ? major * 65536u + minor : 0xFFFFFFFFu;
  std::u16string hex;
  AppendHex(hex, version);
  std::u16string text(1, hex[0]);
  text.push_back(u'.');
  if (hex.size() >= 5) text.push_back(hex[4]);
  return text;
}

void InitVersionText() { VersionText(); }

const std::u16string& VersionText() {
  // Computed once, on first use, safely for several threads at once.
  static const std::u16string text =
#if defined(QUILLON_VERSION_MAJOR) && defined(QUILLON_VERSION_MINOR)
      ComputeVersionText(QUILLON_VERSION_MAJOR, QUILLON_VERSION_MINOR);
#else
      ComputeVersionText(0, 0, false);
#endif
  return text;
}

}  // namespace quillon
