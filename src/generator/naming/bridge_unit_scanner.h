#pragma once
// Reads a unit of the bridge, as its bytes come, for the Java classes its
// interfaces are tagged with:
//
//   unit Androidapi.JNI.JavaTypes;
//   ...
//     [JavaSignature('java/util/Date')]
//     JDate = interface(JObject)
//
// Only the unit line and such declarations of the interface section count;
// comments, strings and everything else are passed over. The text is
// Windows-1252, or UTF-8 after a byte order mark; bytes that no text of
// either holds (NUL, most control characters, the five bytes Windows-1252
// leaves undefined) make it no unit. Memory stays bounded whatever comes: a
// name or string longer than a unit can hold is no declaration's, and the
// classes kept are capped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

class TBridgeUnitScanner {
 public:
  enum class TState {
    Reading,  // more bytes are welcome
    Done,     // a unit, read as far as it matters (its implementation, or its end)
    NotText,  // a byte no text holds: see BadByte, BadOffset
    NotUnit,  // text that does not start with a unit line
    TooMany,  // more classes, or longer names, than the caps allow
  };

  // At most `max_classes` declarations, whose names and classes take at most
  // `max_chars` characters together.
  TBridgeUnitScanner(std::size_t max_classes, std::size_t max_chars);

  // Reads the next bytes of the file; false once no more are needed (the
  // state is no longer Reading).
  bool Feed(const std::uint8_t* bytes, std::size_t count);
  // The file ends here.
  void Finish();

  TState State() const { return state_; }
  bool Utf8() const { return utf8_; }
  std::uint8_t BadByte() const { return bad_byte_; }
  std::uint64_t BadOffset() const { return bad_offset_; }
  // The unit's name as its unit line spells it, without "&"s.
  const std::u16string& UnitName() const { return unit_name_; }
  // Each tagged interface: the class's internal name, and the interface's
  // name after "J".
  const std::vector<std::pair<std::u16string, std::u16string>>& Classes() const { return classes_; }
  std::size_t Chars() const { return chars_; }

 private:
  enum class TLex {
    Normal, Identifier, String, StringQuote, BraceComment, ParenOpen, ParenComment, ParenCommentStar, SlashOne,
    LineComment,
  };
  enum class TTokenKind { Identifier, String, Symbol, Broken };
  struct TToken {
    TTokenKind Kind = TTokenKind::Symbol;
    std::string Text;       // as the bytes stand (an identifier is ASCII)
    bool Escaped = false;   // "&name": never a keyword
    bool Overlong = false;  // longer than a unit can hold; its text cut short
  };

  bool CheckByte(std::uint8_t byte);
  // Reads one byte in the lexer's state; a byte that ends a token is read
  // again in the Normal state.
  void Lex(std::uint8_t byte);
  void Emit(TTokenKind kind);
  void EmitSymbol(char symbol);
  void Parse(const TToken& token);
  void Declare();

  TState state_ = TState::Reading;
  std::size_t max_classes_;
  std::size_t max_chars_;
  std::uint64_t offset_ = 0;
  bool utf8_ = false;
  std::size_t bom_bytes_ = 0;  // of the byte order mark, at the start
  unsigned utf8_continuations_ = 0;
  std::uint8_t bad_byte_ = 0;
  std::uint64_t bad_offset_ = 0;

  TLex lex_ = TLex::Normal;
  TToken token_;

  // Where the parse stands: the unit line, then the steps of a tagged
  // declaration ("[", "JavaSignature", "(", the string, ")", "]", the name,
  // "=", "interface").
  enum class TStep {
    UnitWord, UnitName, UnitDot, UnitEnd, Open, Attribute, ParenOpen, Signature, ParenClose, Close, Name, Equals,
    Interface,
  };
  TStep step_ = TStep::UnitWord;
  std::u16string unit_name_;
  std::u16string signature_;
  std::u16string name_;
  std::vector<std::pair<std::u16string, std::u16string>> classes_;
  std::size_t chars_ = 0;
};

}  // namespace quillon
