#include "classfile/listing.h"

#include "support/codepage.h"
#include "support/console.h"
#include "support/format.h"

namespace quillon {

std::u16string EscapeControlChars(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 32) {
      out.push_back(u'#');
      AppendDecimal(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ConsoleWrite(std::u16string_view text) { Console().WriteEscaped(text, false); }

void ConsoleWriteLn(std::u16string_view text) { Console().WriteEscaped(text, true); }

ListingLine& ListingLine::Ascii(std::u16string_view text) {
  for (char16_t c : text) text_.push_back(static_cast<char>(c));
  return *this;
}

ListingLine& ListingLine::FileText(std::string_view bytes) {
  AppendAnsiAsEscapedUtf8(text_, bytes);
  return *this;
}

ListingLine& ListingLine::Decimal(std::int64_t value, int min_digits) {
  AppendDecimal(text_, value, min_digits);
  return *this;
}

ListingLine& ListingLine::Hex(std::uint64_t value, int min_digits) {
  AppendHex(text_, value, min_digits);
  return *this;
}

ListingLine& ListingLine::Label(std::string_view label, std::int64_t number) {
  text_.append(label);
  text_.append(": ");
  AppendDecimal(text_, number, 4);
  return *this;
}

ListingLine& ListingLine::Flags(std::uint16_t flags, TFieldTag kind) {
  if (flags == 0 || kind == tfInterface) return *this;
  const auto& names = AccessFlagNames[kind - 1];
  for (int bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    Ascii(names[bit]);
    text_.append("; ");
  }
  text_.resize(text_.size() - 2);
  return *this;
}

ListingLine& ListingLine::Value(const TValue& value) {
  AppendValueText(text_, value);
  return *this;
}

ListingLine& ListingLine::Column(std::u16string_view text, std::size_t width) {
  const std::size_t shown = text.size() < width ? text.size() : width;
  Ascii(text.substr(0, shown));
  text_.append(width - shown, ' ');
  return *this;
}

void ListingLine::Write() const { Console().WriteUtf8(text_); }

void ListingLine::WriteLn() {
  text_.push_back('\n');
  Console().WriteUtf8(text_);
}

void ListPoolEntry(ListingLine& line, std::int64_t slot, const TJavaFilePoolItem& item,
                   std::string_view text_bytes) {
  std::u16string_view tag = PoolTagName(item.Tag);
  if (item.Tag < PoolTagSizes.size()) tag.remove_prefix(9);  // drop "CONSTANT_"
  line.Start().Char('#').Decimal(slot, 4).Ascii(": ").Column(tag, 20).Value(item.Value);
  if (item.Index >= 1) line.Char('#').Decimal(item.Index, 4);
  else line.Ascii("     ");
  if (item.NameIndex >= 1) line.Ascii(".#").Decimal(item.NameIndex, 4).Char(' ');
  else line.Ascii("      ");
  if (!text_bytes.empty()) line.Ascii("//  ").FileText(text_bytes);
  line.WriteLn();
}

}  // namespace quillon
