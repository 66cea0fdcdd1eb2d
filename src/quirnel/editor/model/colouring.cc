#include "quirnel/editor/model/colouring.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "engine/lexer.h"
#include "engine/operations.h"
#include "engine/script.h"

namespace quirnel::editor {
namespace {

// Sorted for binary search; the match is against the lexer's lower-cased word.
// clang-format off
constexpr std::array<std::string_view, 61> kKeywords = {
    "and", "array", "as", "asm", "begin", "case", "class", "const",
    "constructor", "destructor", "div", "do", "downto", "else", "end", "except",
    "exports", "file", "finalization", "finally", "for", "function", "goto", "if",
    "implementation", "in", "inherited", "initialization", "inline", "interface", "is", "label",
    "library", "mod", "nil", "not", "object", "of", "or", "packed",
    "procedure", "program", "property", "raise", "record", "repeat", "set", "shl",
    "shr", "string", "then", "to", "try", "type", "unit", "until",
    "uses", "var", "while", "with", "xor",
};
// clang-format on

bool IsAsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// The predeclared functions and values, sorted for binary search.
constexpr auto kPredeclared = [] {
  constexpr size_t kFunctions = [] {
    size_t n = 0;
    for (const OperationInfo& o : kOperations) n += o.syntax == OperationSyntax::kCall ? 1 : 0;
    return n;
  }();
  std::array<std::string_view, kFunctions + std::size(kHostValueNames) + 1> names{};
  size_t n = 0;
  for (const OperationInfo& o : kOperations) {
    if (o.syntax == OperationSyntax::kCall) names[n++] = o.word;
  }
  for (std::string_view name : kHostValueNames) names[n++] = name;
  names[n] = "pi";
  std::sort(names.begin(), names.end());
  return names;
}();

bool IsPredeclared(std::string_view lowered) {
  return std::binary_search(kPredeclared.begin(), kPredeclared.end(), lowered);
}

// The names `text` declares, lower case: the words before a ":" or "," in
// a var section or in the procedure's parameter list. Up to the first
// token the lexer refuses.
std::vector<std::string> DeclaredNames(std::string_view text) {
  std::vector<std::string> names;
  Lexer tokens(text);
  bool declaring = false;
  bool parameters = false;
  std::string previous;
  for (;;) {
    TokenResult r = tokens.Next();
    if (r.err || r.tok.text == kEndToken) break;
    const std::string& t = r.tok.text;
    if ((t == ":" || t == ",") && (declaring || parameters) && !previous.empty() &&
        IsAsciiLetter(static_cast<uint8_t>(previous[0]))) {
      names.push_back(previous);
    }
    if (t == "var") declaring = true;
    if (t == "begin" || t == "procedure") declaring = false;
    if (t == "(" && previous == "vstprocesssample") parameters = true;
    if (t == ")") parameters = false;
    previous = t;
  }
  return names;
}
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

bool IsKeyword(std::string_view lowered) {
  static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));
  return std::binary_search(kKeywords.begin(), kKeywords.end(), lowered);
}

int64_t ThroughDelimiter(std::string_view text, int64_t start, std::string_view delimiter) {
  auto size = static_cast<int64_t>(text.size());
  if (start > size) return size;
  size_t found = text.find(delimiter, static_cast<size_t>(std::max<int64_t>(start, 0)));
  if (found == std::string_view::npos) return size;
  return static_cast<int64_t>(found + delimiter.size());
}

std::vector<InkSpan> SourceSyntax(std::string_view text) {
  std::vector<InkSpan> spans;
  auto size = static_cast<int64_t>(text.size());
  // Only `word` is used, so the lexer's line and column are never read.
  Lexer words(text);
  auto at = [&](int64_t i) { return static_cast<uint8_t>(text[static_cast<size_t>(i)]); };
  auto starts_with = [&](int64_t i, std::string_view prefix) {
    return text.substr(static_cast<size_t>(i)).starts_with(prefix);
  };

  // Read only once a predeclared name turns up.
  std::optional<std::vector<std::string>> declared;
  auto hidden = [&](const std::string& lowered) {
    if (!declared) declared = DeclaredNames(text);
    return std::find(declared->begin(), declared->end(), lowered) != declared->end();
  };

  int64_t p = 0;
  while (p < size) {
    int64_t start = p;
    uint8_t b = at(p);
    EditorInk ink = kInkPlain;
    if (starts_with(p, "//")) {
      size_t feed = text.find('\n', static_cast<size_t>(p));
      p = feed == std::string_view::npos ? size : static_cast<int64_t>(feed);
      ink = kInkComment;
    } else if (b == '{') {
      p += ThroughDelimiter(text.substr(static_cast<size_t>(p)), 1, "}");
      ink = kInkComment;
    } else if (starts_with(p, "(*")) {
      // The search starts behind the opening text, so "(*)" stays open.
      p += ThroughDelimiter(text.substr(static_cast<size_t>(p)), 2, "*)");
      ink = kInkComment;
    } else if (b == '\'') {
      ++p;
      while (p < size) {
        uint8_t c = at(p);
        if (c == '\n') break;  // an unterminated string ends with its line
        if (c == '\'') {
          if (p + 1 < size && at(p + 1) == '\'') {
            p += 2;  // a doubled quote stands for one quote inside
            continue;
          }
          ++p;
          break;
        }
        ++p;
      }
      ink = kInkString;
    } else if (IsDigit(b) || IsAsciiLetter(b) || b == '_') {
      words.position = p;
      TokenResult token = words.Word();
      // `word` always consumes at least this byte; guard against a lexer
      // that would not, so the scan cannot stall.
      p = std::max(words.position, p + 1);
      const std::string& lowered = token.tok.text;
      if (IsDigit(b)) {
        if (lowered.find_first_of(".e") != std::string::npos) ink = kInkNumber;
      } else if (IsKeyword(lowered)) {
        ink = kInkKeyword;
      } else if (IsPredeclared(lowered) && !hidden(lowered)) {
        // The language has no strings: their ink marks predeclared names.
        ink = kInkString;
      }
    } else {
      ++p;
    }
    if (ink != kInkPlain) spans.push_back({start, std::min(p, size), ink});
  }
  return spans;
}

EditorInk InkAt(const std::vector<InkSpan>& spans, size_t& index, int64_t offset) {
  while (index < spans.size() && offset >= spans[index].last) ++index;
  if (index < spans.size() && offset >= spans[index].first) return spans[index].ink;
  return kInkPlain;
}

}  // namespace quirnel::editor
