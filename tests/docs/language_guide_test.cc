// The language guide's scripts say what the compiler does.
//
// Convention in docs/language.md (also stated in a comment at its top):
// - A fenced block opened with ```pascal is a complete script. It must
//   compile, unless the next non-blank line after the closing fence starts
//   with "Fails with `": then compiling must fail, and the error text must be
//   exactly the first code span of that line. A second code span on the same
//   line, when present, is exactly what the editor's status line shows for
//   that error.
// - A block opened with ```pascal fragment is a piece of a script and is not
//   compiled. Any other word after "pascal" is a mistake in the guide.
// - A "Fails with" line anywhere else is a mistake in the guide too.
//
// Besides the blocks, the tables that quote numbers and messages are checked:
// the div/mod results, the limit messages and the success status text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/script.h"
#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/session.h"

namespace quirnel {
namespace {

struct ScriptBlock {
  int line = 0;  // of the opening fence, 1-based
  std::string body;
  bool fails = false;
  std::string message;         // when fails
  std::string editor_message;  // when given
};

struct Guide {
  std::string text;
  std::vector<std::string> lines;
  std::vector<ScriptBlock> blocks;
  int fragments = 0;
  std::vector<std::string> mistakes;  // in the markup
};

// The code spans of a line, in order.
std::vector<std::string> CodeSpans(const std::string& line) {
  std::vector<std::string> spans;
  for (size_t at = line.find('`'); at != std::string::npos;) {
    size_t end = line.find('`', at + 1);
    if (end == std::string::npos) break;
    spans.push_back(line.substr(at + 1, end - at - 1));
    at = line.find('`', end + 1);
  }
  return spans;
}

const Guide& LanguageGuide() {
  static const Guide kG = [] {
    Guide result;
    std::ifstream file(QUIRNEL_LANGUAGE_GUIDE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    result.text = text.str();
    std::istringstream in(result.text);
    for (std::string line; std::getline(in, line);) result.lines.push_back(line);
    const std::vector<std::string>& lines = result.lines;
    std::vector<bool> claimed(lines.size(), false);  // "Fails with" lines that belong to a block
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("```pascal", 0) != 0) continue;
      const std::string info = lines[i].substr(3);
      size_t end = i + 1;
      while (end < lines.size() && lines[end].rfind("```", 0) != 0) ++end;
      if (end == lines.size()) {
        result.mistakes.push_back("line " + std::to_string(i + 1) + ": block never closed");
        break;
      }
      if (info == "pascal fragment") {
        ++result.fragments;
      } else if (info != "pascal") {
        result.mistakes.push_back("line " + std::to_string(i + 1) + ": unknown block marker \"" + info +
                                  "\"");
      } else {
        ScriptBlock block;
        block.line = static_cast<int>(i + 1);
        for (size_t k = i + 1; k < end; ++k) block.body += lines[k] + (k + 1 < end ? "\n" : "");
        size_t next = end + 1;
        while (next < lines.size() && lines[next].find_first_not_of(" \t\r") == std::string::npos) ++next;
        if (next < lines.size() && lines[next].rfind("Fails with `", 0) == 0) {
          const std::vector<std::string> spans = CodeSpans(lines[next]);
          block.fails = true;
          block.message = spans.at(0);
          if (spans.size() > 1) block.editor_message = spans[1];
          claimed[next] = true;
        }
        result.blocks.push_back(block);
      }
      i = end;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("Fails with", 0) == 0 && !claimed[i]) {
        result.mistakes.push_back("line " + std::to_string(i + 1) +
                                  ": \"Fails with\" not right after a script block");
      }
    }
    return result;
  }();
  return kG;
}

TEST(LanguageGuide, MarkupFollowsTheConvention) {
  const Guide& g = LanguageGuide();
  ASSERT_FALSE(g.text.empty()) << "cannot read " << QUIRNEL_LANGUAGE_GUIDE;
  for (const std::string& mistake : g.mistakes) ADD_FAILURE() << mistake;
  // Guards against a reader that finds nothing and so checks nothing.
  EXPECT_TRUE(std::any_of(g.blocks.begin(), g.blocks.end(), [](const ScriptBlock& b) { return b.fails; }));
  EXPECT_TRUE(std::any_of(g.blocks.begin(), g.blocks.end(), [](const ScriptBlock& b) { return !b.fails; }));
}

TEST(LanguageGuide, ScriptBlocksCompile) {
  for (const ScriptBlock& block : LanguageGuide().blocks) {
    if (block.fails) continue;
    base::Result<Script> compiled = Compile(block.body);
    EXPECT_TRUE(compiled.Ok()) << "block at line " << block.line << ": " << compiled.error().Message();
  }
}

TEST(LanguageGuide, FailingBlocksGiveExactlyTheQuotedMessage) {
  for (const ScriptBlock& block : LanguageGuide().blocks) {
    if (!block.fails) continue;
    SCOPED_TRACE("block at line " + std::to_string(block.line));
    CompileError first;
    base::Result<Script> compiled = Compile(block.body, &first);
    ASSERT_FALSE(compiled.Ok()) << "compiles, but the guide says it fails with " << block.message;
    EXPECT_EQ(compiled.error().Message(), block.message);
    EXPECT_EQ(first.Text(), block.message);
    if (!block.editor_message.empty()) {
      EXPECT_EQ(editor::EditorDiagnostic(first, block.body), block.editor_message);
    }
  }
}

// Runs `Data := expression` once and returns the output.
double EvaluateExpression(const std::string& expression) {
  base::Result<Script> compiled = Compile(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := " + expression +
      ";\nend;");
  EXPECT_TRUE(compiled.Ok()) << expression << ": " << compiled.error().Message();
  if (!compiled) return 0;
  return compiled->Sample(0, -12345);
}

// A row such as | `-7 div 2` | -3 |: the quoted expression, if it divides,
// and the number in the next column.
std::optional<std::pair<std::string, double>> DivisionRow(const std::string& line) {
  const std::string open = "| `";
  if (line.rfind(open, 0) != 0) return std::nullopt;
  const size_t close = line.find('`', open.size());
  if (close == std::string::npos) return std::nullopt;
  std::string expression = line.substr(open.size(), close - open.size());
  if (expression.find("div") == std::string::npos && expression.find("mod") == std::string::npos) {
    return std::nullopt;
  }
  const std::string separator = "` | ";
  if (line.compare(close, separator.size(), separator) != 0) return std::nullopt;
  const size_t first = close + separator.size();
  size_t last = first;
  if (last < line.size() && line[last] == '-') ++last;
  while (last < line.size() && (std::isdigit(static_cast<unsigned char>(line[last])) || line[last] == '.'))
    ++last;
  if (last == first) return std::nullopt;
  return std::make_pair(expression, std::stod(line.substr(first, last - first)));
}

TEST(LanguageGuide, DivisionTableGivesTheResults) {
  int rows = 0;
  for (const std::string& line : LanguageGuide().lines) {
    const std::optional<std::pair<std::string, double>> row = DivisionRow(line);
    if (!row) continue;
    ++rows;
    EXPECT_EQ(EvaluateExpression(row->first), row->second) << row->first;
  }
  EXPECT_GT(rows, 0) << "no div/mod table found";
}

TEST(LanguageGuide, ProseExamplesOfOperatorsAreRight) {
  // Results the guide states in its text, as (expression, result).
  const std::vector<std::pair<std::string, double>> stated = {
      {"8 / 2 / 2", 2}, {"7 / 2", 3.5}, {"not 0", 1}, {"not 5", 0}, {"3 and 4", 1}, {"true + true", 2}};
  for (const auto& [expression, result] : stated) {
    EXPECT_NE(LanguageGuide().text.find("`" + expression + "`"), std::string::npos)
        << expression << " not quoted";
    EXPECT_EQ(EvaluateExpression(expression), result) << expression;
  }
}

// The message part of a compile error, without "line:column: ".
std::string MessageOf(const std::string& source) {
  base::Result<Script> compiled = Compile(source);
  EXPECT_FALSE(compiled.Ok());
  if (compiled) return "";
  const std::string text = compiled.error().Message();
  // Skip "digits:digits: " when the text starts with it.
  size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    const size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start || i >= text.size() || text[i] != ':') return text;
    ++i;
  }
  if (i >= text.size() || text[i] != ' ') return text;
  return text.substr(i + 1);
}

TEST(LanguageGuide, LimitMessagesAreQuotedExactly) {
  const std::string header = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";
  std::string many_operations = header + "begin\n";
  for (int i = 0; i < 2100; ++i) many_operations += "Data := 1;\n";  // two operations each
  many_operations += "end;";
  const std::vector<std::string> sources = {
      std::string(kMaxSourceBytes + 1, ' '),
      many_operations,
      "var Big : Array [0..8388607] of Double;\n" + header + "begin end;",
      header + "begin\nData := " + std::string(31, '(') + "1" + std::string(31, ')') + ";\nend;",
  };
  for (const std::string& source : sources) {
    const std::string message = MessageOf(source);
    SCOPED_TRACE(message);
    // Quoted in the limits table, and listed among the messages.
    EXPECT_NE(LanguageGuide().text.find("| \"" + message + "\""), std::string::npos);
    EXPECT_NE(LanguageGuide().text.find("| `" + message + "`"), std::string::npos);
  }
}

// Every standard function of the operation table is in the guide's table,
// and so is every host value.
TEST(LanguageGuide, NamesEveryStandardFunctionAndHostValue) {
  std::string lowered = LanguageGuide().text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const OperationInfo& o : kOperations) {
    if (o.syntax != OperationSyntax::kCall) continue;
    std::string call = "`";
    call.append(o.word).append("(");
    bool in_table = false;
    for (size_t at = lowered.find(call); at != std::string::npos && !in_table;
         at = lowered.find(call, at + 1)) {
      in_table = at >= 2 && (lowered[at - 2] == '|' || lowered[at - 2] == ',');
    }
    EXPECT_TRUE(in_table) << o.word;
  }
  for (std::string_view name : kHostValueNames) {
    std::string quoted = "`";
    quoted.append(name).append("`");
    EXPECT_NE(lowered.find(quoted), std::string::npos) << name;
  }
}

// What the guide says some of its scripts do, call by call in the
// processor's order (left, then right, per frame): (channel, input, output).
struct BehaviourCase {
  const char* marker;  // a text that only one script block contains
  std::vector<std::tuple<int, double, double>> calls;
};

TEST(LanguageGuide, ScriptsDoWhatTheTextSays) {
  const std::vector<BehaviourCase> cases = {
      {"// simple lowpass filter", {{0, 1.0, 0.1}, {1, 0.0, 0.0}, {0, 1.0, 0.19}, {1, 1.0, 0.1}}},
      {"Data := -Data; // flip the wave", {{0, 0.25, -0.25}, {1, -0.5, 0.5}}},
      {"DATA := -Data;", {{0, 0.25, -0.25}}},
      {"Tenths := Data * 10;", {{0, 0.37, 0.3}, {1, -0.37, -0.3}, {0, 0.99, 0.9}}},
      {"Window[0] := Data;", {{0, 0.5, 0.25}, {1, 0.2, 0.1}, {0, 0.1, 0.3}}},
      {"if (Data > 0) and (Data < 0.5) then", {{0, 0.3, 0.3}, {0, 0.7, 0.0}, {1, -0.2, 0.0}}},
      {"Data := Data * (Data > 0);", {{0, 0.5, 0.5}, {1, -0.5, 0.0}}},
      {"Data := Magnitude;", {{0, -0.4, 0.4}, {1, 0.3, 0.3}}},
      {"Fresh := Fresh + 1;", {{0, 0.5, 0.5}, {1, -0.5, -0.5}, {0, 0.25, 0.25}}},
      {"Level := Level * 0.99999;", {{0, 1.0, 0.99999}, {1, 1.0, 0.99999 * 0.99999}}},
      {"LeftInput := Data", {{0, 0.1, 0.1}, {1, 0.7, 0.1}, {0, -0.3, -0.3}, {1, 0.9, -0.3}}},
      // Samples of -0.25 and below, and of 1 and above, fault and pass unhalved.
      {"Table[Step] := Data;",
       {{0, 0.4, 0.2}, {1, -0.2, -0.1}, {0, -0.25, -0.25}, {1, -0.6, -0.6}, {0, 1.0, 1.0}, {1, 0.9, 0.45}}},
      {"if Data > Loud then", {{0, 0.9, 0.8}, {1, -0.95, -0.8}, {0, 0.5, 0.5}}},
      {"Tanh(3 * Data) / Tanh(3)", {{0, 0.5, std::tanh(1.5) / std::tanh(3.0)}, {1, -1.0, -1.0}}},
      {"a 5 Hz tremolo at any sample rate",
       {{0, 1.0, 0.6}, {1, 0.5, 0.3}, {0, 1.0, 0.6 + 0.4 * std::sin(2 * 3.141592653589793 * 5 / 48000)}}},
      // The transport stands: the level stays.
      {"Frac(BeatPosition * 2)", {{0, 0.5, 0.5}, {1, -0.25, -0.25}}},
  };
  for (const BehaviourCase& c : cases) {
    SCOPED_TRACE(c.marker);
    const ScriptBlock* found = nullptr;
    for (const ScriptBlock& block : LanguageGuide().blocks) {
      if (block.body.find(c.marker) == std::string::npos) continue;
      EXPECT_EQ(found, nullptr) << "more than one block contains the marker";
      found = &block;
    }
    ASSERT_NE(found, nullptr) << "no block contains the marker";
    base::Result<Script> compiled = Compile(found->body);
    ASSERT_TRUE(compiled.Ok()) << compiled.error().Message();
    for (const auto& [channel, input, output] : c.calls) {
      EXPECT_NEAR(compiled->Sample(channel, input), output, 1e-12)
          << "channel " << channel << " input " << input;
    }
  }
}

// The counter's text: "it goes up by two per sample frame".
TEST(LanguageGuide, GlobalCounterCountsBothChannels) {
  for (const ScriptBlock& block : LanguageGuide().blocks) {
    if (block.body.find("Calls := Calls + 1;") == std::string::npos) continue;
    base::Result<Script> compiled = Compile(block.body);
    ASSERT_TRUE(compiled.Ok());
    // Calls is the script's only global: the cell after the two parameters.
    for (int frame = 0; frame < 3; ++frame) {
      compiled->Sample(0, 0.1);
      compiled->Sample(1, 0.1);
    }
    ASSERT_GT(compiled->cells.size(), 2u);
    EXPECT_EQ(compiled->cells[2], 6.0);
    return;
  }
  ADD_FAILURE() << "no counter block";
}

// "Until the host moves it, a parameter holds its default", and the first
// example's decibels.
TEST(LanguageGuide, ParametersHoldTheirDefaults) {
  const std::vector<std::pair<const char*, double>> cases = {
      {"Data := Data * Level; // a plain volume knob", 0.5},
      {"Data := Data * Exp(Gain / 20 * Ln(10));", std::pow(10.0, -6.0 / 20.0)},
  };
  for (const auto& [marker, gain] : cases) {
    SCOPED_TRACE(marker);
    const ScriptBlock* found = nullptr;
    for (const ScriptBlock& block : LanguageGuide().blocks) {
      if (block.body.find(marker) != std::string::npos) found = &block;
    }
    ASSERT_NE(found, nullptr);
    base::Result<Script> compiled = Compile(found->body);
    ASSERT_TRUE(compiled.Ok()) << compiled.error().Message();
    EXPECT_NEAR(compiled->Sample(0, 1.0), gain, 1e-12);
    compiled->SetParameter(0, compiled->parameters[0].maximum);
    EXPECT_NEAR(compiled->Sample(1, 1.0),
                found->body.find("Level") != std::string::npos ? 2.0 : std::pow(10.0, 0.6), 1e-12);
  }
}

// "This is the script a new Quirnel starts with."
TEST(LanguageGuide, FirstScriptIsTheDefaultScript) {
  ASSERT_FALSE(LanguageGuide().blocks.empty());
  EXPECT_EQ(LanguageGuide().blocks.front().body, editor::kDefaultScript);
}

TEST(LanguageGuide, QuotesTheSuccessStatus) {
  EXPECT_NE(LanguageGuide().text.find("\"" + std::string(editor::kCompiledStatus) + "\""), std::string::npos);
}

}  // namespace
}  // namespace quirnel
