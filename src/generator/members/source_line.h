#pragma once
// One member declaration of an import unit (a method, a field as a property,
// or an accessor added for a public field), rendered as one line:
//   qualifier name(params) result;[ directives;]  padded to 80 // descriptor A: $flags

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classfile/access_flags.h"
#include "generator/members/uses_list.h"
#include "generator/types/descriptor.h"

namespace quillon {

class TClassSpelling;

class TSourceLine {
 public:
  // The uses list of the unit being written: shared by all lines of a class
  // and owned by whoever builds them, never by a line.
  using TUsesList = TUsesListOfUnits;

  TSourceLine() = default;

  TSourceLine(TSourceLine&&) noexcept = default;
  TSourceLine& operator=(TSourceLine&&) noexcept = default;

  std::u16string_view Name() const { return name_view_; }
  void SetName(std::u16string value) {
    TRare& rare = Rare();
    rare.name = std::move(value);
    name_view_ = rare.name;
  }
  // Keeps a view of a name that outlives the line (a member's, in the
  // class's digest); the line copies it only to change it.
  void SetNameView(std::u16string_view value) { name_view_ = value; }
  TUsesList* UsesList() const { return uses_list_; }
  void SetUsesList(TUsesList* value) { uses_list_ = value; }
  const std::u16string& Setter() const { return rare_ ? rare_->setter : kNoText; }
  void SetSetter(std::u16string value) {
    if (rare_ || !value.empty()) Rare().setter = std::move(value);
  }
  const std::u16string& Returns() const { return returns_; }
  void SetReturns(std::u16string value) { returns_ = std::move(value); }
  std::uint16_t Access() const { return access_; }
  void SetAccess(std::uint16_t value) { access_ = value; }
  const std::u16string& Getter() const { return rare_ ? rare_->getter : kNoText; }
  void SetGetter(std::u16string value) {
    if (rare_ || !value.empty()) Rare().getter = std::move(value);
  }
  std::u16string_view Qualifier() const {
    if (qualifier_word_ < kQualifierWords.size()) return kQualifierWords[qualifier_word_];
    return rare_ ? std::u16string_view(rare_->qualifier) : std::u16string_view();
  }
  void SetQualifier(std::u16string_view value);
  std::u16string_view Descriptor() const { return descriptor_view_; }
  // Stores the descriptor; when it differs from the stored one and the line
  // has no parameters yet, they are derived from it. Parameters named from a
  // local-variable table therefore win over derived ones.
  void SetDescriptor(std::u16string_view value);
  // The same for a descriptor the caller has read already.
  void SetDescriptor(const TDescriptor& value);
  // Keeps a view of the descriptor's text, which must outlive the line, and
  // derives nothing: the caller has given the parameters. (A class's lines
  // are made from its digest, which holds its texts while they live.)
  void SetDescriptorText(std::u16string_view value) { descriptor_view_ = value; }

  // A constructor, declared on the class side as "init" (a Java method
  // named init is none).
  bool Constructor() const { return constructor_; }
  void SetConstructor(bool value) { constructor_ = value; }
  // Why the member cannot be declared (it is written as a comment line);
  // empty for a member that is declared.
  const std::u16string& LeftOut() const { return rare_ ? rare_->left_out : kNoText; }
  void SetLeftOut(std::u16string reason) {
    if (rare_ || !reason.empty()) Rare().left_out = std::move(reason);
  }

  // Adds (AName, AType) or, when a parameter of that name exists in any letter
  // case, replaces it in its place. Every ": " is dropped from AType so that a
  // result part can serve as a type; a type left empty removes the parameter.
  void AddParam(std::u16string_view AName, std::u16string_view AType);
  // Appends (AName, AType) for a name the caller knows no parameter has in
  // any letter case, and a type that is neither empty nor holds ": ":
  // without AddParam's search, which a list of tens of thousands makes slow.
  void ReserveParams(std::size_t count) {
    params_.reserve(count);
    // A parameter's name and type take some twenty characters.
    param_text_.reserve(count * 24);
  }
  void AddNewParam(std::u16string_view AName, std::u16string_view AType) { AppendNewParam(AName, AType); }
  // Whether a parameter has the name in any letter case.
  bool HasParamNamed(std::u16string_view AName);
  // Appends a directive unless present in any letter case.
  void AddConvention(std::u16string_view AValue);
  // Appends the unit of the class the type names (JavaTypeToUnit), unless
  // present in any letter case. Reads nothing of the line.
  static void AddUses(const TJavaType& type, TUsesList* AUsesList, const TClassSpelling* spelling = nullptr);
  // The same for the type a descriptor's uses reading gives (ParseUsesType).
  static void AddUses(std::u16string_view ADescriptor, TUsesList* AUsesList,
                      const TClassSpelling* spelling = nullptr);
  // How class types are spelled (nullptr: the per-class rule); set before
  // the descriptor.
  void SetSpelling(const TClassSpelling* value) { spelling_ = value; }

  // True when every type the line declares is a Pascal type name: each
  // parameter's, and the result's (which a property must have). A damaged
  // descriptor spells types that are none ("Jx;y", ""), and such a line
  // would break the unit.
  bool DeclaresOnlyPascalTypes() const;
  // The parameter types in order, in one letter case, ";"-separated: two
  // routines of one name with equal keys cannot both be declared.
  std::u16string ParamTypesKey() const;
  void AppendParamTypesKey(std::u16string& out) const;

  // The name the descriptor rule gives a parameter: its type without "<" and
  // ">" (and without the unit a qualified type names), "param" and its
  // position (Integerparam0, TJavaArrayJStringparam1).
  static void AppendDerivedParamName(std::u16string& out, std::u16string_view type, std::int64_t position);

  // " d1; d2; ..." or empty.
  std::u16string Conventions() const;
  // "(name : type; name : type)" or empty.
  std::u16string ParamString() const;
  // Its length, without making it.
  std::size_t ParamStringSize() const;
  // The rendered line. The first rendering adds "cdecl" to a non-property line
  // and escapes reserved names with "&" for good, so later renderings give the
  // same text, extended only by directives added in between.
  std::u16string Line();
  void AppendLine(std::u16string& out);

  bool isPublic() const { return (access_ & ACC_PUBLIC) != 0; }
  bool isStatic() const { return (access_ & ACC_STATIC) != 0; }
  bool isSynthetic() const { return (access_ & ACC_SYNTHETIC) != 0; }

 private:
  // A parameter's name and type are pieces of param_text_: a line's
  // parameters take one heap block between them, not two each.
  struct TParam {
    std::size_t NameAt = 0;
    std::size_t NameSize = 0;
    std::size_t TypeAt = 0;
    std::size_t TypeSize = 0;
    bool Removed = false;  // a gap left by AddParam, skipped everywhere
  };
  std::u16string_view NameOf(const TParam& param) const {
    return std::u16string_view(param_text_).substr(param.NameAt, param.NameSize);
  }
  std::u16string_view TypeOf(const TParam& param) const {
    return std::u16string_view(param_text_).substr(param.TypeAt, param.TypeSize);
  }
  // Appends the text (not a piece of param_text_) to it; returns where.
  std::size_t KeepParamText(std::u16string_view text);

  // One parameter per parameter of the descriptor, named after its type and
  // position; a class parameter (not an array) adds its unit to the uses list.
  void ParseDescriptor(const TDescriptor& descriptor);
  bool HasParams() const { return params_.size() > removed_params_; }
  void AppendNewParam(std::u16string_view name, std::u16string_view type);
  void IndexParams();
  void AppendConventions(std::u16string& out) const;
  void AppendParamString(std::u16string& out) const;

  // What few lines have, kept apart so that a line stays small: a class
  // makes one per member, and a line is made and moved as a whole. The texts
  // stay where they are when the line moves, so views of them stay good.
  struct TRare {
    std::u16string name;        // the line's own name
    std::u16string descriptor;  // the line's own descriptor
    std::u16string qualifier;   // one not among kQualifierWords
    std::u16string getter;
    std::u16string setter;
    std::u16string left_out;
    std::unordered_map<std::u16string, std::size_t> param_index;  // see params_indexed_
  };
  TRare& Rare() {
    if (!rare_) rare_ = std::make_unique<TRare>();
    return *rare_;
  }
  static inline const std::u16string kNoText;
  std::unique_ptr<TRare> rare_;

  // The name: a view of the line's own (in rare_) or of a text that
  // outlives the line.
  std::u16string_view name_view_;
  std::vector<TParam> params_;
  std::u16string param_text_;
  // Whether rare_ holds the position in params_ of each parameter, by its
  // name in one letter case. A damaged local-variable table can name tens of
  // thousands of parameters; finding each namesake by walking the list made
  // that quadratic. Built on the first AddParam, or when a long list is
  // searched: parameters derived from a descriptor never need it. Removed
  // parameters stay as gaps until they are half of the list.
  bool params_indexed_ = false;
  std::size_t removed_params_ = 0;
  TUsesList* uses_list_ = nullptr;
  const TClassSpelling* spelling_ = nullptr;
  // " d1; d2; ...", as the line writes them: nearly every line has "cdecl"
  // alone, which needs no heap block this way.
  std::u16string conventions_;
  std::u16string returns_;
  std::uint16_t access_ = 0;
  // Every line has one of a few words for a qualifier: its place among
  // them, or past them when the line holds another in rare_.
  static constexpr std::array<std::u16string_view, 4> kQualifierWords = {u"procedure", u"function", u"property",
                                                                          u"interface"};
  std::uint8_t qualifier_word_ = kQualifierWords.size();
  // The descriptor: a view of the line's own copy (in rare_) or of a text
  // that outlives the line.
  std::u16string_view descriptor_view_;
  bool constructor_ = false;
};

}  // namespace quillon
