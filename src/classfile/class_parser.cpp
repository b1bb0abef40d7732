// Reads a class file front to back through small buffers and prints the
// class-file listing as it goes.
//
// Reading rules the listing depends on:
// - Before each read a buffer is resized to exactly the bytes wanted. A short
//   read at the end of the input leaves the earlier content of the buffer in
//   place, and parsing goes on with it.
// - A count or length that promises more bytes than the input has left fails
//   with EReadError before it drives a loop or an allocation, so a truncated
//   or lying file cannot make the parser run long or allocate much.

#include <algorithm>

#include "classfile/byte_readers.h"
#include "classfile/class_file.h"
#include "classfile/listing.h"
#include "support/codepage.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/streams.h"

namespace quillon {

namespace {

// Skipped code and unknown attributes keep at most this much in their buffer;
// the rest is passed over without being stored.
constexpr std::int64_t kSkipChunk = 64 * 1024;
// A Code attribute only ever holds attributes of its own method; one nested in
// another is damage, and unbounded nesting would exhaust the stack.
constexpr int kMaxCodeNesting = 16;

constexpr std::u16string_view kGroupRule = u"--------------------";

std::u16string_view ListedTagName(std::uint8_t tag) {
  const std::u16string_view name = PoolTagName(tag);
  return tag < PoolTagSizes.size() ? name.substr(9) : name;  // drop "CONSTANT_"
}

}  // namespace

class TJavaFileClass::Reader {
 public:
  Reader(TJavaFileClass& owner, TStream& stream) : cls_(owner), stream_(stream) {}

  void ReadClassFile();

 private:
  // Resizes the buffer to `count` bytes and reads that many into it.
  void Read(ByteBuffer& buffer, std::int64_t count) {
    if (count < 0) throw ERangeError(kMsgRangeCheck);
    buffer.resize(static_cast<std::size_t>(count));
    if (count > 0) stream_.Read(buffer.data(), count);
  }

  // Like Read, but keeps only the first chunk of a long block in memory.
  void Skip(ByteBuffer& buffer, std::int64_t count) {
    if (count < 0) throw ERangeError(kMsgRangeCheck);
    const std::int64_t kept = std::min(count, kSkipChunk);
    Read(buffer, kept);
    if (count > kept) stream_.Seek(count - kept, SeekOrigin::Current);
  }

  // A count of `rows` rows of `row_size` bytes must fit in what is left.
  void RequireAvailable(std::int64_t rows, std::int64_t row_size) {
    if (rows * row_size > stream_.Remaining()) throw EReadError(kMsgReadError);
  }

  void ReadPool(std::uint16_t pool_count);
  void ReadGroup(TFieldTag kind);
  void ReadAttributes(std::int64_t count, TJavaFileFieldItem* member, int depth);
  void ReadConstantValueAttribute(TJavaFileFieldItem* member);
  void ReadSignatureAttribute();
  void ReadSourceFileAttribute();
  void ReadCodeAttribute(TJavaFileFieldItem* member, int depth);
  void ReadLineNumberTable();
  void ReadLocalVariableTable(TJavaFileFieldItem* member);
  void ReadLocalVariableTypeTable();
  void ReadInnerClasses();

  // The line being built; reused so that a line costs no allocation.
  std::u16string& Line() {
    line_.clear();
    return line_;
  }

  TJavaFileClass& cls_;
  TStream& stream_;
  ByteBuffer buffer_;  // the main routine's buffer, kept for the whole parse
  std::u16string line_;
};

void TJavaFileClass::Reader::ReadClassFile() {
  Read(buffer_, 10);
  const std::uint32_t magic = ReadCardinalBE(buffer_, 0);
  const std::uint16_t pool_count = ReadWordBE(buffer_, 8);

  const std::u16string rule(cls_.file_name_.size(), u'=');
  ConsoleWriteLn(rule);
  ConsoleWriteLn(cls_.file_name_);
  ConsoleWriteLn(rule);
  std::u16string& magic_line = Line();
  magic_line.append(u"Magic: ");
  AppendHex(magic_line, magic, 8);
  ConsoleWriteLn(magic_line);
  if (magic != 0xCAFEBABE) throw Exception(u"File invalid");

  std::u16string& count_line = Line();
  count_line.append(u"constant_pool_count: ");
  AppendDecimal(count_line, pool_count, 4);
  ConsoleWriteLn(count_line);
  ReadPool(pool_count);

  Read(buffer_, 6);
  cls_.access_flags_ = ReadWordBE(buffer_, 0);
  cls_.class_index_ = ReadWordBE(buffer_, 2);
  cls_.superclass_index_ = ReadWordBE(buffer_, 4);

  std::u16string& flags_line = Line();
  flags_line.append(u"acess_flags $");
  AppendHex(flags_line, cls_.access_flags_, 4);
  flags_line.push_back(u' ');
  flags_line.append(AccessFlagsToText(cls_.access_flags_, tfClass));
  ConsoleWriteLn(flags_line);

  std::u16string& this_line = Line();
  this_line.append(u"this_class: ");
  AppendDecimal(this_line, cls_.class_index_, 4);
  this_line.push_back(u' ');
  this_line.append(cls_.ClassName(cls_.class_index_));
  ConsoleWriteLn(this_line);

  std::u16string& super_line = Line();
  super_line.append(u"super_class: ");
  AppendDecimal(super_line, cls_.superclass_index_, 4);
  ConsoleWrite(super_line);
  if (cls_.superclass_index_ != 0) ConsoleWriteLn(u" " + cls_.ClassName(cls_.superclass_index_));
  else ConsoleWriteLn(u" NONE");

  ReadGroup(tfInterface);
  ReadGroup(tfField);
  ReadGroup(tfMethod);

  ConsoleWriteLn(u"Attributes");
  ConsoleWriteLn(u"----------");
  Read(buffer_, 2);
  ReadAttributes(ReadWordBE(buffer_, 0), nullptr, 0);
}

void TJavaFileClass::Reader::ReadPool(std::uint16_t pool_count) {
  auto& pool = cls_.pool_items_;
  pool.reserve(pool_count);
  // Stays as it is when a read at the end of the input delivers nothing.
  std::uint8_t tag = 0;
  for (std::int64_t slot = 1; slot < pool_count;) {
    // Peek at the tag, then step back so that the entry read below starts
    // with the tag byte again.
    stream_.Read(&tag, 1);
    stream_.Seek(-1, SeekOrigin::Current);

    const std::size_t at = pool.size();
    pool.emplace_back();
    pool[at].Tag = tag;
    Read(buffer_, pool[at].Size());

    std::int64_t step = 1;
    TJavaFilePoolItem* item = &pool[at];
    switch (tag) {
      case CONSTANT_Utf8: {
        const std::uint16_t length = ReadWordBE(buffer_, 1);
        RequireAvailable(length, 1);
        Read(buffer_, length);
        item->Text = AnsiToText(buffer_.data(), buffer_.size());
        break;
      }
      case CONSTANT_Integer:
        item->Value = static_cast<std::int32_t>(ReadCardinalBE(buffer_, 1));
        break;
      case CONSTANT_Float:
        item->Value = static_cast<double>(ReadSingleBE(buffer_, 1));
        break;
      case CONSTANT_Long:
      case CONSTANT_Double: {
        // The slot after a Long or Double is unusable; a filler keeps slot
        // numbers and list positions in step.
        TValue value;
        if (tag == CONSTANT_Long) {
          const std::uint64_t bits = (std::uint64_t{ReadCardinalBE(buffer_, 1)} << 32) |
                                     ReadCardinalBE(buffer_, 5);
          value = static_cast<std::int64_t>(bits);
        } else {
          value = ReadDoubleBE(buffer_, 1);
        }
        pool.emplace_back();
        item = &pool[at];
        item->Value = value;
        step = 2;
        break;
      }
      case CONSTANT_Class:
      case CONSTANT_String:
      case CONSTANT_MethodType:
      case CONSTANT_Module:
      case CONSTANT_Package:
        item->Index = ReadWordBE(buffer_, 1);
        break;
      case CONSTANT_Fieldref:
      case CONSTANT_Methodref:
      case CONSTANT_InterfaceMethodref:
      case CONSTANT_NameAndType:
      case CONSTANT_Dynamic:
      case CONSTANT_InvokeDynamic:
        item->Index = ReadWordBE(buffer_, 1);
        item->NameIndex = ReadWordBE(buffer_, 3);
        break;
      case CONSTANT_MethodHandle:
        item->Index = buffer_[1];
        item->NameIndex = ReadWordBE(buffer_, 2);
        break;
      default:
        break;
    }

    std::u16string& line = Line();
    line.push_back(u'#');
    AppendDecimal(line, slot, 4);
    line.append(u": ");
    AppendColumn(line, ListedTagName(item->Tag), 20);
    AppendValueText(line, item->Value);
    if (item->Index >= 1) {
      line.push_back(u'#');
      AppendDecimal(line, item->Index, 4);
    } else {
      line.append(u"     ");
    }
    if (item->NameIndex >= 1) {
      line.append(u".#");
      AppendDecimal(line, item->NameIndex, 4);
      line.push_back(u' ');
    } else {
      line.append(u"      ");
    }
    if (!item->Text.empty()) {
      line.append(u"//  ");
      line.append(item->Text);
    }
    ConsoleWriteLn(line);
    slot += step;
  }
}

void TJavaFileClass::Reader::ReadGroup(TFieldTag kind) {
  static constexpr std::u16string_view kGroupNames[] = {u"Interfaces", u"Fields", u"Methods"};
  ConsoleWriteLn(kGroupRule);
  ConsoleWrite(kGroupNames[kind]);
  Read(buffer_, 2);
  const std::uint16_t count = ReadWordBE(buffer_, 0);
  std::u16string& header = Line();
  header.append(u": ");
  AppendDecimal(header, count, 4);
  ConsoleWriteLn(header);
  ConsoleWriteLn(kGroupRule);
  const std::int64_t record_size = kind == tfInterface ? 2 : 8;
  RequireAvailable(count, record_size);

  auto& fields = cls_.field_items_;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = fields.size();
    fields.emplace_back();
    fields[at].Tag = kind;
    try {
      if (kind == tfInterface) {
        Read(buffer_, 2);
        fields[at].Index = ReadWordBE(buffer_, 0);
        ConsoleWriteLn(u"Interface: " + cls_.ClassName(fields[at].Index));
        continue;
      }
      Read(buffer_, 8);
      const std::uint16_t access_flags = ReadWordBE(buffer_, 0);
      const std::uint16_t name_index = ReadWordBE(buffer_, 2);
      const std::uint16_t descriptor_index = ReadWordBE(buffer_, 4);
      const std::uint16_t attributes_count = ReadWordBE(buffer_, 6);

      std::u16string& flags_line = Line();
      flags_line.append(u"Access Flags: $");
      AppendHex(flags_line, access_flags, 4);
      flags_line.push_back(u' ');
      flags_line.append(AccessFlagsToText(access_flags, kind));
      ConsoleWriteLn(flags_line);
      fields[at].AccessFlag = access_flags;

      std::u16string& name_line = Line();
      name_line.append(u"Name_index: ");
      AppendDecimal(name_line, name_index, 4);
      name_line.push_back(u' ');
      ConsoleWrite(name_line);
      ConsoleWriteLn(name_index != 0 ? std::u16string_view(cls_.PoolText(name_index)) : u"");
      fields[at].Index = name_index;

      std::u16string& descriptor_line = Line();
      descriptor_line.append(u"descriptor_index: ");
      AppendDecimal(descriptor_line, descriptor_index, 4);
      descriptor_line.push_back(u' ');
      ConsoleWrite(descriptor_line);
      ConsoleWriteLn(descriptor_index != 0 ? std::u16string_view(cls_.PoolText(descriptor_index))
                                           : u"");
      fields[at].DescriptorIndex = descriptor_index;

      std::u16string& count_line = Line();
      count_line.append(u"attributes_count: ");
      AppendDecimal(count_line, attributes_count, 4);
      ConsoleWriteLn(count_line);
      if (attributes_count != 0) ReadAttributes(attributes_count, &fields[at], 0);
      ConsoleWriteLn();
    } catch (const Exception& error) {
      // The record stays with what it received; the next record is read from
      // where the failing step left the stream.
      ConsoleWriteLn(u"!Error: " + error.Message());
    }
  }
}

void TJavaFileClass::Reader::ReadAttributes(std::int64_t count, TJavaFileFieldItem* member,
                                            int depth) {
  ByteBuffer buffer;
  RequireAvailable(count, 6);
  for (std::int64_t i = 1; i <= count; ++i) {
    Read(buffer, 6);
    const std::uint16_t name_index = ReadWordBE(buffer, 0);
    const auto length = static_cast<std::int32_t>(ReadCardinalBE(buffer, 2));

    std::u16string& index_line = Line();
    index_line.append(u"A: ");
    AppendDecimal(index_line, i, 2);
    index_line.append(u" name_index: ");
    AppendDecimal(index_line, name_index, 4);
    ConsoleWriteLn(index_line);

    const std::u16string* name = nullptr;
    if (name_index != 0) {
      name = &cls_.PoolText(name_index);
      ConsoleWriteLn(u"text : " + *name);
    }

    std::u16string& length_line = Line();
    length_line.append(u"A: ");
    AppendDecimal(length_line, i, 2);
    length_line.append(u" attr_length: ");
    AppendDecimal(length_line, length, 4);
    ConsoleWriteLn(length_line);

    const std::u16string_view n = name != nullptr ? std::u16string_view(*name) : u"";
    if (n == u"Signature") {
      ReadSignatureAttribute();
    } else if (n == u"Code") {
      ReadCodeAttribute(member, depth);
    } else if (n == u"LineNumberTable") {
      ReadLineNumberTable();
    } else if (n == u"LocalVariableTable") {
      ReadLocalVariableTable(member);
    } else if (n == u"LocalVariableTypeTable") {
      ReadLocalVariableTypeTable();
    } else if (n == u"InnerClasses") {
      ReadInnerClasses();
    } else if (n == u"SourceFile") {
      ReadSourceFileAttribute();
    } else if (n == u"Deprecated") {
      if (member != nullptr) member->IsDeprecated = true;
    } else if (n == u"ConstantValue") {
      ReadConstantValueAttribute(member);
    } else if (length != 0) {
      ConsoleWriteLn(std::u16string(u"Unprocessed Attribute: ").append(n));
      Skip(buffer, length);
    }
  }
}

void TJavaFileClass::Reader::ReadConstantValueAttribute(TJavaFileFieldItem* member) {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t index = ReadWordBE(buffer, 0);
  std::u16string& line = Line();
  line.append(u"constant_index: ");
  AppendDecimal(line, index, 4);
  line.push_back(u' ');
  ConsoleWrite(line);
  if (index != 0) {
    const TJavaFilePoolItem& constant = cls_.PoolItem(index);
    std::u16string& rest = Line();
    rest.append(PoolTagName(constant.Tag));
    rest.append(u" : ");
    AppendValueText(rest, constant.Value);
    ConsoleWriteLn(rest);
  } else {
    ConsoleWriteLn();
  }
  if (member != nullptr) member->ConstantIndex = index;
}

void TJavaFileClass::Reader::ReadSignatureAttribute() {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t index = ReadWordBE(buffer, 0);
  std::u16string& line = Line();
  line.append(u"signature_index: ");
  AppendDecimal(line, index, 4);
  line.push_back(u' ');
  ConsoleWrite(line);
  ConsoleWriteLn(index != 0 ? std::u16string_view(cls_.PoolText(index)) : u"");
}

void TJavaFileClass::Reader::ReadSourceFileAttribute() {
  ByteBuffer buffer;
  Read(buffer, 2);
  ConsoleWriteLn(u"Source file: " + cls_.PoolText(ReadWordBE(buffer, 0)));
}

void TJavaFileClass::Reader::ReadCodeAttribute(TJavaFileFieldItem* member, int depth) {
  if (depth >= kMaxCodeNesting) throw Exception(u"Code attributes nested too deeply");
  ByteBuffer buffer;
  Read(buffer, 8);
  Skip(buffer, static_cast<std::int32_t>(ReadCardinalBE(buffer, 4)));
  Read(buffer, 2);
  const std::uint16_t exception_rows = ReadWordBE(buffer, 0);
  RequireAvailable(exception_rows, 8);
  Read(buffer, std::int64_t{exception_rows} * 8);
  Read(buffer, 2);
  // The nested attributes belong to the same method.
  ReadAttributes(ReadWordBE(buffer, 0), member, depth + 1);
}

void TJavaFileClass::Reader::ReadLineNumberTable() {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t count = ReadWordBE(buffer, 0);
  RequireAvailable(count, 4);
  Read(buffer, std::int64_t{count} * 4);
  std::u16string& count_line = Line();
  AppendDecimal(count_line, count);
  count_line.append(u" Linenumbers");
  ConsoleWriteLn(count_line);
  for (std::size_t k = 0; k < count; ++k) {
    std::u16string& row = Line();
    row.append(u"L: ");
    AppendDecimal(row, ReadWordBE(buffer, 4 * k), 5);
    row.push_back(u' ');
    AppendDecimal(row, ReadWordBE(buffer, 4 * k + 2), 5);
    ConsoleWriteLn(row);
  }
}

void TJavaFileClass::Reader::ReadLocalVariableTable(TJavaFileFieldItem* member) {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t count = ReadWordBE(buffer, 0);
  RequireAvailable(count, 10);
  Read(buffer, std::int64_t{count} * 10);
  std::u16string& count_line = Line();
  AppendDecimal(count_line, count);
  count_line.append(u" variables");
  ConsoleWriteLn(count_line);
  if (member == nullptr || count == 0) return;
  auto& variables = member->MutableLocalVariables();
  for (std::size_t k = 0; k < count; ++k) {
    TJavaFileLocalVariableItem& variable = variables.emplace_back();
    variable.Start = ReadWordBE(buffer, 10 * k);
    variable.NameIndex = ReadWordBE(buffer, 10 * k + 4);
    variable.DescriptorIndex = ReadWordBE(buffer, 10 * k + 6);
    ConsoleWrite(cls_.PoolText(variable.NameIndex));
    ConsoleWriteLn(u" : " + cls_.PoolText(variable.DescriptorIndex));
  }
}

void TJavaFileClass::Reader::ReadLocalVariableTypeTable() {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t count = ReadWordBE(buffer, 0);
  RequireAvailable(count, 10);
  Read(buffer, std::int64_t{count} * 10);
  std::u16string& count_line = Line();
  AppendDecimal(count_line, count);
  count_line.append(u" variabletypes");
  ConsoleWriteLn(count_line);
}

void TJavaFileClass::Reader::ReadInnerClasses() {
  ByteBuffer buffer;
  Read(buffer, 2);
  const std::uint16_t count = ReadWordBE(buffer, 0);
  RequireAvailable(count, 8);
  Read(buffer, std::int64_t{count} * 8);
  std::u16string& count_line = Line();
  AppendDecimal(count_line, count);
  count_line.append(u" Inner Classes");
  ConsoleWriteLn(count_line);
  for (std::size_t k = 0; k < count; ++k) {
    // A broken row is dropped without a trace; the next row is read.
    try {
      const std::uint16_t inner = ReadWordBE(buffer, 8 * k);
      const std::uint16_t outer = ReadWordBE(buffer, 8 * k + 2);
      const std::uint16_t inner_name = ReadWordBE(buffer, 8 * k + 4);
      ConsoleWriteLn(u"Inner_class_info: " + cls_.ClassName(inner));
      if (outer != 0) ConsoleWriteLn(u"Outer_class_info: " + cls_.ClassName(outer));
      if (outer == cls_.class_index_ && cls_.outer_class_index_ == 0)
        cls_.outer_class_index_ = inner;
      if (inner_name != 0) ConsoleWriteLn(u"Inner_name_Index: " + cls_.PoolText(inner_name));
    } catch (const Exception&) {
    }
  }
}

// ---------------------------------------------------------------------------

TJavaFileClass::TJavaFileClass(const std::u16string& AFileName) : file_name_(AFileName) {
  TFileStream file(AFileName);
  input_stream_ = &file;
  try {
    ClearItems();
    ReadClassFile();
  } catch (...) {
    input_stream_ = nullptr;
    throw;
  }
  input_stream_ = nullptr;  // the file closes with this scope
}

TJavaFileClass::TJavaFileClass(TStream& AStream, std::u16string AFileName)
    : file_name_(std::move(AFileName)), input_stream_(&AStream) {
  ClearItems();
  ReadClassFile();
}

const TJavaFilePoolItem& TJavaFileClass::PoolItem(std::int64_t slot) const {
  if (slot < 1 || slot > static_cast<std::int64_t>(pool_items_.size()))
    throw EArgumentOutOfRangeException(kMsgArgumentOutOfRange);
  return pool_items_[static_cast<std::size_t>(slot - 1)];
}

void TJavaFileClass::SetFileName(std::u16string value) {
  file_name_ = std::move(value);
  ClearItems();
  // An object built from a file name holds no stream any more: nothing to re-read.
  if (input_stream_ != nullptr) ReadClassFile();
}

void TJavaFileClass::SetStream(TStream* value) {
  input_stream_ = value;
  file_name_.clear();
  ClearItems();
  if (input_stream_ != nullptr) ReadClassFile();
}

void TJavaFileClass::ClearItems() {
  pool_items_.clear();
  field_items_.clear();
  attribute_items_.clear();
  interface_items_.clear();
}

void TJavaFileClass::ReadClassFile() {
  Reader reader(*this, *input_stream_);
  reader.ReadClassFile();
}

}  // namespace quillon
