#pragma once
// One parsed class file. Parsing happens in the constructor, which writes the
// class-file listing to the sink it is given as it reads: an object that
// exists has been parsed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classfile/class_objects.h"

namespace quillon {

class TStream;
class TextSink;

class TJavaFileClass {
 public:
  // Empty lists, no stream, nothing parsed.
  TJavaFileClass() = default;
  // Opens the file read-only and parses it; the file is closed again before
  // the constructor returns, also when parsing fails. The listing goes to
  // `AListing`, which must outlive the object (a new parse writes there too).
  TJavaFileClass(const std::u16string& AFileName, TextSink& AListing);
  // Parses the caller's stream from its current position; the stream stays
  // the caller's.
  TJavaFileClass(TStream& AStream, std::u16string AFileName, TextSink& AListing);

  TJavaFileClass(const TJavaFileClass&) = delete;
  TJavaFileClass& operator=(const TJavaFileClass&) = delete;

  const std::vector<TJavaFilePoolItem>& PoolItems() const { return pool_items_; }
  const std::vector<TJavaFileFieldItem>& Fields() const { return field_items_; }
  const std::vector<TJavaFileAttributeItem>& Attributes() const { return attribute_items_; }

  // Slot `slot` (1-based) of the constant pool. Raises
  // EArgumentOutOfRangeException ("Argument außerhalb des Bereichs") for a
  // slot that numbers no entry, 0 included.
  const TJavaFilePoolItem& PoolItem(std::int64_t slot) const {
    if (slot < 1 || slot > static_cast<std::int64_t>(pool_items_.size())) ThrowSlotOutOfRange();
    return pool_items_[static_cast<std::size_t>(slot - 1)];
  }
  // Lenient lookups, as the listing makes them: the Text of whatever entry
  // is at `slot` (empty for entries that are not Utf8), and the Text of the
  // entry that the Index of the entry at `class_slot` names, whatever the
  // kinds. Both raise EArgumentOutOfRangeException for slots outside the pool.
  // Texts are views of the object's own storage: valid while it lives and
  // is not parsed again.
  std::u16string_view PoolText(std::int64_t slot) const { return PoolItem(slot).Text; }
  std::u16string_view ClassName(std::int64_t class_slot) const { return PoolText(PoolItem(class_slot).Index); }

  // Strict lookups, for readers that must not mistake one kind of entry for
  // another. Both raise EArgumentOutOfRangeException for a `slot` outside the
  // pool; otherwise:
  // - Utf8Text: the text of the Utf8 entry at `slot`; null when the entry
  //   there is of another kind (a Long's unusable second slot included).
  // - ClassNameText: the name of the class whose Class entry is at `slot`;
  //   null when that entry is not a Class entry, or its Index does not name a
  //   Utf8 entry (an Index outside the pool included).
  const std::u16string_view* Utf8Text(std::int64_t slot) const;
  const std::u16string_view* ClassNameText(std::int64_t slot) const;

  std::uint16_t ClassIndex() const { return class_index_; }
  void SetClassIndex(std::uint16_t value) { class_index_ = value; }
  std::uint16_t SuperclassIndex() const { return superclass_index_; }
  void SetSuperclassIndex(std::uint16_t value) { superclass_index_ = value; }
  std::uint16_t AccessFlags() const { return access_flags_; }
  std::uint16_t OuterClassIndex() const { return outer_class_index_; }
  void SetOuterClassIndex(std::uint16_t value) { outer_class_index_ = value; }

  const std::u16string& FileName() const { return file_name_; }
  // Stores the name and parses again from the stream the object holds.
  void SetFileName(std::u16string value);
  TStream* Stream() const { return input_stream_; }
  // Keeps the new stream, empties FileName and parses again from it.
  void SetStream(TStream* value);

 private:
  class Reader;
  friend class Reader;

  [[noreturn]] static void ThrowSlotOutOfRange();
  void ClearItems();
  void ReadClassFile();

  std::vector<TJavaFilePoolItem> pool_items_;
  // The texts of all Utf8 entries in one block, which their Text views show.
  std::unique_ptr<char16_t[]> pool_texts_;
  std::vector<TJavaFileFieldItem> field_items_;
  std::vector<TJavaFileAttributeItem> attribute_items_;  // never filled
  std::vector<TJavaFileInterfaceItem> interface_items_;  // never filled
  std::uint16_t class_index_ = 0;
  std::uint16_t superclass_index_ = 0;
  std::u16string file_name_;
  TStream* input_stream_ = nullptr;
  TextSink* listing_ = nullptr;
  std::uint16_t access_flags_ = 0;
  std::uint16_t outer_class_index_ = 0;
};

}  // namespace quillon
