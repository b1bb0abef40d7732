#include "generator/unit/unit_reader.h"

#include "generator/unit/unit_markers.h"

namespace quillon {

namespace {

// The text of a Pascal string literal as the unit writer spells it: quoted
// parts (quotes doubled) and #n character codes; nothing on a malformed one.
bool ReadLiteral(std::u16string_view literal, std::u16string& text) {
  text.clear();
  for (std::size_t i = 0; i < literal.size();) {
    if (literal[i] == u'\'') {
      for (++i;; ++i) {
        if (i >= literal.size()) return false;
        if (literal[i] != u'\'') {
          text.push_back(literal[i]);
        } else if (i + 1 < literal.size() && literal[i + 1] == u'\'') {
          text.push_back(u'\'');
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else if (literal[i] == u'#') {
      unsigned code = 0;
      std::size_t digits = 0;
      for (++i; i < literal.size() && literal[i] >= u'0' && literal[i] <= u'9' && digits < 5; ++i, ++digits)
        code = code * 10 + (literal[i] - u'0');
      if (digits == 0 || code > 0xFFFF) return false;
      text.push_back(static_cast<char16_t>(code));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TUnitDeclarations ReadUnitDeclarations(std::u16string_view text) {
  constexpr std::u16string_view kSignature = kJavaSignatureOpen.Wide();
  constexpr std::u16string_view kSignatureEnd = kJavaSignatureClose.Wide();
  constexpr std::u16string_view kOutside = kOutsideHeading.Wide();
  constexpr std::u16string_view kListed = kOutsideListed.Wide();
  TUnitDeclarations declarations;
  std::u16string internal;
  bool signature = false;  // the line before was a JavaSignature line
  bool listing = false;    // in the block of classes from outside
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with(u'\r')) line.remove_suffix(1);

    if (line.starts_with(kOutside)) {
      listing = true;
      continue;
    }
    if (listing) {
      if (line.starts_with(kListed)) declarations.Outside.emplace_back(line.substr(kListed.size()));
      else if (line.empty() || line == kInterfaceSection.Wide()) listing = false;
      continue;
    }
    if (signature) {
      signature = false;
      // "  J<base> = interface(...)"
      constexpr std::u16string_view kHeading = kInterfaceHeading.Wide();
      const std::size_t equals = line.find(kInterfaceIs.Wide());
      if (line.starts_with(kHeading) && equals != std::u16string_view::npos && equals > kHeading.size())
        declarations.Classes.emplace_back(internal,
                                          std::u16string(line.substr(kHeading.size(), equals - kHeading.size())));
      continue;
    }
    if (line.starts_with(kSignature) && line.ends_with(kSignatureEnd)) {
      const std::u16string_view literal =
          line.substr(kSignature.size(), line.size() - kSignature.size() - kSignatureEnd.size());
      signature = ReadLiteral(literal, internal);
    }
  }
  return declarations;
}

}  // namespace quillon
