#include "classfile/listing.h"

#include <array>
#include <utility>
#include <variant>

#include "support/codepage.h"
#include "support/format.h"

namespace quillon {

namespace {

std::string Narrow(std::u16string_view ascii) { return std::string(ascii.begin(), ascii.end()); }

// The listing's ASCII forms of the tag and flag name tables, made once from them.
struct AsciiTables {
  // Tag names without "CONSTANT_", in the 20-character column; the last for
  // tags above 20.
  std::array<std::string, PoolTagSizes.size() + 1> tag_columns;
  std::array<std::string, PoolTagSizes.size() + 1> tag_names;
  std::array<std::array<std::string, 16>, 3> flag_names;

  AsciiTables() {
    for (std::size_t tag = 0; tag < tag_columns.size(); ++tag) {
      tag_names[tag] = Narrow(PoolTagName(static_cast<std::uint8_t>(tag)));
      std::string column = tag < PoolTagSizes.size() ? tag_names[tag].substr(9) : tag_names[tag];
      column.resize(20, ' ');
      tag_columns[tag] = std::move(column);
    }
    for (std::size_t kind = 0; kind < flag_names.size(); ++kind)
      for (std::size_t bit = 0; bit < 16; ++bit)
        flag_names[kind][bit] = Narrow(AccessFlagNames[kind][bit]);
  }
};

// Made at start-up from tables that are constants already, so that a line
// reads them without the guard of a static made on first use.
const AsciiTables kTables;

const AsciiTables& Tables() { return kTables; }

std::size_t TagRow(std::uint8_t tag) { return tag < PoolTagSizes.size() ? tag : PoolTagSizes.size(); }

}  // namespace

void ListingLine::Grow(std::size_t needed) {
  std::size_t capacity = capacity_ < 2 * kHandOnBytes ? 2 * kHandOnBytes : capacity_ * 2;
  if (capacity < needed) capacity = needed;
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

ListingLine& ListingLine::FileText(std::string_view bytes) {
  char* end = AnsiToEscapedUtf8(Room(3 * bytes.size()),
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  size_ = static_cast<std::size_t>(end - data_.get());
  return *this;
}

ListingLine& ListingLine::Hex(std::uint64_t value, int min_digits) {
  std::string digits;
  AppendHex(digits, value, min_digits);
  return Ascii(digits);
}

ListingLine& ListingLine::Flags(std::uint16_t flags, TFieldTag kind) {
  if (flags == 0 || kind == tfInterface) return *this;
  const auto& names = Tables().flag_names[kind - 1];
  for (int bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    Ascii(names[bit]).Ascii("; ");
  }
  size_ -= 2;
  return *this;
}

ListingLine& ListingLine::Value(const TValue& value) {
  switch (value.index()) {
    case 1: return Decimal(std::get<std::int32_t>(value));
    case 2: return Decimal(std::get<std::int64_t>(value));
    case 3: {
      std::string text;
      AppendValueText(text, value);
      return Ascii(text);  // the separator may take several bytes; it is UTF-8 already
    }
    default: return *this;
  }
}

ListingLine& ListingLine::TagName(std::uint8_t tag) { return Ascii(Tables().tag_names[TagRow(tag)]); }

void ListPoolEntry(ListingLine& line, std::int64_t slot, const TJavaFilePoolItem& item,
                   std::string_view text_bytes) {
  line.Start().Char('#').Decimal(slot, 4).Ascii(": ").Ascii(Tables().tag_columns[TagRow(item.Tag)]);
  line.Value(item.Value);
  if (item.Index >= 1) line.Char('#').Decimal(item.Index, 4);
  else line.Ascii("     ");
  if (item.NameIndex >= 1) line.Ascii(".#").Decimal(item.NameIndex, 4).Char(' ');
  else line.Ascii("      ");
  if (!text_bytes.empty()) line.Ascii("//  ").FileText(text_bytes);
  line.WriteLn();
}

}  // namespace quillon
