/*
 * Works out which mark a check box shows when it is on, as a ZapfDingbats character, and which
 * shape that character has. widget_tick_symbol first reads the on-state's appearance stream:
 * tokens_of splits it and first_shown finds the first character drawn and its font. The code is
 * used as it stands for a Dingbats font and otherwise goes through the font's /ToUnicode map. If
 * that yields nothing, a one-character /CA caption in /MK is taken. A result of 0 means that the
 * mark is not known.
 */
#include "pdfedit/forms/tick_symbol.hpp"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/forms/field_tree.hpp"

namespace pdfedit::forms {

namespace {

constexpr std::size_t kLargestStream = 256 * 1024;

QPDFObjectHandle resolved(QPDF& pdf, QPDFObjectHandle object) {
  if (object.isIndirect()) return pdf.getObject(object.getObjGen());
  return object;
}

// Gives null when the dictionary or the key is absent, so lookups can be chained without a test at
// each step.
QPDFObjectHandle key_of(QPDF& pdf, QPDFObjectHandle dictionary, const std::string& key) {
  dictionary = resolved(pdf, dictionary);
  return dictionary.isDictionary() ? resolved(pdf, dictionary.getKey(key))
                                   : QPDFObjectHandle::newNull();
}

// The tokens of a small stream, or none when it is not a stream, too large or unreadable.
std::vector<QPDFTokenizer::Token> tokens_of(QPDFObjectHandle stream) {
  std::vector<QPDFTokenizer::Token> tokens;
  if (!stream.isStream()) return tokens;
  QPDFObjectHandle length = stream.getDict().getKey("/Length");
  // /Length is the stored size, and testing it spares the decoding of a large stream. The decoded
  // size can be far greater and is tested again below.
  if (length.isInteger() && length.getIntValue() > static_cast<long long>(kLargestStream))
    return tokens;
  // Throws when the filters cannot be decoded; widget_tick_symbol catches that.
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  if (!data || data->getSize() > kLargestStream) return tokens;
  // The input borrows the buffer without owning it, so data must live until the loop is done. The
  // tokens keep their own strings.
  auto input = std::make_shared<BufferInputSource>("stream", data.get());
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  for (;;) {
    // Bad tokens are returned instead of thrown, and what was read before one is kept.
    QPDFTokenizer::Token token = tokenizer.readToken(input, "stream", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad) break;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The first character the stream shows, with the name of the font it is shown in.
struct Shown {
  std::string font;  // with its "/"
  unsigned char code = 0;
};

std::optional<Shown> first_shown(const std::vector<QPDFTokenizer::Token>& tokens) {
  std::string font;
  std::vector<const QPDFTokenizer::Token*> operands;
  for (const QPDFTokenizer::Token& token : tokens) {
    // Operands come before their operator, so they are collected until a word arrives. In /ZaDb 12
    // Tf (4) Tj the first word sets the font and the second returns the code of 4. The brackets of
    // a TJ array are collected too, so its strings are found the same way.
    if (token.getType() != QPDFTokenizer::tt_word) {
      operands.push_back(&token);
      continue;
    }
    const std::string& op = token.getValue();
    if (op == "Tf" && operands.size() >= 2 &&
        operands[operands.size() - 2]->getType() == QPDFTokenizer::tt_name) {
      font = operands[operands.size() - 2]->getValue();
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      for (const QPDFTokenizer::Token* operand : operands)
        if (operand->getType() == QPDFTokenizer::tt_string && !operand->getValue().empty())
          return Shown{font, static_cast<unsigned char>(operand->getValue()[0])};
    }
    operands.clear();
  }
  return std::nullopt;
}

// The first UTF-16 unit a /ToUnicode map gives a one-byte code; 0 when it gives none.
char16_t unicode_of(QPDFObjectHandle map, unsigned char code) {
  const std::vector<QPDFTokenizer::Token> tokens = tokens_of(map);
  auto unit = [](const std::string& utf16) -> char16_t {
    if (utf16.size() < 2) return 0;
    return static_cast<char16_t>((static_cast<unsigned char>(utf16[0]) << 8) |
                                 static_cast<unsigned char>(utf16[1]));
  };
  auto byte_of = [](const std::string& text) -> int {
    return text.empty() ? -1 : static_cast<unsigned char>(text.back());
  };
  enum class Section { None, Chars, Ranges } section = Section::None;
  std::vector<std::string> strings;
  for (const QPDFTokenizer::Token& token : tokens) {
    if (token.getType() == QPDFTokenizer::tt_word) {
      const std::string& word = token.getValue();
      section = word == "beginbfchar"     ? Section::Chars
                : word == "beginbfrange"  ? Section::Ranges
                : word.starts_with("end") ? Section::None
                                          : section;
      strings.clear();
      continue;
    }
    if (section == Section::None) continue;
    if (token.getType() != QPDFTokenizer::tt_string) {
      strings.clear();  // an array destination: not read
      continue;
    }
    strings.push_back(token.getValue());
    if (section == Section::Chars && strings.size() == 2) {
      // The hex pair 34 and 2714 gives U+2714 for code 0x34. Keys longer than one byte are passed
      // over.
      if (strings[0].size() == 1 && byte_of(strings[0]) == code) return unit(strings[1]);
      strings.clear();
    } else if (section == Section::Ranges && strings.size() == 3) {
      const int lo = byte_of(strings[0]), hi = byte_of(strings[1]);
      // A range from 33 to 35 hex that starts at 2713 gives code 34 the value 2713 + 1 = 2714.
      if (strings[0].size() == 1 && lo <= code && code <= hi) {
        const char16_t first = unit(strings[2]);
        return first ? static_cast<char16_t>(first + (code - lo)) : 0;
      }
      strings.clear();
    }
  }
  return 0;
}

// The ZapfDingbats character of a Unicode tick, cross or bullet; 0 for others.
char dingbat_of(char16_t unicode) {
  switch (unicode) {
    case u'\u2713':
      return '3';
    case u'\u2714':
      return '4';
    case u'\u2715':
      return '5';
    case u'\u2716':
      return '6';
    case u'\u2717':
      return '7';
    case u'\u2718':
    case u'\u00d7':
      return '8';
    case u'\u25cf':
    case u'\u2022':
      return 'l';
    case u'\u25a0':
      return 'n';
    case u'\u25c6':
    case u'\u2666':
      return 'u';
    case u'\u2605':
      return 'H';
    default:
      return 0;
  }
}

char appearance_symbol(QPDF& pdf, QPDFObjectHandle widget) {
  const std::optional<std::string> on = checkbox_on_state_name(pdf, widget);
  if (!on) return 0;
  QPDFObjectHandle stream = key_of(pdf, key_of(pdf, widget.getKey("/AP"), "/N"), "/" + *on);
  const std::optional<Shown> shown = first_shown(tokens_of(stream));
  if (!shown) return 0;
  QPDFObjectHandle font =
      key_of(pdf, key_of(pdf, stream.getDict().getKey("/Resources"), "/Font"), shown->font);
  // An appearance may leave its fonts to the form's shared /DR resources.
  if (!font.isDictionary()) {
    QPDFObjectHandle shared = key_of(pdf, pdf.getRoot().getKey("/AcroForm"), "/DR");
    font = key_of(pdf, key_of(pdf, shared, "/Font"), shown->font);
  }
  QPDFObjectHandle base = key_of(pdf, font, "/BaseFont");
  // Searching inside the name also accepts a subset prefix, as in ABCDEF+ZapfDingbats. /ZaDb, the
  // customary resource name for that font, counts by itself when neither place defines it.
  if ((base.isName() && base.getName().find("Dingbats") != std::string::npos) ||
      (!font.isDictionary() && shown->font == "/ZaDb"))
    return static_cast<char>(shown->code);
  // In another font the code says nothing about the mark, so it goes through Unicode to the
  // matching ZapfDingbats character.
  return dingbat_of(unicode_of(key_of(pdf, font, "/ToUnicode"), shown->code));
}

}  // namespace

char widget_tick_symbol(QPDF& pdf, QPDFObjectHandle widget) {
  try {
    // What is drawn outranks the caption, which may be out of step with it.
    if (const char drawn = appearance_symbol(pdf, widget)) return drawn;
    QPDFObjectHandle caption = key_of(pdf, key_of(pdf, widget, "/MK"), "/CA");
    if (caption.isString() && caption.getStringValue().size() == 1)
      return caption.getStringValue()[0];
  } catch (const std::exception&) {
    // A damaged appearance or form dictionary tells nothing about the mark.
  }
  return 0;
}

TickShape tick_shape(char tick_symbol) {
  // The ZapfDingbats characters of check boxes: 3 and 4 are checks, 5 to 8 crosses.
  switch (tick_symbol) {
    case '5':
    case '6':
    case '7':
    case '8':
      return TickShape::Cross;
    case 'l':
      return TickShape::Disc;
    case 'n':
      return TickShape::Square;
    case 'u':
      return TickShape::Diamond;
    case 'H':
      return TickShape::Star;
    // A 0 from widget_tick_symbol also ends here, so an unknown mark is treated as a check.
    default:
      return TickShape::Check;
  }
}

}  // namespace pdfedit::forms
