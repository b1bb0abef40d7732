#pragma once
// Where a listing goes: a sink of UTF-8 text handed to whoever writes it. The
// console is one; a worker thread writes into a string of its own and hands
// it on in order; a run that does not show the listing gives a null sink.

#include <string>
#include <string_view>

namespace quillon {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void WriteUtf8(std::string_view bytes) = 0;
  // The same for bytes given over with their storage, which a sink may keep
  // instead of copying them.
  virtual void WriteUtf8Owned(std::string bytes) { WriteUtf8(bytes); }
  // False for a sink that drops what it is given: a writer need not make it.
  virtual bool Wanted() const { return true; }
  // The decimal separator of the listing's value texts: the run's (see
  // frontend/run_output.h); "." for a sink of no run.
  virtual char16_t DecimalSeparator() const { return u'.'; }
};

class StringSink final : public TextSink {
 public:
  void WriteUtf8(std::string_view bytes) override { text_.append(bytes); }
  const std::string& Text() const { return text_; }
  std::string TakeText() { return std::move(text_); }
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

class NullSink final : public TextSink {
 public:
  void WriteUtf8(std::string_view) override {}
  bool Wanted() const override { return false; }
};

}  // namespace quillon
