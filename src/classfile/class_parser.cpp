// Reads a class file front to back through small buffers and prints the
// class-file listing as it goes; the line shapes come from listing.h.
//
// Reading rules the listing depends on:
// - Before each read a buffer is resized to exactly the bytes wanted. A short
//   read at the end of the input leaves the earlier content of the buffer in
//   place, and parsing goes on with it.
// - A count or length that promises more bytes than the input has left fails
//   with EReadError before it drives a loop or an allocation, so a truncated
//   or lying file cannot make the parser run long or allocate much.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classfile/byte_readers.h"
#include "classfile/class_file.h"
#include "classfile/listing.h"
#include "support/codepage.h"
#include "support/errors.h"
#include "support/streams.h"
#include "support/text_sink.h"

namespace quillon {

namespace {

// Skipped code and unknown attributes keep at most this much in their buffer;
// the rest is passed over without being stored.
constexpr std::int64_t kSkipChunk = 64 * 1024;
// A Code attribute only ever holds attributes of its own method; one nested in
// another is damage, and unbounded nesting would exhaust the stack.
constexpr int kMaxCodeNesting = 16;

// The per-thread text arena keeps up to this much between parses.
constexpr std::size_t kArenaKeptBytes = 4 * 1024 * 1024;

constexpr std::string_view kGroupRule = "--------------------";

enum class AttributeKind {
  kUnknown,
  kSignature,
  kCode,
  kLineNumberTable,
  kLocalVariableTable,
  kLocalVariableTypeTable,
  kInnerClasses,
  kSourceFile,
  kDeprecated,
  kConstantValue,
};

// The attributes the reader understands, by the name in their Utf8 entry.
constexpr std::array<std::pair<std::string_view, AttributeKind>, 9> kAttributes = {{
    {"Signature", AttributeKind::kSignature},
    {"Code", AttributeKind::kCode},
    {"LineNumberTable", AttributeKind::kLineNumberTable},
    {"LocalVariableTable", AttributeKind::kLocalVariableTable},
    {"LocalVariableTypeTable", AttributeKind::kLocalVariableTypeTable},
    {"InnerClasses", AttributeKind::kInnerClasses},
    {"SourceFile", AttributeKind::kSourceFile},
    {"Deprecated", AttributeKind::kDeprecated},
    {"ConstantValue", AttributeKind::kConstantValue},
}};

AttributeKind KindOfAttribute(std::string_view name) {
  for (const auto& [known, kind] : kAttributes)
    if (name == known) return kind;
  return AttributeKind::kUnknown;
}

}  // namespace

class TJavaFileClass::Reader {
 public:
  Reader(TJavaFileClass& owner, TStream& stream, TextSink& listing)
      : cls_(owner), input_(stream), line_(listing), pool_bytes_(PoolBytesArena()), text_spans_(TextSpansArena()) {
    pool_bytes_.clear();
    text_spans_.clear();
    // Input in memory holds the texts already: they are found where they are.
    if (input_.MemoryData() != nullptr && input_.MemorySize() <= INT32_MAX) text_base_ = input_.MemoryData();
    // One outsized class does not keep its memory for the rest of the run.
    if (pool_bytes_.capacity() > kArenaKeptBytes) pool_bytes_.shrink_to_fit();
    if (text_spans_.capacity() > kArenaKeptBytes / 8) text_spans_.shrink_to_fit();
  }

  // Parses the class and hands its whole listing to the sink, also the part
  // before a failure.
  void ReadClassFile();

 private:
  void ReadParts();
  // Reads a table's row count, checks the rows fit in what is left, reads them
  // into `buffer` and lists "<count> <label>". Returns the count.
  std::uint16_t ReadTable(ByteBuffer& buffer, std::int64_t row_size, std::string_view label);

  void ReadPool(std::uint16_t pool_count);
  void ReadPoolEntries(std::uint16_t pool_count);
  // Decodes the texts of the Utf8 entries read so far into the class's
  // storage, all at once, and points their Text there.
  void KeepPoolTexts();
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
  static void KeepParameterNames(const ByteBuffer& body, std::int64_t length, TJavaFileFieldItem& member);

  // The file's own bytes of the text at `slot`, looked up as leniently as
  // PoolText (empty for entries that are not Utf8); the listing shows these
  // rather than the decoded Text.
  std::string_view ListedText(std::int64_t slot) const {
    cls_.PoolItem(slot);  // the range check
    const auto [offset, length] = text_spans_[static_cast<std::size_t>(slot - 1)];
    return std::string_view(TextBytes() + offset, length);
  }
  const char* TextBytes() const {
    return text_base_ != nullptr ? reinterpret_cast<const char*>(text_base_) : pool_bytes_.data();
  }
  std::string_view ListedClassName(std::int64_t class_slot) const {
    return ListedText(cls_.PoolItem(class_slot).Index);
  }

  TJavaFileClass& cls_;
  ClassCursor input_;
  ByteBuffer buffer_;  // the main routine's buffer, kept for the whole parse
  ListingLine line_;
  // Where the bytes of each pool list position's text lie (empty for entries
  // that are not Utf8): in the input when it is in memory (text_base_),
  // else in a copy of every Utf8 entry's bytes, one after the other. The
  // copy and the spans live for the thread and are reused by every parse on
  // it, so that after the first classes they cost no allocation; a parse
  // never starts another.
  const std::uint8_t* text_base_ = nullptr;
  std::size_t text_total_ = 0;  // the bytes of all Utf8 entries
  using TextSpans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  static std::string& PoolBytesArena() {
    thread_local std::string bytes;
    return bytes;
  }
  static TextSpans& TextSpansArena() {
    thread_local TextSpans spans;
    return spans;
  }
  std::string& pool_bytes_;
  TextSpans& text_spans_;
};

void TJavaFileClass::Reader::ReadClassFile() {
  try {
    ReadParts();
  } catch (...) {
    line_.Flush();
    throw;
  }
  line_.Flush();
}

void TJavaFileClass::Reader::ReadParts() {
  input_.Read(buffer_, 10);
  const std::uint32_t magic = ReadCardinalBE(buffer_, 0);
  const std::uint16_t pool_count = ReadWordBE(buffer_, 8);

  const std::size_t rule = cls_.file_name_.size();
  line_.Start().Repeat('=', rule).WriteLn();
  line_.Start().Text(cls_.file_name_).WriteLn();
  line_.Start().Repeat('=', rule).WriteLn();
  line_.Start().Ascii("Magic: ").Hex(magic, 8).WriteLn();
  if (magic != 0xCAFEBABE) throw Exception(u"File invalid");

  line_.Start().Label("constant_pool_count", pool_count).WriteLn();
  ReadPool(pool_count);

  input_.Read(buffer_, 6);
  cls_.access_flags_ = ReadWordBE(buffer_, 0);
  cls_.class_index_ = ReadWordBE(buffer_, 2);
  cls_.superclass_index_ = ReadWordBE(buffer_, 4);

  line_.Start().Ascii("acess_flags $").Hex(cls_.access_flags_, 4).Char(' ');
  line_.Flags(cls_.access_flags_, tfClass).WriteLn();
  line_.Start().Label("this_class", cls_.class_index_).Char(' ');
  line_.FileText(ListedClassName(cls_.class_index_)).WriteLn();

  line_.Start().Label("super_class", cls_.superclass_index_).Write();
  line_.Start();
  if (cls_.superclass_index_ != 0) line_.Char(' ').FileText(ListedClassName(cls_.superclass_index_));
  else line_.Ascii(" NONE");
  line_.WriteLn();

  ReadGroup(tfInterface);
  ReadGroup(tfField);
  ReadGroup(tfMethod);

  line_.Start().Ascii("Attributes\n----------").WriteLn();
  input_.Read(buffer_, 2);
  ReadAttributes(ReadWordBE(buffer_, 0), nullptr, 0);
}

void TJavaFileClass::Reader::ReadPool(std::uint16_t pool_count) {
  try {
    ReadPoolEntries(pool_count);
  } catch (...) {
    // The entries read before the failure keep their texts, as the model
    // of a parse that failed holds what it got. Without memory for them
    // they stay empty; the failure is what is reported.
    try {
      KeepPoolTexts();
    } catch (...) {
    }
    throw;
  }
  KeepPoolTexts();
}

void TJavaFileClass::Reader::KeepPoolTexts() {
  auto texts = std::make_unique_for_overwrite<char16_t[]>(text_total_);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(TextBytes());
  auto& pool = cls_.pool_items_;
  std::size_t done = 0;
  for (std::size_t at = 0; at < pool.size(); ++at) {
    if (pool[at].Tag != CONSTANT_Utf8) continue;
    const auto [offset, length] = text_spans_[at];
    AnsiToUtf16(texts.get() + done, bytes + offset, length);
    pool[at].Text = std::u16string_view(texts.get() + done, length);
    done += length;
  }
  cls_.pool_texts_ = std::move(texts);
}

void TJavaFileClass::Reader::ReadPoolEntries(std::uint16_t pool_count) {
  auto& pool = cls_.pool_items_;
  pool.reserve(pool_count);
  text_spans_.reserve(pool_count);
  // Stays as it is when a read at the end of the input delivers nothing.
  std::uint8_t tag = 0;
  for (std::int64_t slot = 1; slot < pool_count;) {
    // The step back lets the tag byte be read again as part of the entry.
    input_.PeekWithStepBack(tag);

    const std::size_t at = pool.size();
    pool.emplace_back();
    text_spans_.emplace_back();
    pool[at].Tag = tag;
    input_.Read(buffer_, pool[at].Size());

    std::int64_t step = 1;
    TJavaFilePoolItem* item = &pool[at];
    switch (tag) {
      case CONSTANT_Utf8: {
        const std::uint16_t length = ReadWordBE(buffer_, 1);
        input_.Require(length, 1);
        if (text_base_ != nullptr) {
          // All of it is there (checked above): a read delivers exactly it.
          text_spans_[at] = {length == 0 ? 0u : static_cast<std::uint32_t>(input_.MemoryPosition()), length};
          input_.Read(buffer_, length);
        } else {
          input_.Read(buffer_, length);
          text_spans_[at] = {static_cast<std::uint32_t>(pool_bytes_.size()), length};
          pool_bytes_.append(reinterpret_cast<const char*>(buffer_.bytes()), buffer_.size());
        }
        text_total_ += length;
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
        text_spans_.emplace_back();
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
    const auto [offset, length] = text_spans_[at];
    ListPoolEntry(line_, slot, *item, std::string_view(TextBytes() + offset, length));
    slot += step;
  }
}

void TJavaFileClass::Reader::ReadGroup(TFieldTag kind) {
  static constexpr std::string_view kGroupNames[] = {"Interfaces", "Fields", "Methods"};
  line_.Start().Ascii(kGroupRule).WriteLn();
  input_.Read(buffer_, 2);
  const std::uint16_t count = ReadWordBE(buffer_, 0);
  line_.Start().Label(kGroupNames[kind], count).Char('\n').Ascii(kGroupRule).WriteLn();
  const std::int64_t record_size = kind == tfInterface ? 2 : 8;
  input_.Require(count, record_size);

  auto& fields = cls_.field_items_;
  fields.reserve(fields.size() + count);  // the count fits in what is left, checked above
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = fields.size();
    fields.emplace_back();
    fields[at].Tag = kind;
    try {
      if (kind == tfInterface) {
        input_.Read(buffer_, 2);
        fields[at].Index = ReadWordBE(buffer_, 0);
        line_.Start().Ascii("Interface: ").FileText(ListedClassName(fields[at].Index)).WriteLn();
        continue;
      }
      input_.Read(buffer_, 8);
      const std::uint16_t access_flags = ReadWordBE(buffer_, 0);
      const std::uint16_t name_index = ReadWordBE(buffer_, 2);
      const std::uint16_t descriptor_index = ReadWordBE(buffer_, 4);
      const std::uint16_t attributes_count = ReadWordBE(buffer_, 6);

      line_.Start().Ascii("Access Flags: $").Hex(access_flags, 4).Char(' ');
      line_.Flags(access_flags, kind).WriteLn();
      fields[at].AccessFlag = access_flags;

      // The label goes out before the lookup: a bad slot shows after it.
      line_.Start().Label("Name_index", name_index).Char(' ').Write();
      line_.Start().FileText(name_index != 0 ? ListedText(name_index) : "").WriteLn();
      fields[at].Index = name_index;

      line_.Start().Label("descriptor_index", descriptor_index).Char(' ').Write();
      line_.Start().FileText(descriptor_index != 0 ? ListedText(descriptor_index) : "").WriteLn();
      fields[at].DescriptorIndex = descriptor_index;

      line_.Start().Label("attributes_count", attributes_count).WriteLn();
      if (attributes_count != 0) ReadAttributes(attributes_count, &fields[at], 0);
      line_.Start().WriteLn();
    } catch (const Exception& error) {
      // The record stays with what it received; the next record is read from
      // where the failing step left the stream.
      line_.Start().Ascii("!Error: ").Text(error.Message()).WriteLn();
    }
  }
}

void TJavaFileClass::Reader::ReadAttributes(std::int64_t count, TJavaFileFieldItem* member,
                                            int depth) {
  ByteBuffer buffer;
  input_.Require(count, 6);
  for (std::int64_t i = 1; i <= count; ++i) {
    input_.Read(buffer, 6);
    const std::uint16_t name_index = ReadWordBE(buffer, 0);
    const auto length = static_cast<std::int32_t>(ReadCardinalBE(buffer, 2));

    line_.Start().Ascii("A: ").Decimal(i, 2).Ascii(" name_index: ").Decimal(name_index, 4).WriteLn();
    std::string_view name;
    if (name_index != 0) {
      name = ListedText(name_index);
      line_.Start().Ascii("text : ").FileText(name).WriteLn();
    }
    line_.Start().Ascii("A: ").Decimal(i, 2).Ascii(" attr_length: ").Decimal(length, 4).WriteLn();

    switch (KindOfAttribute(name)) {
      case AttributeKind::kSignature: ReadSignatureAttribute(); break;
      case AttributeKind::kCode: ReadCodeAttribute(member, depth); break;
      case AttributeKind::kLineNumberTable: ReadLineNumberTable(); break;
      case AttributeKind::kLocalVariableTable: ReadLocalVariableTable(member); break;
      case AttributeKind::kLocalVariableTypeTable: ReadLocalVariableTypeTable(); break;
      case AttributeKind::kInnerClasses: ReadInnerClasses(); break;
      case AttributeKind::kSourceFile: ReadSourceFileAttribute(); break;
      case AttributeKind::kDeprecated:
        if (member != nullptr) member->IsDeprecated = true;
        break;
      case AttributeKind::kConstantValue: ReadConstantValueAttribute(member); break;
      case AttributeKind::kUnknown:
        if (length != 0) {
          line_.Start().Ascii("Unprocessed Attribute: ").FileText(name).WriteLn();
          input_.Skip(buffer, length, kSkipChunk);
          // Listed as any other, but its parameter names are kept: libraries
          // built with -parameters name the parameters of abstract methods
          // only here.
          if (member != nullptr && name == "MethodParameters") KeepParameterNames(buffer, length, *member);
        }
        break;
    }
  }
}

void TJavaFileClass::Reader::KeepParameterNames(const ByteBuffer& body, std::int64_t length,
                                                TJavaFileFieldItem& member) {
  if (length < 1 || length > kSkipChunk) return;
  const std::size_t count = body[0];
  if (length != 1 + 4 * static_cast<std::int64_t>(count)) return;
  member.ParameterNameIndexes.clear();
  for (std::size_t k = 0; k < count; ++k) member.ParameterNameIndexes.push_back(ReadWordBE(body, 1 + 4 * k));
}

void TJavaFileClass::Reader::ReadConstantValueAttribute(TJavaFileFieldItem* member) {
  ByteBuffer buffer;
  input_.Read(buffer, 2);
  const std::uint16_t index = ReadWordBE(buffer, 0);
  line_.Start().Label("constant_index", index).Char(' ').Write();
  line_.Start();
  if (index != 0) {
    const TJavaFilePoolItem& constant = cls_.PoolItem(index);
    line_.TagName(constant.Tag).Ascii(" : ").Value(constant.Value);
  }
  line_.WriteLn();
  if (member != nullptr) member->ConstantIndex = index;
}

void TJavaFileClass::Reader::ReadSignatureAttribute() {
  ByteBuffer buffer;
  input_.Read(buffer, 2);
  const std::uint16_t index = ReadWordBE(buffer, 0);
  line_.Start().Label("signature_index", index).Char(' ').Write();
  line_.Start().FileText(index != 0 ? ListedText(index) : "").WriteLn();
}

void TJavaFileClass::Reader::ReadSourceFileAttribute() {
  ByteBuffer buffer;
  input_.Read(buffer, 2);
  line_.Start().Ascii("Source file: ").FileText(ListedText(ReadWordBE(buffer, 0))).WriteLn();
}

void TJavaFileClass::Reader::ReadCodeAttribute(TJavaFileFieldItem* member, int depth) {
  if (depth >= kMaxCodeNesting) throw Exception(u"Code attributes nested too deeply");
  ByteBuffer buffer;
  input_.Read(buffer, 8);
  input_.Skip(buffer, static_cast<std::int32_t>(ReadCardinalBE(buffer, 4)), kSkipChunk);
  input_.Read(buffer, 2);
  const std::uint16_t exception_rows = ReadWordBE(buffer, 0);
  input_.Require(exception_rows, 8);
  input_.Read(buffer, std::int64_t{exception_rows} * 8);
  input_.Read(buffer, 2);
  // The nested attributes belong to the same method.
  ReadAttributes(ReadWordBE(buffer, 0), member, depth + 1);
}

std::uint16_t TJavaFileClass::Reader::ReadTable(ByteBuffer& buffer, std::int64_t row_size,
                                                std::string_view label) {
  input_.Read(buffer, 2);
  const std::uint16_t count = ReadWordBE(buffer, 0);
  input_.Require(count, row_size);
  input_.Read(buffer, count * row_size);
  line_.Start().Decimal(count).Char(' ').Ascii(label).WriteLn();
  return count;
}

void TJavaFileClass::Reader::ReadLineNumberTable() {
  ByteBuffer buffer;
  const std::uint16_t count = ReadTable(buffer, 4, "Linenumbers");
  for (std::size_t k = 0; k < count; ++k) {
    line_.Start().Ascii("L: ").Decimal(ReadWordBE(buffer, 4 * k), 5).Char(' ');
    line_.Decimal(ReadWordBE(buffer, 4 * k + 2), 5).WriteLn();
  }
}

void TJavaFileClass::Reader::ReadLocalVariableTable(TJavaFileFieldItem* member) {
  ByteBuffer buffer;
  const std::uint16_t count = ReadTable(buffer, 10, "variables");
  if (member == nullptr || count == 0) return;
  auto& variables = member->MutableLocalVariables();
  variables.reserve(variables.size() + count);  // the rows are in the buffer already
  for (std::size_t k = 0; k < count; ++k) {
    TJavaFileLocalVariableItem& variable = variables.emplace_back();
    variable.Start = ReadWordBE(buffer, 10 * k);
    variable.NameIndex = ReadWordBE(buffer, 10 * k + 4);
    variable.DescriptorIndex = ReadWordBE(buffer, 10 * k + 6);
    variable.Index = ReadWordBE(buffer, 10 * k + 8);
    line_.Start().FileText(ListedText(variable.NameIndex)).Write();
    line_.Start().Ascii(" : ").FileText(ListedText(variable.DescriptorIndex)).WriteLn();
  }
}

void TJavaFileClass::Reader::ReadLocalVariableTypeTable() {
  ByteBuffer buffer;
  ReadTable(buffer, 10, "variabletypes");
}

void TJavaFileClass::Reader::ReadInnerClasses() {
  ByteBuffer buffer;
  const std::uint16_t count = ReadTable(buffer, 8, "Inner Classes");
  for (std::size_t k = 0; k < count; ++k) {
    // A broken row is dropped without a trace; the next row is read.
    try {
      const std::uint16_t inner = ReadWordBE(buffer, 8 * k);
      const std::uint16_t outer = ReadWordBE(buffer, 8 * k + 2);
      const std::uint16_t inner_name = ReadWordBE(buffer, 8 * k + 4);
      line_.Start().Ascii("Inner_class_info: ").FileText(ListedClassName(inner)).WriteLn();
      if (outer != 0)
        line_.Start().Ascii("Outer_class_info: ").FileText(ListedClassName(outer)).WriteLn();
      if (outer == cls_.class_index_ && cls_.outer_class_index_ == 0)
        cls_.outer_class_index_ = inner;
      if (inner_name != 0)
        line_.Start().Ascii("Inner_name_Index: ").FileText(ListedText(inner_name)).WriteLn();
    } catch (const Exception&) {
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

// A class file, read whole when that works (a parse from memory costs less
// than one through the file's small reads); else nothing, and the file is
// read as it is parsed, as before. The bytes are the same either way.
std::optional<TMemoryStream> ReadWhole(TFileStream& file) {
  if (file.Size() <= 0 || file.Size() > kMaxUnseekableInput) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  const std::int64_t got = file.Read(bytes.data(), file.Size());
  if (got == file.Size() && !file.ReadError()) return TMemoryStream(std::move(bytes));
  file.SetPosition(0);
  return std::nullopt;
}

}  // namespace

TJavaFileClass::TJavaFileClass(const std::u16string& AFileName, TextSink& AListing)
    : file_name_(AFileName), listing_(&AListing) {
  TFileStream file(AFileName);
  std::optional<TMemoryStream> whole = ReadWhole(file);
  input_stream_ = whole ? static_cast<TStream*>(&*whole) : &file;
  try {
    ClearItems();
    ReadClassFile();
  } catch (...) {
    input_stream_ = nullptr;
    throw;
  }
  input_stream_ = nullptr;  // the file closes with this scope
}

TJavaFileClass::TJavaFileClass(TStream& AStream, std::u16string AFileName, TextSink& AListing)
    : file_name_(std::move(AFileName)), input_stream_(&AStream), listing_(&AListing) {
  ClearItems();
  ReadClassFile();
}

void TJavaFileClass::ThrowSlotOutOfRange() { throw EArgumentOutOfRangeException(kMsgArgumentOutOfRange); }

const std::u16string_view* TJavaFileClass::Utf8Text(std::int64_t slot) const {
  const TJavaFilePoolItem& item = PoolItem(slot);
  return item.Tag == CONSTANT_Utf8 ? &item.Text : nullptr;
}

const std::u16string_view* TJavaFileClass::ClassNameText(std::int64_t slot) const {
  const TJavaFilePoolItem& item = PoolItem(slot);
  if (item.Tag != CONSTANT_Class) return nullptr;
  if (item.Index < 1 || item.Index > static_cast<std::int64_t>(pool_items_.size())) return nullptr;
  return Utf8Text(item.Index);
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
  pool_texts_.reset();
  field_items_.clear();
  attribute_items_.clear();
  interface_items_.clear();
}

void TJavaFileClass::ReadClassFile() {
  // An object made empty has no sink: its listing goes nowhere.
  NullSink dropped;
  Reader reader(*this, *input_stream_, listing_ != nullptr ? *listing_ : dropped);
  reader.ReadClassFile();
}

}  // namespace quillon
