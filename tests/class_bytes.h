#pragma once
// Byte-level writer for hand-made class files, for tests where the layout
// itself is under test: damaged files, and listings that show every byte.
// Well-formed classes come from ClassBuilder; this writer shares its byte
// encoding.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "class_builder.h"

namespace quillon::test {

class ClassBytes {
 public:
  ClassBytes& u1(std::uint32_t v) { writer_.u1(v); return *this; }
  ClassBytes& u2(std::uint32_t v) { writer_.u2(v); return *this; }
  ClassBytes& u4(std::uint32_t v) { writer_.u4(v); return *this; }
  ClassBytes& u8(std::uint64_t v) { writer_.u8(v); return *this; }
  ClassBytes& raw(std::string_view s) { writer_.raw(s); return *this; }

  // Header: magic, version 61.0, constant_pool_count.
  ClassBytes& header(std::uint32_t pool_count, std::uint32_t magic = 0xCAFEBABE) {
    return u4(magic).u2(0).u2(61).u2(pool_count);
  }
  ClassBytes& utf8(std::string_view s) { return u1(1).u2(static_cast<std::uint32_t>(s.size())).raw(s); }
  ClassBytes& klass(std::uint32_t name) { return u1(7).u2(name); }
  ClassBytes& string(std::uint32_t utf8) { return u1(8).u2(utf8); }
  ClassBytes& integer(std::int32_t v) { return u1(3).u4(static_cast<std::uint32_t>(v)); }
  ClassBytes& float32(std::uint32_t bits) { return u1(4).u4(bits); }
  ClassBytes& int64(std::uint64_t v) { return u1(5).u8(v); }
  ClassBytes& float64(std::uint64_t bits) { return u1(6).u8(bits); }
  ClassBytes& ref(std::uint32_t tag, std::uint32_t a, std::uint32_t b) { return u1(tag).u2(a).u2(b); }
  // access_flags, this_class, super_class.
  ClassBytes& class_header(std::uint32_t flags, std::uint32_t this_class, std::uint32_t super_class) {
    return u2(flags).u2(this_class).u2(super_class);
  }
  // access_flags, name_index, descriptor_index, attributes_count.
  ClassBytes& member(std::uint32_t flags, std::uint32_t name, std::uint32_t descriptor,
                     std::uint32_t attributes) {
    return u2(flags).u2(name).u2(descriptor).u2(attributes);
  }
  ClassBytes& attribute(std::uint32_t name, std::uint32_t length) { return u2(name).u4(length); }

  std::size_t size() const { return writer_.bytes.size(); }
  const std::vector<std::uint8_t>& bytes() const { return writer_.bytes; }
  std::vector<std::uint8_t> prefix(std::size_t n) const {
    const auto& b = writer_.bytes;
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size()))};
  }

 private:
  ClassBuilder::Writer writer_;
};

}  // namespace quillon::test
