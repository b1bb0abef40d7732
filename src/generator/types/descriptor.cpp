#include "generator/types/descriptor.h"

namespace quillon {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// The end of a class type whose name starts at `from`: after the next ";",
// or at the ")" that ends the parameter list or the end of the text when
// either comes first.
std::size_t ClassEnd(std::u16string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == u';') return i + 1;
    if (text[i] == u')') return i;
  }
  return text.size();
}

// True when the type is all of `text`: a primitive letter with nothing after
// it, or a class whose name holds no ";" (one that does would be read as two
// types by the parameter list).
bool IsWholeType(const TJavaType& type, std::u16string_view text) {
  switch (type.Kind) {
    case TJavaType::TKind::Primitive: return text.size() == type.Dimensions + 1;
    case TJavaType::TKind::Class: return type.Text.find(u';') == kNone;
    default: return false;
  }
}

}  // namespace

std::optional<TJavaType> ParseUsesType(std::u16string_view text) {
  if (text.empty() || text[0] != u'(') return ParseFieldType(text);
  const std::size_t close = text.find(u')');
  if (close == kNone) return std::nullopt;
  return ParseFieldType(text.substr(close + 1));
}

void TDescriptor::AddParameter(const TDescriptorParameter& parameter) {
  if (count_ < kInline) {
    inline_.Items[count_++] = parameter;
    return;
  }
  if (count_++ == kInline) spilled_.assign(inline_.Items, inline_.Items + kInline);
  spilled_.push_back(parameter);
}

template <class F>
std::size_t TDescriptor::ScanParameters(std::u16string_view text, std::size_t from, std::uint32_t first_slot,
                                        bool& list_whole, F&& take) {
  std::uint32_t slot = first_slot;
  std::size_t at = from;
  for (std::uint32_t position = 0;; ++position) {
    if (at == text.size()) return kNone;
    const char16_t first = text[at];
    if (first == u')') return at;
    std::size_t end = at + 1;
    if (FindPrimitiveType(first) != nullptr) {
    } else if (first == u'L') {
      end = ClassEnd(text, end);
    } else if (first == u'[') {
      while (end < text.size() && text[end] == u'[') ++end;
      if (end < text.size() && text[end] != u')') end = text[end] == u'L' ? ClassEnd(text, end + 1) : end + 1;
    } else {
      list_whole = false;
      ++at;
      continue;
    }
    const TJavaType type = ParseFieldType(text.substr(at, end - at));
    list_whole = list_whole && type.Kind != TJavaType::TKind::Malformed;
    take(TDescriptorParameter{type, position, slot});
    slot += type.Slots();
    at = end;
  }
}

std::size_t TDescriptor::ReadParameters(std::size_t from, std::uint32_t first_slot) {
  const std::size_t end =
      ScanParameters(text_, from, first_slot, list_whole_, [this](const TDescriptorParameter& p) { AddParameter(p); });
  if (end == kNone) {
    count_ = 0;
    spilled_.clear();
  }
  return end;
}

TDescriptor::TDescriptor(std::u16string_view text, std::uint32_t first_slot) : TDescriptor(text, first_slot, true) {}

TDescriptor::TDescriptor(std::u16string_view text, std::uint32_t first_slot, bool keep_parameters) : text_(text) {
  // The first "(" and the first ")", each character looked at once: a
  // descriptor is read for every member of every class.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'(') {
      open_ = i;
      break;
    }
    if (text[i] == u')') {
      close_ = i;
      open_ = text.find(u'(', i + 1);
      break;
    }
  }
  if (open_ != kNone) {
    list_end_ = keep_parameters
                    ? ReadParameters(open_ + 1, first_slot)
                    : ScanParameters(text, open_ + 1, first_slot, list_whole_, [](const TDescriptorParameter&) {});
    if (close_ == kNone) close_ = list_end_;
  }
  if (!text.empty() && text.back() == u'V') result_.Kind = TJavaType::TKind::Void;
  else result_ = ParseFieldType(close_ == kNone ? text : text.substr(close_ + 1));
}

bool TDescriptor::Damaged() const {
  if (!text_.empty() && text_[0] == u'(') {
    if (close_ == kNone || !list_whole_) return true;
    // A result other than "V" that ends in "V" is read as Void, and is damaged.
    const std::u16string_view result_text = text_.substr(close_ + 1);
    return result_text != u"V" && !IsWholeType(result_, result_text);
  }
  return open_ != kNone || close_ != kNone || !IsWholeType(result_, text_);
}

std::optional<TJavaType> TDescriptor::UsesType() const {
  // ParseUsesType, from what the constructor found.
  if (!text_.empty() && text_[0] == u'(') {
    if (close_ == kNone) return std::nullopt;
    return result_.Kind == TJavaType::TKind::Void ? ParseFieldType(text_.substr(close_ + 1)) : result_;
  }
  return close_ == kNone && result_.Kind != TJavaType::TKind::Void ? result_ : ParseFieldType(text_);
}

void TDescriptor::ForEachClass(TFunctionRef<void(std::u16string_view)> visit) const {
  for (const TDescriptorParameter& parameter : Parameters())
    if (parameter.Type.Kind == TJavaType::TKind::Class) visit(parameter.Type.Text);
  if (result_.Kind == TJavaType::TKind::Class) visit(result_.Text);
}

void TDescriptor::ForEachClassIn(std::u16string_view text, TFunctionRef<void(std::u16string_view)> visit) {
  const TDescriptor descriptor(text, 0, false);
  // A list without its ")" has no parameters: walked again only once it is
  // known to end.
  if (descriptor.open_ != kNone && descriptor.list_end_ != kNone) {
    bool list_whole = true;
    ScanParameters(text, descriptor.open_ + 1, 0, list_whole, [&](const TDescriptorParameter& parameter) {
      if (parameter.Type.Kind == TJavaType::TKind::Class) visit(parameter.Type.Text);
    });
  }
  if (descriptor.result_.Kind == TJavaType::TKind::Class) visit(descriptor.result_.Text);
}

}  // namespace quillon
