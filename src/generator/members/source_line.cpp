/*
 * Renders one member declaration as a UTF-16 line and keeps its parameter list. Each parameter is
 * an offset and size into the shared param_text_ string. AddParam replaces or removes a parameter
 * by its case-folded name, and a removed one stays as a gap until compaction. A case-folded index
 * is built lazily and rebuilt when positions or names change. SetDescriptor derives parameters
 * only for a line that has none left. AppendLine changes the line itself before writing it: it
 * adds "cdecl" and escapes reserved names.
 */
#include "generator/members/source_line.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "generator/types/pascal_text.h"
#include "generator/types/reserved_words.h"
#include "generator/types/type_mapping.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon {

namespace {

// Lines shorter than this are padded with blanks so their trailing comment starts here; longer
// lines get the comment right after them.
constexpr std::size_t kCommentColumn = 80;

// The first ";;" at or after `from`, or npos. A line has a few semicolons
// in some hundred characters: they are looked for eight at a time.
std::size_t FindDoubleSemicolon(std::u16string_view text, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i semicolons = _mm_set1_epi16(static_cast<short>(u';'));
  // The loop stops while more than eight characters remain from i, so text[k + 1] below is inside
  // the text even for the last lane, k = i + 7. A block with a semicolon but no pair falls through
  // to the next block.
  for (; i + 8 < text.size(); i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(block, semicolons)) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (text[k] == u';' && text[k + 1] == u';') return k;
  }
#endif
  // Finishes the characters the block loop left, or does the whole search without SSE2.
  for (; i + 1 < text.size(); ++i)
    if (text[i] == u';' && text[i + 1] == u';') return i;
  return std::u16string_view::npos;
}

// Left to right, without overlap: ";;;" gives ";;".
void FoldDoubleSemicolons(std::u16string& text, std::size_t from) {
  // Compaction starts at the first pair, so nothing before it is rewritten, and a text with no
  // pair is not touched. One pass turns ";;;" into ";;" and ";;;;" into ";;".
  from = FindDoubleSemicolon(text, from);
  if (from == std::u16string::npos) return;
  std::size_t write = from;
  for (std::size_t read = from; read < text.size();) {
    if (text[read] == u';' && read + 1 < text.size() && text[read + 1] == u';') {
      text[write++] = u';';
      read += 2;
    } else {
      text[write++] = text[read++];
    }
  }
  text.resize(write);
}

}  // namespace

// Index equal to kQualifierWords.size() means the word is kept in rare_; a listed word needs no
// heap block.
void TSourceLine::SetQualifier(std::u16string_view value) {
  qualifier_word_ = 0;
  while (qualifier_word_ < kQualifierWords.size() && kQualifierWords[qualifier_word_] != value) ++qualifier_word_;
  if (qualifier_word_ == kQualifierWords.size()) Rare().qualifier.assign(value);
}

// An equal text returns early, so nothing is derived twice. The view points into rare_, which is
// on the heap and keeps its place when the line moves.
void TSourceLine::SetDescriptor(std::u16string_view value) {
  if (value == Descriptor()) return;
  TRare& rare = Rare();
  rare.descriptor.assign(value);
  descriptor_view_ = rare.descriptor;
  if (!HasParams()) ParseDescriptor(TDescriptor(rare.descriptor));
}

void TSourceLine::SetDescriptor(const TDescriptor& value) {
  if (value.Text() == Descriptor()) return;
  TRare& rare = Rare();
  rare.descriptor.assign(value.Text());
  descriptor_view_ = rare.descriptor;
  if (!HasParams()) ParseDescriptor(value);
}

// Dropping ": " first lets a result such as ": Integer" serve as the type "Integer".
void TSourceLine::AddParam(std::u16string_view AName, std::u16string_view AType) {
  std::u16string type(AType);
  ReplaceAll(type, u": ", u"");
  if (!params_indexed_) IndexParams();
  auto& param_index = rare_->param_index;
  const auto found = param_index.find(FoldedText(AName));
  if (type.empty()) {
    if (found == param_index.end()) return;
    params_[found->second].Removed = true;
    param_index.erase(found);
    ++removed_params_;
    // Compacts once more than 32 gaps make up over half the list, for example 51 of 100. erase_if
    // shifts positions, so the index must be rebuilt.
    if (removed_params_ > 32 && removed_params_ * 2 > params_.size()) {
      std::erase_if(params_, [](const TParam& param) { return param.Removed; });
      removed_params_ = 0;
      IndexParams();
    }
    return;
  }
  // The replaced parameter keeps its place in the list. Its new name and type are appended to
  // param_text_.
  if (found != param_index.end()) {
    // The old pieces stay in the text, unused.
    TParam& param = params_[found->second];
    param.NameAt = KeepParamText(AName);
    param.NameSize = AName.size();
    param.TypeAt = KeepParamText(type);
    param.TypeSize = type.size();
  } else {
    AppendNewParam(AName, type);
  }
}

std::size_t TSourceLine::KeepParamText(std::u16string_view text) {
  const std::size_t at = param_text_.size();
  param_text_.append(text);
  return at;
}

// emplace does not overwrite a key, so the index keeps the first parameter of a given folded name.
void TSourceLine::AppendNewParam(std::u16string_view name, std::u16string_view type) {
  // The first of several namesakes is the one found, as a walk would find it.
  if (params_indexed_) rare_->param_index.emplace(FoldedText(name), params_.size());
  TParam param;
  param.NameAt = KeepParamText(name);
  param.NameSize = name.size();
  param.TypeAt = KeepParamText(type);
  param.TypeSize = type.size();
  params_.push_back(param);
}

bool TSourceLine::HasParamNamed(std::u16string_view AName) {
  // A few are walked; a damaged local-variable table's tens of thousands
  // are indexed once.
  if (!params_indexed_ && params_.size() <= 16) {
    for (const TParam& param : params_)
      if (!param.Removed && SameText(NameOf(param), AName)) return true;
    return false;
  }
  if (!params_indexed_) IndexParams();
  return rare_->param_index.contains(FoldedText(AName));
}

// Rare() creates rare_ if needed. Gaps get no entry, so a removed name can be added again.
void TSourceLine::IndexParams() {
  params_indexed_ = true;
  auto& param_index = Rare().param_index;
  param_index.clear();
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (!params_[i].Removed) param_index.emplace(FoldedText(NameOf(params_[i])), i);
}

// conventions_ holds " d1; d2". Each entry is preceded by one character, which remove_prefix(1)
// drops. Its end is the next ';' or the end of the text. For " cdecl; overload" the entries
// compared are "cdecl" and then "overload".
void TSourceLine::AddConvention(std::u16string_view AValue) {
  for (std::u16string_view rest = conventions_; !rest.empty();) {
    rest.remove_prefix(1);  // the " " before each
    const std::size_t end = rest.find(u';');
    if (SameText(rest.substr(0, end), AValue)) return;
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
  }
  conventions_.append(conventions_.empty() ? u" " : u"; ");
  conventions_.append(AValue);
}

void TSourceLine::AddUses(const TJavaType& type, TUsesList* AUsesList, const TClassSpelling* spelling) {
  if (AUsesList == nullptr) return;
  // Looked at without a copy: most units are in the list already.
  std::u16string made;
  // `made` receives the unit text when the result is not a view; the list copies the name only
  // when it adds it.
  const std::optional<std::u16string_view> unit = JavaTypeToUnit(type, spelling, made);
  if (unit && !AUsesList->Contains(*unit)) AUsesList->Add(std::u16string(*unit));
}

void TSourceLine::AddUses(std::u16string_view ADescriptor, TUsesList* AUsesList, const TClassSpelling* spelling) {
  if (const std::optional<TJavaType> type = ParseUsesType(ADescriptor)) AddUses(*type, AUsesList, spelling);
}

// '<' and '>' restart the name at the current end, '.' cuts back to that start, and '&' is
// dropped. "TJavaArray<Some.Unit.JFoo>" at position 1 gives "TJavaArrayJFooparam1".
void TSourceLine::AppendDerivedParamName(std::u16string& out, std::u16string_view type, std::int64_t position) {
  // A qualified type ("TJavaArray<Some.Unit.JFoo>") is named after the
  // type alone, as the plain one is.
  std::size_t name_start = out.size();
  for (char16_t c : type) {
    if (c == u'<' || c == u'>') {
      name_start = out.size();
    } else if (c == u'.') {
      out.resize(name_start);
    } else if (c != u'&') {
      out.push_back(c);
    }
  }
  out.append(u"param");
  AppendDecimal(out, position);
}

// type and name are reused across parameters to save allocations. A type that ends up empty adds
// no parameter.
void TSourceLine::ParseDescriptor(const TDescriptor& descriptor) {
  std::u16string type;
  std::u16string name;
  for (const TDescriptorParameter& parameter : descriptor.Parameters()) {
    // Array parameters add no unit, whatever their depth.
    if (parameter.Type.Dimensions == 0) AddUses(parameter.Type, uses_list_, spelling_);
    type.clear();
    name.clear();
    AppendJavaTypeToPascal(type, parameter.Type, spelling_);
    AppendDerivedParamName(name, type, parameter.Position);
    // Each derived name ends in its own position number, so none can match
    // another: appended without AddParam's search for a namesake, which made
    // a descriptor of tens of thousands of parameters take minutes.
    ReplaceAll(type, u": ", u"");
    if (!type.empty()) AppendNewParam(name, type);
  }
}

bool TSourceLine::DeclaresOnlyPascalTypes() const {
  // With no result, the check fails only for a property. Otherwise the result must be ": "
  // followed by a Pascal type name.
  if (returns_.empty() ? Qualifier() == u"property"
                       : !returns_.starts_with(u": ") || !IsPascalTypeName(std::u16string_view(returns_).substr(2)))
    return false;
  for (const TParam& param : params_)
    if (!param.Removed && !IsPascalTypeName(TypeOf(param))) return false;
  return true;
}

std::u16string TSourceLine::ParamTypesKey() const {
  std::u16string key;
  AppendParamTypesKey(key);
  return key;
}

// Only the appended part is case-folded, so a prefix already in `out` keeps its case. Each type
// ends in ';', so (Integer, JString) gives "integer;jstring;" in folded case.
void TSourceLine::AppendParamTypesKey(std::u16string& out) const {
  for (const TParam& param : params_) {
    if (param.Removed) continue;
    const std::size_t start = out.size();
    out.append(TypeOf(param));
    for (std::size_t i = start; i < out.size(); ++i) out[i] = FoldCase(out[i]);
    out.push_back(u';');
  }
}

void TSourceLine::AppendConventions(std::u16string& out) const { out.append(conventions_); }

std::u16string TSourceLine::Conventions() const {
  std::u16string out;
  AppendConventions(out);
  return out;
}

void TSourceLine::AppendParamString(std::u16string& out) const {
  if (!HasParams()) return;
  out.push_back(u'(');
  bool first = true;
  for (const TParam& param : params_) {
    if (param.Removed) continue;
    if (!first) out.append(u"; ");
    first = false;
    out.append(NameOf(param));
    out.append(u" : ");
    out.append(TypeOf(param));
  }
  out.push_back(u')');
}

// Mirrors AppendParamString: two parentheses, "; " between entries and " : " inside each. "(a :
// Integer; b : JString)" comes to 2 + 11 + 13 = 26.
std::size_t TSourceLine::ParamStringSize() const {
  if (!HasParams()) return 0;
  std::size_t size = 2;  // the parentheses
  bool first = true;
  for (const TParam& param : params_) {
    if (param.Removed) continue;
    size += (first ? 0 : 2) + param.NameSize + 3 + param.TypeSize;
    first = false;
  }
  return size;
}

std::u16string TSourceLine::ParamString() const {
  std::u16string out;
  AppendParamString(out);
  return out;
}

// Rendering changes the line: a non-property gets "cdecl", and a reserved name becomes "&name"
// through SetName.
void TSourceLine::AppendLine(std::u16string& out) {
  if (Qualifier() != u"property") AddConvention(u"cdecl");
  if (IsReservedWord(Name())) {
    std::u16string escaped(u"&");
    escaped.append(Name());
    SetName(std::move(escaped));
  }
  bool renamed = false;
  for (TParam& param : params_) {
    if (param.Removed || !IsReservedWord(NameOf(param))) continue;
    std::u16string escaped(u"&");
    escaped.append(NameOf(param));
    param.NameAt = KeepParamText(escaped);
    param.NameSize = escaped.size();
    renamed = true;
  }
  // Escaped names change the index keys, so the index is rebuilt.
  if (renamed && params_indexed_) IndexParams();

  const std::size_t start = out.size();
  out.append(u"    ");
  out.append(Qualifier());
  out.push_back(u' ');
  out.append(Name());
  AppendParamString(out);
  out.push_back(u' ');
  out.append(returns_);
  if (!Getter().empty()) {
    out.append(u" read ");
    out.append(Getter());
  }
  if (!Setter().empty()) {
    out.append(u" write ");
    out.append(Setter());
  }
  // The result is closed by ';', then the directives follow and get a closing ';' if they lack
  // one. "    function Foo : Integer; cdecl;" is one example.
  out.push_back(u';');
  const std::size_t conventions_start = out.size();
  AppendConventions(out);
  if (out.size() > conventions_start && out.back() != u';') out.push_back(u';');
  // Folding starts at this line's start, so earlier lines in `out` are left as they are. It
  // collapses the ";;" made when a result or directive already ends in ';'.
  FoldDoubleSemicolons(out, start);

  // The padding is measured after folding, so the comment column counts the final text.
  const std::size_t length = out.size() - start;
  // Copied from a row of blanks: appending a count of them goes character
  // by character.
  static constexpr std::u16string_view kBlanks = u"                                                                                ";
  static_assert(kBlanks.size() == kCommentColumn);
  if (length < kCommentColumn) out.append(kBlanks.substr(0, kCommentColumn - length));
  out.append(u"// ");
  AppendPascalCommentText(out, Descriptor());
  out.append(u" A: $");
  AppendHex(out, access_);
}

std::u16string TSourceLine::Line() {
  std::u16string out;
  AppendLine(out);
  return out;
}

}  // namespace quillon
