/*
 * Scans a bridge unit byte by byte in three layers: Feed checks each byte against the encoding,
 * Lex groups bytes into identifiers, strings and one-character symbols while skipping the three
 * comment forms, and Parse walks the unit line and then the tagged-declaration pattern. Each
 * finished token goes through Emit straight to Parse, so no token list is kept. Any layer may
 * leave the Reading state, which stops Feed. Finish must run once after the last Feed to flush the
 * open token and settle Done or NotUnit.
 */
#include "generator/naming/bridge_unit_scanner.h"

#include <iterator>
#include <string_view>

#include "generator/types/pascal_text.h"
#include "support/codepage.h"
#include "support/text.h"

namespace quillon {

namespace {

// Identifier bytes are ASCII only; a byte of 0x80 or above is never a letter and comes out as a
// one-byte symbol.
bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Tab, line ends, form feed, and the end-of-file mark old editors leave.
bool IsTextControl(std::uint8_t c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 26; }

// Only the word's ASCII capitals are folded, so the keyword must be given in lower case: "Unit"
// and "UNIT" both match "unit".
bool IsKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
    if (c != keyword[i]) return false;
  }
  return true;
}

// A class's internal name as JNI takes it: parts joined by "/", with no
// character that no class name holds.
bool IsInternalName(std::u16string_view name) {
  // A leading, trailing or doubled slash leaves an empty part; since the last character is no
  // slash, name[i + 1] is read only where a later character exists.
  if (name.empty() || name.front() == u'/' || name.back() == u'/') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c <= u' ' || c == u'.' || c == u';' || c == u'[' || c == 0x7F) return false;
    if (c == u'/' && name[i + 1] == u'/') return false;
  }
  return true;
}

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

TBridgeUnitScanner::TBridgeUnitScanner(std::size_t max_classes, std::size_t max_chars)
    : max_classes_(max_classes), max_chars_(max_chars) {}

bool TBridgeUnitScanner::CheckByte(std::uint8_t byte) {
  bool good;
  if (utf8_) {
    if (utf8_continuations_ > 0) {
      good = byte >= 0x80 && byte <= 0xBF;
      --utf8_continuations_;
    } else if (byte < 0x80) {
      good = byte >= 0x20 ? byte != 0x7F : IsTextControl(byte);
    } else {
      // Lead bytes 0xC0, 0xC1 and 0xF5 up are refused; 0xC2 to 0xDF want one continuation, 0xE0 to
      // 0xEF two, 0xF0 to 0xF4 three.
      good = byte >= 0xC2 && byte <= 0xF4;
      utf8_continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    }
  } else {
    good = byte >= 0x20 ? byte != 0x7F && byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D
                        : IsTextControl(byte);
  }
  if (!good) {
    bad_byte_ = byte;
    bad_offset_ = offset_;
    state_ = TState::NotText;
  }
  return good;
}

bool TBridgeUnitScanner::Feed(const std::uint8_t* bytes, std::size_t count) {
  // offset_ also advances over the skipped byte order mark bytes, so BadOffset counts from the
  // file's first byte.
  for (std::size_t i = 0; i < count && state_ == TState::Reading; ++i, ++offset_) {
    const std::uint8_t byte = bytes[i];
    // A byte order mark says the text is UTF-8; a part of one starts no
    // unit.
    if (offset_ < std::size(kByteOrderMark) && offset_ == bom_bytes_) {
      if (byte == kByteOrderMark[offset_]) {
        utf8_ = ++bom_bytes_ == std::size(kByteOrderMark);
        continue;
      }
      if (bom_bytes_ > 0) {
        state_ = TState::NotUnit;
        break;
      }
    }
    if (!CheckByte(byte)) break;
    Lex(byte);
  }
  return state_ == TState::Reading;
}

void TBridgeUnitScanner::Finish() {
  if (state_ != TState::Reading) return;
  // A UTF-8 sequence cut off by the end of the file is NotText with BadByte 0, as no byte is there
  // to name.
  if (utf8_continuations_ > 0) {
    bad_byte_ = 0;
    bad_offset_ = offset_;
    state_ = TState::NotText;
    return;
  }
  // What the last token was, it ends here.
  switch (lex_) {
    case TLex::Identifier: Emit(TTokenKind::Identifier); break;
    case TLex::StringQuote: Emit(TTokenKind::String); break;
    case TLex::String: Emit(TTokenKind::Broken); break;
    case TLex::ParenOpen:
      EmitSymbol('(');
      break;
    case TLex::SlashOne:
      EmitSymbol('/');
      break;
    default: break;
  }
  if (state_ != TState::Reading) return;
  // Stopping inside the unit line, as in a file holding only "unit A.B", is NotUnit; anywhere
  // after its ";" the unit is Done.
  state_ = step_ == TStep::UnitWord || step_ == TStep::UnitName || step_ == TStep::UnitDot || step_ == TStep::UnitEnd
               ? TState::NotUnit
               : TState::Done;
}

void TBridgeUnitScanner::Lex(std::uint8_t byte) {
  // Bytes past the cap are dropped and the token marked Overlong, so a huge name or string costs
  // no more memory than a capped one.
  const auto append = [&](std::size_t cap) {
    if (token_.Text.size() < cap) token_.Text.push_back(static_cast<char>(byte));
    else token_.Overlong = true;
  };
  switch (lex_) {
    case TLex::Identifier:
      if (IsLetter(byte) || IsDigit(byte)) {
        append(kMaxPascalName);
        return;
      }
      // Emit resets lex_ to Normal, and the break lets this same byte start the next token below.
      Emit(TTokenKind::Identifier);
      break;
    case TLex::String:
      if (byte == '\'') {
        lex_ = TLex::StringQuote;
      } else if (byte == '\r' || byte == '\n') {
        Emit(TTokenKind::Broken);  // a string does not pass a line end
        break;
      } else {
        append(kMaxPascalName);
      }
      return;
    // The string closed unless another quote follows at once: 'a''b' gives a'b.
    case TLex::StringQuote:
      if (byte == '\'') {  // '' stands for one quote
        append(kMaxPascalName);
        lex_ = TLex::String;
        return;
      }
      Emit(TTokenKind::String);
      break;
    case TLex::BraceComment:
      if (byte == '}') lex_ = TLex::Normal;
      return;
    case TLex::ParenOpen:
      if (byte == '*') {
        lex_ = TLex::ParenComment;
        return;
      }
      EmitSymbol('(');
      break;
    case TLex::ParenComment:
      if (byte == '*') lex_ = TLex::ParenCommentStar;
      return;
    case TLex::ParenCommentStar:
      if (byte == ')') lex_ = TLex::Normal;
      else if (byte != '*') lex_ = TLex::ParenComment;
      return;
    case TLex::SlashOne:
      if (byte == '/') {
        lex_ = TLex::LineComment;
        return;
      }
      EmitSymbol('/');
      break;
    case TLex::LineComment:
      if (byte == '\r' || byte == '\n') lex_ = TLex::Normal;
      return;
    case TLex::Normal: break;
  }
  // Emit may have run Parse, which can end the scan; the byte then starts nothing.
  if (state_ != TState::Reading) return;
  // The Normal state: the byte starts what comes next.
  if (byte == ' ' || IsTextControl(byte)) return;
  if (IsLetter(byte)) {
    lex_ = TLex::Identifier;
    token_.Text.push_back(static_cast<char>(byte));
  } else if (byte == '&') {
    // The letters after "&" go into Text as usual; an "&" with no letter after it gives an empty
    // identifier, which Parse never takes as one.
    lex_ = TLex::Identifier;
    token_.Escaped = true;
  } else if (byte == '\'') {
    lex_ = TLex::String;
  } else if (byte == '{') {
    lex_ = TLex::BraceComment;
  } else if (byte == '(') {
    lex_ = TLex::ParenOpen;
  } else if (byte == '/') {
    lex_ = TLex::SlashOne;
  } else {
    token_.Text.push_back(static_cast<char>(byte));
    Emit(TTokenKind::Symbol);
  }
}

void TBridgeUnitScanner::EmitSymbol(char symbol) {
  token_.Text.push_back(symbol);
  Emit(TTokenKind::Symbol);
}

void TBridgeUnitScanner::Emit(TTokenKind kind) {
  token_.Kind = kind;
  lex_ = TLex::Normal;
  Parse(token_);
  token_ = TToken{};
}

// The unit-line steps must match exactly or the file is NotUnit; after the unit line a mismatch
// only drops back to Open, so unrelated code between declarations is passed over.
void TBridgeUnitScanner::Parse(const TToken& token) {
  const bool identifier = token.Kind == TTokenKind::Identifier && !token.Text.empty();
  const auto symbol = [&](char c) { return token.Kind == TTokenKind::Symbol && token.Text.size() == 1 && token.Text[0] == c; };
  const auto keyword = [&](std::string_view word) { return identifier && !token.Escaped && IsKeyword(token.Text, word); };
  switch (step_) {
    // The unit line: "unit" A.B.C, perhaps a directive or two, ";".
    case TStep::UnitWord:
      if (!keyword("unit")) state_ = TState::NotUnit;
      else step_ = TStep::UnitName;
      return;
    case TStep::UnitName:
      if (!identifier || token.Overlong) {
        state_ = TState::NotUnit;
        return;
      }
      unit_name_.append(Ascii(token.Text));
      step_ = TStep::UnitDot;
      return;
    case TStep::UnitDot:
      if (symbol('.')) {
        unit_name_.push_back(u'.');
        step_ = TStep::UnitName;
      } else if (symbol(';')) {
        step_ = TStep::Open;
      } else if (identifier) {
        step_ = TStep::UnitEnd;  // "platform", "deprecated": not the name's
      } else {
        state_ = TState::NotUnit;
      }
      return;
    case TStep::UnitEnd:
      if (symbol(';')) step_ = TStep::Open;
      else if (!identifier) state_ = TState::NotUnit;
      return;
    default: break;
  }
  // The interface section ends where the implementation starts.
  if (keyword("implementation")) {
    state_ = TState::Done;
    return;
  }
  // step_ falls back to Open before each match, so a matching token must advance it and any other
  // token abandons the declaration begun so far.
  const TStep step = step_;
  step_ = TStep::Open;
  switch (step) {
    case TStep::Open:
      if (symbol('[')) step_ = TStep::Attribute;
      return;
    case TStep::Attribute:
      if (keyword("javasignature")) step_ = TStep::ParenOpen;
      break;
    case TStep::ParenOpen:
      if (symbol('(')) step_ = TStep::Signature;
      break;
    case TStep::Signature:
      // Only a complete string counts: a Broken string or one cut at the cap abandons the
      // declaration. Its bytes are decoded by the file's encoding.
      if (token.Kind == TTokenKind::String && !token.Overlong) {
        signature_ = utf8_ ? FromUtf8(token.Text)
                           : AnsiToText(reinterpret_cast<const std::uint8_t*>(token.Text.data()), token.Text.size());
        step_ = TStep::ParenClose;
      }
      break;
    case TStep::ParenClose:
      if (symbol(')')) step_ = TStep::Close;
      break;
    case TStep::Close:
      if (symbol(']')) step_ = TStep::Name;
      break;
    case TStep::Name:
      if (identifier && !token.Overlong) {
        name_ = Ascii(token.Text);
        step_ = TStep::Equals;
      }
      break;
    case TStep::Equals:
      if (symbol('=')) step_ = TStep::Interface;
      break;
    case TStep::Interface:
      if (keyword("interface")) Declare();
      break;
    default: break;
  }
  // A token that breaks the pattern may start the next one.
  if (step_ == TStep::Open && symbol('[')) step_ = TStep::Attribute;
}

void TBridgeUnitScanner::Declare() {
  // The interface's name is "J" + the base the generated units use.
  if (name_.size() < 2 || (name_[0] != u'J' && name_[0] != u'j') || !IsInternalName(signature_)) return;
  // What is stored: the signature plus the name without its "J"; for 'java/util/Date' and JDate
  // that is 14 + 5 - 1 = 18.
  const std::size_t chars = signature_.size() + name_.size() - 1;
  // Comparing against the room left, max_chars_ - chars_, cannot overflow because chars_ is kept
  // at or below max_chars_; reaching either cap ends the whole scan as TooMany.
  if (classes_.size() == max_classes_ || chars > max_chars_ - chars_) {
    state_ = TState::TooMany;
    return;
  }
  chars_ += chars;
  classes_.emplace_back(signature_, name_.substr(1));
}

}  // namespace quillon
