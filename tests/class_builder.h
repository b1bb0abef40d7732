#pragma once
// ClassBuilder: writes class files byte by byte from a description, for tests
// that need a class with exactly the members, attributes and constant-pool
// layout they check (well-formed or deliberately damaged).
//
//   quillon::test::ClassBuilder b("com/example/Widget");        // this_class, super java/lang/Object
//   b.Field(0x0019, "MAX", "I").ConstantValue(b.Integer(10));
//   b.Method(0x0001, "<init>", "(Landroid/content/Context;)V")
//       .Code({{"this", "Lcom/example/Widget;"}, {"ctx", "Landroid/content/Context;"}});
//   b.Method(0x0001, "show", "(I)V").Deprecated();
//   std::vector<std::uint8_t> bytes = b.Bytes();
//
// Pool entries are appended in the order they are asked for and their slot
// numbers returned; Utf8, Class, String, NameAndType and the member references
// are shared when asked for twice, numbers and Raw entries never are. A Long
// or Double takes two slots, as in the class-file format. Every slot number
// the builder writes can be replaced by any other (SetThisClassIndex,
// Member::Attribute with hand-made bytes, Raw pool entries, SetPoolCount), so
// out-of-range references are as easy to make as good ones.
//
// Field() and Method() return the member for chaining attributes; the
// reference stays valid while more members are added. Members are written in
// the order they were added, fields before methods.
//
// Strings are taken as the bytes to store: pass modified UTF-8 yourself when
// a test needs characters outside ASCII.

#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quillon::test {

class ClassBuilder {
 public:
  using Bytes_t = std::vector<std::uint8_t>;

  // Appends big-endian numbers and raw bytes; used for pool entries and
  // attribute bodies alike.
  class Writer {
   public:
    Writer& u1(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Writer& u2(std::uint32_t v) { return u1(v >> 8).u1(v); }
    Writer& u4(std::uint32_t v) { return u2(v >> 16).u2(v); }
    Writer& u8(std::uint64_t v) { return u4(static_cast<std::uint32_t>(v >> 32)).u4(static_cast<std::uint32_t>(v)); }
    Writer& raw(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    Writer& raw(const Bytes_t& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
    Bytes_t bytes;
  };

  // One row of a LocalVariableTable. start_pc 0 marks a parameter.
  struct LocalVariable {
    LocalVariable(std::string name_, std::string descriptor_, std::uint16_t start_pc_ = 0,
                  std::uint16_t length_ = 1, std::optional<std::uint16_t> slot_ = std::nullopt)
        : name(std::move(name_)), descriptor(std::move(descriptor_)), start_pc(start_pc_), length(length_),
          slot(slot_) {}
    std::string name;
    std::string descriptor;
    std::uint16_t start_pc = 0;
    std::uint16_t length = 1;
    std::optional<std::uint16_t> slot;  // default: the row's position
    // Slots written instead of those of `name` / `descriptor` (damaged rows).
    std::optional<std::uint16_t> name_slot;
    std::optional<std::uint16_t> descriptor_slot;
  };

  // One row of an InnerClasses attribute (slot numbers; 0 for none).
  struct InnerClass {
    std::uint16_t inner_class_info = 0;
    std::uint16_t outer_class_info = 0;
    std::uint16_t inner_name = 0;
    std::uint16_t access = 0;
  };

  class Member {
   public:
    // "ConstantValue" pointing at `slot`.
    Member& ConstantValue(std::uint16_t slot) {
      Writer w;
      w.u2(slot);
      return Attribute("ConstantValue", w.bytes);
    }
    Member& Deprecated() { return Attribute("Deprecated", {}); }
    // "Code" with a one-byte body (return) and, when `locals` is not empty, a
    // "LocalVariableTable" with one row per entry.
    Member& Code(const std::vector<LocalVariable>& locals = {}) {
      Writer code;
      code.u2(4).u2(static_cast<std::uint32_t>(locals.size() + 1));  // max_stack, max_locals
      code.u4(1).u1(0xB1);                                           // code: return
      code.u2(0);                                                    // exception_table_length
      if (locals.empty()) {
        code.u2(0);
      } else {
        Writer table;
        table.u2(static_cast<std::uint32_t>(locals.size()));
        for (std::size_t i = 0; i < locals.size(); ++i) {
          const LocalVariable& v = locals[i];
          table.u2(v.start_pc).u2(v.length);
          table.u2(v.name_slot ? *v.name_slot : owner_->Utf8(v.name));
          table.u2(v.descriptor_slot ? *v.descriptor_slot : owner_->Utf8(v.descriptor));
          table.u2(v.slot ? *v.slot : static_cast<std::uint32_t>(i));
        }
        code.u2(1).u2(owner_->Utf8("LocalVariableTable")).u4(static_cast<std::uint32_t>(table.bytes.size()));
        code.raw(table.bytes);
      }
      return Attribute("Code", code.bytes);
    }
    // Any attribute, body given byte for byte.
    Member& Attribute(std::string_view name, const Bytes_t& body) {
      attributes_.push_back({owner_->Utf8(name), body});
      return *this;
    }
    Member& AttributeWithNameSlot(std::uint16_t name_slot, const Bytes_t& body) {
      attributes_.push_back({name_slot, body});
      return *this;
    }

   private:
    friend class ClassBuilder;
    Member(ClassBuilder* owner, std::uint16_t access, std::uint16_t name, std::uint16_t descriptor)
        : owner_(owner), access_(access), name_(name), descriptor_(descriptor) {}
    ClassBuilder* owner_;
    std::uint16_t access_, name_, descriptor_;
    std::vector<std::pair<std::uint16_t, Bytes_t>> attributes_;
  };

  // A public class (ACC_PUBLIC | ACC_SUPER) of that internal name, extending
  // java/lang/Object; `super_name` empty for none.
  explicit ClassBuilder(std::string_view internal_name, std::string_view super_name = "java/lang/Object",
                        std::uint16_t access = 0x0021)
      : internal_name_(internal_name), access_(access) {
    this_class_ = Class(internal_name);
    if (!super_name.empty()) super_class_ = Class(super_name);
  }
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  // The name given to the constructor, whatever SetThisClassIndex did since.
  const std::string& InternalName() const { return internal_name_; }

  // ---- constant pool; each returns the slot of the entry ----
  std::uint16_t Utf8(std::string_view s) { return Shared(1, std::string(s), [&](Writer& w) {
      w.u1(1).u2(static_cast<std::uint32_t>(s.size())).raw(s); }); }
  std::uint16_t Class(std::string_view internal_name) {
    const std::uint16_t name = Utf8(internal_name);
    return Shared(7, Key(name), [&](Writer& w) { w.u1(7).u2(name); });
  }
  std::uint16_t String(std::string_view text) {
    const std::uint16_t utf8 = Utf8(text);
    return Shared(8, Key(utf8), [&](Writer& w) { w.u1(8).u2(utf8); });
  }
  std::uint16_t NameAndType(std::string_view name, std::string_view descriptor) {
    const std::uint16_t n = Utf8(name), d = Utf8(descriptor);
    return Shared(12, Key(n, d), [&](Writer& w) { w.u1(12).u2(n).u2(d); });
  }
  std::uint16_t Fieldref(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return Ref(9, owner, name, descriptor);
  }
  std::uint16_t Methodref(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return Ref(10, owner, name, descriptor);
  }
  std::uint16_t InterfaceMethodref(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return Ref(11, owner, name, descriptor);
  }
  std::uint16_t Integer(std::int32_t v) { return Add([&](Writer& w) { w.u1(3).u4(static_cast<std::uint32_t>(v)); }); }
  std::uint16_t Float(float v) { return FloatBits(std::bit_cast<std::uint32_t>(v)); }
  std::uint16_t FloatBits(std::uint32_t bits) { return Add([&](Writer& w) { w.u1(4).u4(bits); }); }
  std::uint16_t Long(std::int64_t v) { return Add([&](Writer& w) { w.u1(5).u8(static_cast<std::uint64_t>(v)); }, 2); }
  std::uint16_t Double(double v) { return DoubleBits(std::bit_cast<std::uint64_t>(v)); }
  std::uint16_t DoubleBits(std::uint64_t bits) { return Add([&](Writer& w) { w.u1(6).u8(bits); }, 2); }
  std::uint16_t MethodHandle(std::uint8_t kind, std::uint16_t reference) {
    return Add([&](Writer& w) { w.u1(15).u1(kind).u2(reference); });
  }
  std::uint16_t MethodType(std::string_view descriptor) {
    const std::uint16_t d = Utf8(descriptor);
    return Add([&](Writer& w) { w.u1(16).u2(d); });
  }
  std::uint16_t Dynamic(std::uint16_t bootstrap, std::uint16_t name_and_type) {
    return Add([&](Writer& w) { w.u1(17).u2(bootstrap).u2(name_and_type); });
  }
  std::uint16_t InvokeDynamic(std::uint16_t bootstrap, std::uint16_t name_and_type) {
    return Add([&](Writer& w) { w.u1(18).u2(bootstrap).u2(name_and_type); });
  }
  std::uint16_t Module(std::string_view name) {
    const std::uint16_t n = Utf8(name);
    return Add([&](Writer& w) { w.u1(19).u2(n); });
  }
  std::uint16_t Package(std::string_view name) {
    const std::uint16_t n = Utf8(name);
    return Add([&](Writer& w) { w.u1(20).u2(n); });
  }
  // Any bytes as one entry (tag byte included) that takes `slots` slots.
  std::uint16_t Raw(const Bytes_t& entry, std::uint16_t slots = 1) {
    return Add([&](Writer& w) { w.raw(entry); }, slots);
  }

  // ---- header ----
  void SetVersion(std::uint16_t major, std::uint16_t minor = 0) { major_ = major; minor_ = minor; }
  void SetAccess(std::uint16_t access) { access_ = access; }
  void SetThisClassIndex(std::uint16_t slot) { this_class_ = slot; }
  void SetSuperClassIndex(std::uint16_t slot) { super_class_ = slot; }
  // constant_pool_count as written; by default one more than the slots used.
  void SetPoolCount(std::uint16_t count) { pool_count_ = count; }
  std::uint16_t ThisClass() const { return this_class_; }

  void Interface(std::string_view internal_name) { interfaces_.push_back(Class(internal_name)); }
  Member& Field(std::uint16_t access, std::string_view name, std::string_view descriptor) {
    return fields_.emplace_back(Member(this, access, Utf8(name), Utf8(descriptor)));
  }
  Member& Method(std::uint16_t access, std::string_view name, std::string_view descriptor) {
    return methods_.emplace_back(Member(this, access, Utf8(name), Utf8(descriptor)));
  }
  // A member whose name and descriptor slots are given as they are.
  Member& FieldWithSlots(std::uint16_t access, std::uint16_t name, std::uint16_t descriptor) {
    return fields_.emplace_back(Member(this, access, name, descriptor));
  }
  Member& MethodWithSlots(std::uint16_t access, std::uint16_t name, std::uint16_t descriptor) {
    return methods_.emplace_back(Member(this, access, name, descriptor));
  }

  // ---- class attributes ----
  void InnerClasses(const std::vector<InnerClass>& rows) {
    Writer w;
    w.u2(static_cast<std::uint32_t>(rows.size()));
    for (const InnerClass& r : rows) w.u2(r.inner_class_info).u2(r.outer_class_info).u2(r.inner_name).u2(r.access);
    ClassAttribute("InnerClasses", w.bytes);
  }
  void SourceFile(std::string_view file) {
    Writer w;
    w.u2(Utf8(file));
    ClassAttribute("SourceFile", w.bytes);
  }
  void ClassAttribute(std::string_view name, const Bytes_t& body) {
    class_attributes_.push_back({Utf8(name), body});
  }

  // The class file. Members and attributes may still be added afterwards.
  Bytes_t Bytes() const {
    Writer w;
    w.u4(0xCAFEBABE).u2(minor_).u2(major_);
    w.u2(pool_count_ ? *pool_count_ : static_cast<std::uint32_t>(next_slot_));
    w.raw(pool_.bytes);
    w.u2(access_).u2(this_class_).u2(super_class_);
    w.u2(static_cast<std::uint32_t>(interfaces_.size()));
    for (std::uint16_t i : interfaces_) w.u2(i);
    for (const auto* group : {&fields_, &methods_}) {
      w.u2(static_cast<std::uint32_t>(group->size()));
      for (const Member& m : *group) {
        w.u2(m.access_).u2(m.name_).u2(m.descriptor_);
        WriteAttributes(w, m.attributes_);
      }
    }
    WriteAttributes(w, class_attributes_);
    return w.bytes;
  }

 private:
  static std::string Key(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
  }

  template <typename Emit>
  std::uint16_t Add(Emit emit, std::uint16_t slots = 1) {
    const std::uint16_t slot = next_slot_;
    emit(pool_);
    next_slot_ = static_cast<std::uint16_t>(next_slot_ + slots);
    return slot;
  }
  template <typename Emit>
  std::uint16_t Shared(std::uint8_t tag, const std::string& key, Emit emit) {
    const auto found = shared_.find({tag, key});
    if (found != shared_.end()) return found->second;
    const std::uint16_t slot = Add(emit);
    shared_.emplace(std::make_pair(tag, key), slot);
    return slot;
  }
  std::uint16_t Ref(std::uint8_t tag, std::string_view owner, std::string_view name, std::string_view descriptor) {
    const std::uint16_t c = Class(owner), nt = NameAndType(name, descriptor);
    return Shared(tag, Key(c, nt), [&](Writer& w) { w.u1(tag).u2(c).u2(nt); });
  }
  static void WriteAttributes(Writer& w, const std::vector<std::pair<std::uint16_t, Bytes_t>>& attributes) {
    w.u2(static_cast<std::uint32_t>(attributes.size()));
    for (const auto& [name, body] : attributes)
      w.u2(name).u4(static_cast<std::uint32_t>(body.size())).raw(body);
  }

  std::string internal_name_;
  Writer pool_;
  std::uint16_t next_slot_ = 1;
  std::optional<std::uint16_t> pool_count_;
  std::map<std::pair<std::uint8_t, std::string>, std::uint16_t> shared_;
  std::uint16_t major_ = 52, minor_ = 0;
  std::uint16_t access_;
  std::uint16_t this_class_ = 0, super_class_ = 0;
  std::vector<std::uint16_t> interfaces_;
  std::deque<Member> fields_, methods_;  // a deque keeps returned Member& valid
  std::vector<std::pair<std::uint16_t, Bytes_t>> class_attributes_;
};

}  // namespace quillon::test
