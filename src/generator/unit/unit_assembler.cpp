#include "generator/unit/unit_assembler.h"

#include "generator/members/unit_lines.h"
#include "generator/types/pascal_text.h"
#include "generator/unit/guid.h"
#include "generator/unit/unit_markers.h"
#include "platform/local_time.h"
#include "support/codepage.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {

namespace {

void AppendTimeStamp(std::string& out) {
  // Spelled again only when the second changes: an archive writes
  // thousands of units a second.
  thread_local platform::TLocalTime stamped{-1};
  thread_local std::string stamp;
  const platform::TLocalTime now = platform::LocalTimeNow();
  if (!(now == stamped)) {
    stamp.clear();
    AppendDecimal(stamp, now.Year, 4);
    AppendDecimal(stamp, now.Month, 2);
    AppendDecimal(stamp, now.Day, 2);
    stamp.append(" - ");
    AppendDecimal(stamp, now.Hour, 2);
    AppendDecimal(stamp, now.Minute, 2);
    AppendDecimal(stamp, now.Second, 2);
    stamped = now;
  }
  out.append(stamp);
}

// How much text a streamed unit gathers before it passes it on.
constexpr std::size_t kPassChars = std::size_t{1} << 16;

// Hands what `out` holds to the sink once it is enough to be worth a write.
void Pass(std::string& out, const TUnitTextSink* sink) {
  if (sink == nullptr || out.size() < kPassChars) return;
  (*sink)(out);
  out.clear();
}

// The banner, the unit line (reserved words escaped), the classes from
// outside the input, and "interface".
void AppendUnitHeader(std::string& out, std::u16string_view unit_name, std::span<const std::u16string> outside,
                      std::span<const std::u16string> note) {
  AppendLine(out, kBannerTop.Narrow());
  out.append(kBannerGenerated.Narrow());
  AppendTextToAnsi(out, VersionText());
  out.push_back(' ');
  AppendTimeStamp(out);
  EndLine(out);
  out.append(kBannerRuleWidth, '/');
  EndLine(out);
  out.append(kUnitHeading.Narrow());
  AppendPascalUnitName(out, unit_name);
  out.push_back(';');
  EndLine(out);
  EndLine(out);
  if (!note.empty()) {
    for (const std::u16string& line : note) {
      out.append("// ");
      AppendPascalCommentText(out, line);
      EndLine(out);
    }
    EndLine(out);
  }
  if (!outside.empty()) {
    out.append(kOutsideHeading.Narrow());
    AppendLine(out, " (give their archives with");
    AppendLine(out, "// --uses, or their units with --map, to have them in full):");
    for (const std::u16string& name : outside) {
      out.append(kOutsideListed.Narrow());
      AppendPascalCommentText(out, name);
      EndLine(out);
    }
    EndLine(out);
  }
  AppendLine(out, kInterfaceSection.Narrow());
  EndLine(out);
}

// One unit per line; the entry at `left_out` (if any) is not written.
void AppendUsesClause(std::string& out, const TUsesListOfUnits& uses, std::size_t left_out) {
  AppendLine(out, kUsesHeading.Narrow());
  const std::size_t last = left_out + 1 == uses.size() ? uses.size() - 2 : uses.size() - 1;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (i == left_out) continue;
    out.append(kUsesIndent.Narrow());
    AppendPascalUnitName(out, uses[i]);
    out.push_back(i < last ? ',' : ';');
    EndLine(out);
  }
  EndLine(out);
}

void AppendInterface(std::string& out, std::u16string_view simple_name, std::u16string_view heading_rest,
                     std::u16string_view guid, std::string_view members) {
  out.append(kInterfaceHeading.Narrow());
  AppendTextToAnsi(out, simple_name);
  AppendTextToAnsi(out, heading_rest);
  EndLine(out);
  out.append("    ['");
  AppendTextToAnsi(out, guid);
  out.append("']");
  EndLine(out);
  out.append(members);
  AppendLine(out, "  end;");
  EndLine(out);
}

// The class-side interface, the JavaSignature line and the instance
// interface, each interface followed by an empty line; then the binding
// class "TJFoo = class(TJavaGenericImport<JFooClass, JFoo>)".
void AppendClass(std::string& out, std::u16string_view unit_name, const TClassPieces& pieces,
                 TGuidPolicy guids) {
  if (pieces.Renamed) {
    // The Java name of a class whose Pascal names carry a prefix.
    out.append("  // ");
    AppendPascalCommentText(out, pieces.InternalName);
    EndLine(out);
  }
  std::u16string class_guid;
  std::u16string instance_guid;
  if (guids == TGuidPolicy::NameBased) {
    std::u16string name(unit_name);
    name.push_back(u'/');
    name.append(pieces.InternalName);
    AppendNameGuid(instance_guid, name);
    AppendNameGuid(class_guid, name + u"/Class");
  } else {
    AppendNewGuid(class_guid);
    AppendNewGuid(instance_guid);
  }
  // The bridge's root, unless the class derives from another, or is itself
  // called JObject in its own unit (a class named Object outside java.lang).
  std::u16string parent = pieces.Parent;
  if (parent.empty()) parent = FoldedText(pieces.SimpleName) == u"object" ? u"AndroidAPI.JNIBridge.JObject" : u"JObject";
  AppendInterface(out, pieces.SimpleName, u"Class" + std::u16string(kInterfaceIs.Wide()) + u"(" + parent + u"Class)",
                  class_guid, pieces.ClassSideMembers);
  // The bridge finds the Java class by this name, so it keeps the class
  // file's own spelling, "$" of a nested class included.
  out.append(kJavaSignatureOpen.Narrow());
  AppendPascalStringConstant(out, pieces.InternalName);
  out.append(kJavaSignatureClose.Narrow());
  EndLine(out);
  AppendInterface(out, pieces.SimpleName, std::u16string(kInterfaceIs.Wide()) + u"(" + parent + u")", instance_guid,
                  pieces.InstanceMembers);

  out.append("  TJ");
  AppendTextToAnsi(out, pieces.SimpleName);
  out.append(" = class(TJavaGenericImport<J");
  AppendTextToAnsi(out, pieces.SimpleName);
  out.append("Class, J");
  AppendTextToAnsi(out, pieces.SimpleName);
  out.append(">)");
  EndLine(out);
  AppendLine(out, "  end;");
  EndLine(out);
}

// Every constant as "TJ<simple name><field name> = <value>;". Pascal takes
// names in any letter case as one, so a constant whose name another
// identifier of the unit has (a constant m beside M, TJCalendarDATE beside a
// class CalendarDate) takes "_2", "_3", ...: the classes' names first, then
// the constants in their order.
void AppendConstantSection(std::string& out, std::span<const TClassPieces> pieces, const TUnitTextSink* sink) {
  TFoldedSet taken;
  taken.reserve(3 * pieces.size());
  bool any = false;
  for (const TClassPieces& piece : pieces) {
    taken.insert(u"J" + piece.SimpleName);
    taken.insert(u"J" + piece.SimpleName + u"Class");
    taken.insert(u"TJ" + piece.SimpleName);
    any = any || !piece.Constants.empty();
  }
  if (!any) return;
  AppendLine(out, "const");
  std::u16string name;
  for (const TClassPieces& piece : pieces) {
    for (const TClassDigest::TConstant& constant : piece.Constants) {
      name.assign(u"TJ");
      name.append(piece.SimpleName);
      name.append(constant.Name);
      // Room for a suffix within the longest identifier, or no constant.
      if (name.size() + 8 > kMaxPascalName) continue;
      if (!taken.insert(name).second) {
        const std::size_t plain = name.size();
        for (std::int64_t n = 2;; ++n) {
          name.resize(plain);
          name.push_back(u'_');
          AppendDecimal(name, n);
          if (taken.insert(name).second) break;
        }
      }
      out.append("  ");
      AppendTextToAnsi(out, name);
      out.append(" = ");
      AppendTextToAnsi(out, constant.Value);
      out.push_back(';');
      EndLine(out);
      Pass(out, sink);
    }
  }
  EndLine(out);
}

// The unit into `out`; with a sink, `out` is passed on in parts as it grows
// and what is left of it at the end is the caller's to pass.
void AssembleInto(std::string& out, const TUnitTextSink* sink, std::u16string_view unit_name,
                  std::span<const TClassPieces> pieces, TUnitLayout layout, TGuidPolicy guids,
                  std::span<const std::u16string> outside, std::span<const std::u16string> note) {
  // Every piece's list starts with the bridge units, so one piece's list is
  // the unit's as it stands.
  TUsesListOfUnits merged;
  const TUsesListOfUnits* uses = &merged;
  if (pieces.size() == 1) {
    uses = &pieces.front().Uses;
  } else {
    merged = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};
    for (const TClassPieces& piece : pieces)
      for (const std::u16string& unit : piece.Uses)
        if (!merged.Contains(unit)) merged.Add(unit);
  }
  // A class that refers to itself does not name its own unit.
  std::size_t left_out = uses->size();
  if (layout == TUnitLayout::PerClass)
    for (std::size_t i = 0; i < uses->size() && left_out == uses->size(); ++i)
      if (SameText((*uses)[i], unit_name)) left_out = i;

  if (sink != nullptr) {
    out.reserve(2 * kPassChars);
  } else {
    // The text's size, a little over: a unit held whole runs to megabytes,
    // and growing it step by step would hold up to twice that.
    std::size_t size = 2048 + uses->size() * 48;
    for (const TClassPieces& piece : pieces)
      size += 384 + 8 * piece.SimpleName.size() + 2 * piece.InternalName.size() + piece.ClassSideMembers.size() +
              piece.InstanceMembers.size() + piece.Constants.size() * (16 + piece.SimpleName.size());
    out.reserve(size);
  }
  AppendUnitHeader(out, unit_name, outside, note);
  AppendUsesClause(out, *uses, left_out);
  Pass(out, sink);

  if (!pieces.empty()) {
    AppendLine(out, "type");
    for (const TClassPieces& piece : pieces) {
      if (layout == TUnitLayout::Library) {
        out.append("  J");
        AppendTextToAnsi(out, piece.SimpleName);
        out.append("Class = interface;");
        EndLine(out);
      }
      out.append("  J");
      AppendTextToAnsi(out, piece.SimpleName);
      out.append(" = interface;");
      EndLine(out);
      Pass(out, sink);
    }
    EndLine(out);
    for (const TClassPieces& piece : pieces) {
      AppendClass(out, unit_name, piece, guids);
      Pass(out, sink);
    }
  }

  AppendConstantSection(out, pieces, sink);
  AppendLine(out, kImplementation.Narrow());
  EndLine(out);
  AppendLine(out, kUnitEnd.Narrow());
}

}  // namespace

std::string AssembleUnit(std::u16string_view unit_name, std::span<const TClassPieces> pieces,
                         TUnitLayout layout, TGuidPolicy guids, std::span<const std::u16string> outside,
                         std::span<const std::u16string> note) {
  std::string out;
  AssembleInto(out, nullptr, unit_name, pieces, layout, guids, outside, note);
  return out;
}

void AssembleUnit(const TUnitTextSink& sink, std::u16string_view unit_name, std::span<const TClassPieces> pieces,
                  TUnitLayout layout, TGuidPolicy guids, std::span<const std::u16string> outside,
                  std::span<const std::u16string> note) {
  std::string out;
  AssembleInto(out, &sink, unit_name, pieces, layout, guids, outside, note);
  if (!out.empty()) sink(out);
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
