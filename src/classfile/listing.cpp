#include "classfile/listing.h"

#include <array>
#include <bit>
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

namespace {

// The bytes of the line writer that ended last on this thread, for the next:
// a parse per class would otherwise allocate them per class.
struct SpareBytes {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
};

SpareBytes& Spare() {
  thread_local SpareBytes spare;
  return spare;
}

// A writer that had to grow past this for one huge line gives its bytes back.
constexpr std::size_t kSpareKeptBytes = 256 * 1024;

}  // namespace

ListingLine::ListingLine(TextSink& sink) : sink_(sink) {
  SpareBytes& spare = Spare();
  data_ = std::move(spare.data);
  capacity_ = std::exchange(spare.capacity, 0);
}

ListingLine::~ListingLine() {
  SpareBytes& spare = Spare();
  if (spare.data != nullptr || capacity_ > kSpareKeptBytes) return;
  spare.data = std::move(data_);
  spare.capacity = capacity_;
}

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
  return Advance(FormatHex(Room(kMaxHexChars), value, min_digits));
}

ListingLine& ListingLine::Flags(std::uint16_t flags, TFieldTag kind) {
  if (flags == 0 || kind == tfInterface) return *this;
  const auto& names = Tables().flag_names[kind - 1];
  for (unsigned bits = flags; bits != 0; bits &= bits - 1) Ascii(names[std::countr_zero(bits)]).Ascii("; ");
  size_ -= 2;
  return *this;
}

ListingLine& ListingLine::Value(const TValue& value) {
  switch (value.index()) {
    case 1: return Decimal(std::get<std::int32_t>(value));
    case 2: return Decimal(std::get<std::int64_t>(value));
    case 3: {
      std::string text;
      AppendValueText(text, value, sink_.DecimalSeparator());
      return Ascii(text);  // the separator may take several bytes; it is UTF-8 already
    }
    default: return *this;
  }
}

ListingLine& ListingLine::TagName(std::uint8_t tag) { return Ascii(Tables().tag_names[TagRow(tag)]); }

void ListPoolEntry(ListingLine& line, std::int64_t slot, const TJavaFilePoolItem& item,
                   std::string_view text_bytes) {
  // Written straight into room made once per part: a line per entry makes
  // this the listing's hottest path.
  constexpr std::size_t kColumn = 20;
  char* p = line.Start().Reserve(1 + kMaxDecimalChars + 2 + kColumn);
  *p++ = '#';
  p = FormatDecimal(p, slot, 4);
  std::memcpy(p, ": ", 2);
  std::memcpy(p + 2, Tables().tag_columns[TagRow(item.Tag)].data(), kColumn);
  line.Advance(p + 2 + kColumn);
  if (std::holds_alternative<double>(item.Value)) line.Value(item.Value);

  p = line.Reserve(3 * kMaxDecimalChars + 9 + 3 * text_bytes.size());
  if (const auto* number = std::get_if<std::int32_t>(&item.Value)) p = FormatDecimal(p, *number);
  else if (const auto* wide = std::get_if<std::int64_t>(&item.Value)) p = FormatDecimal(p, *wide);
  if (item.Index >= 1) {
    *p++ = '#';
    p = FormatDecimal(p, item.Index, 4);
  } else {
    std::memcpy(p, "     ", 5);
    p += 5;
  }
  if (item.NameIndex >= 1) {
    std::memcpy(p, ".#", 2);
    p = FormatDecimal(p + 2, item.NameIndex, 4);
    *p++ = ' ';
  } else {
    std::memcpy(p, "      ", 6);
    p += 6;
  }
  if (!text_bytes.empty()) {
    std::memcpy(p, "//  ", 4);
    p = AnsiToEscapedUtf8(p + 4, reinterpret_cast<const std::uint8_t*>(text_bytes.data()), text_bytes.size());
  }
  *p++ = '\n';
  line.Advance(p).Write();
}

}  // namespace quillon
