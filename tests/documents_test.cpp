// What README.md, the manual and the downloads' READMEs say the program does, against what it
// does: every example they show is run and must print what they print, as each bundled example
// must; the messages they quote in their text are the program's; the bounds they state are N
// and MOD; README's exit statuses are the usage text's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chaincount.h"
#include "helpers.h"
#include "version.h"

// The version that the documents name: src/version.h's. The build passes it where the program is
// given a release's version with its commit (source-version), which the documents do not name.
#ifndef CHAINCOUNT_DOCUMENTED_VERSION
#define CHAINCOUNT_DOCUMENTED_VERSION CHAINCOUNT_VERSION
#endif

namespace {

// A document of the project as a reader sees its text: the manual with its escapes undone.
struct Document {
  const char *path;  // from the source folder
  bool roff;         // a manual page: examples between .EX and .EE, escapes such as \(aq
};

const Document README = {"README.md", false};
const Document MANUAL = {"man/chaincount.1", true};
// The README of the static programs' archives, which runs the program beside it.
const Document LINUX_README = {"downloads/linux-README.md", false};
const Document DOCUMENTS[] = {README, MANUAL, LINUX_README};

// The text of the file at `path` from the source folder, which holds the fixtures' folder
// (FIXTURES) as tests/fixtures.
std::string file_text(const std::string &path) {
  std::ifstream in(std::string(FIXTURES) + "/../../" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manual's escapes that its examples and quotes use, as the reader sees them.
std::string undo_roff(std::string text) {
  const std::pair<const char *, const char *> escapes[] = {
      {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto &[escape, shown] : escapes)
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;)
      text.replace(at, std::strlen(escape), shown);
  return text;
}

std::string text_of(const Document &document) {
  const std::string text = file_text(document.path);
  return document.roff ? undo_roff(text) : text;
}

// One example: a command line after "$ " and the lines that it prints, up to the next command
// or the end of the example.
struct Example {
  std::string command;
  std::string printed;
};

// The examples of `document`: its code blocks (README) or .EX blocks (the manual).
std::vector<Example> examples_of(const Document &document) {
  std::istringstream lines(text_of(document));
  std::vector<Example> examples;
  bool inside = false;
  Example *current = nullptr;  // the example whose lines these are, if any
  for (std::string line; std::getline(lines, line);) {
    const bool fence = document.roff ? line == ".EX" || line == ".EE" : line.rfind("```", 0) == 0;
    if (fence) {
      inside = document.roff ? line == ".EX" : !inside;
      current = nullptr;
    } else if (inside && line.rfind("$ ", 0) == 0) {
      examples.push_back({line.substr(2), ""});
      current = &examples.back();
    } else if (current != nullptr) {
      current->printed += line + "\n";
    }
  }
  return examples;
}

// The text that printf's format `format` writes: the escapes \n, \t and \\ (the only ones the
// examples use), each other character as itself.
std::string printf_text(const std::string &format) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '\\' || i + 1 == format.size()) {
      text += format[i];
      continue;
    }
    const char c = format[++i];
    text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    EXPECT_TRUE(c == 'n' || c == 't' || c == '\\') << "printf escape \\" << c;
  }
  return text;
}

// The words of `text` split at blanks.
std::vector<std::string> words_of(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// What the example's command prints, run with the program under test: `cat FILE`, or
// `[printf 'FORMAT' | ]PROGRAM [ARGUMENT...] [< FILE]` where PROGRAM is chaincount,
// build/chaincount or ./chaincount, with paths from the source folder and
// arguments without quotes or blanks.
std::string printed_by(std::string command) {
  if (command.rfind("cat ", 0) == 0) return file_text(command.substr(4));
  Launch launch;
  launch.source = Source::Closed;  // typed at a terminal: nothing is typed
  std::string input;
  const std::string pipe = "' | ";
  if (command.rfind("printf '", 0) == 0 && command.find(pipe) != std::string::npos) {
    const std::size_t end = command.find(pipe);
    input = printf_text(command.substr(8, end - 8));
    launch.source = Source::Text;
    command.erase(0, end + pipe.size());
  }
  std::vector<std::string> words = words_of(command);
  // The program as installed, or as README runs it from the build folder.
  const bool program =
      !words.empty() &&
      (words[0] == "chaincount" || words[0] == "build/chaincount" || words[0] == "./chaincount");
  if (!program || command.find_first_of("'\"") != std::string::npos) {
    ADD_FAILURE() << "a command that this test cannot run: " << command;
    return "";
  }
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] == "<" && k + 2 == words.size()) {
      input = file_text(words[k + 1]);
      launch.source = Source::Text;
      break;
    }
    launch.args.push_back(words[k]);
  }
  const Outcome r = run_chaincount(input, launch);
  return r.out + r.err;
}

// Every example prints what the document says it prints (blanks and line breaks aside, since a
// page may wrap a long line).
TEST(Documents, EveryExamplePrintsWhatTheDocumentShows) {
  for (const Document &document : DOCUMENTS) {
    const std::vector<Example> examples = examples_of(document);
    EXPECT_GE(examples.size(), 3u) << document.path << ": its examples were not found";
    for (const Example &example : examples)
      EXPECT_EQ(single_spaced(example.printed), single_spaced(printed_by(example.command)))
          << document.path << ": $ " << example.command;
  }
}

// Every bundled example, examples/NAME.txt, prints the answer stored beside it in
// examples/NAME.expected, byte for byte, and nothing else.
TEST(Examples, EachPrintsTheAnswerStoredBesideIt) {
  std::vector<std::string> names;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::string(FIXTURES) + "/../../examples"))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  EXPECT_GE(names.size(), 2u) << "the examples were not found";
  for (const std::string &name : names) {
    Launch launch;
    launch.source = Source::Text;
    const Outcome r = run_chaincount(file_text("examples/" + name + ".txt"), launch);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, file_text("examples/" + name + ".expected")) << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

// A line of a document that starts as the program's messages do is one that an example prints,
// so that no message is quoted where no example runs it.
TEST(Documents, EveryMessageShownIsPrintedByAnExample) {
  for (const Document &document : DOCUMENTS) {
    std::set<std::string> printed;
    for (const Example &example : examples_of(document)) {
      std::istringstream lines(example.printed);
      for (std::string line; std::getline(lines, line);) printed.insert(line);
    }
    std::istringstream lines(text_of(document));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("chaincount: ", 0) == 0) {
        EXPECT_EQ(printed.count(line), 1u) << document.path << ": " << line;
      }
    }
  }
}

// A message or output that a document quotes within its text, and how the program is run to
// print it.
struct Quoted {
  const char *name;
  Document document;
  std::string quote;
  std::vector<std::string> args;
  bool no_threads;  // the thread refused (Feature::SeccompFilter)
};

const Quoted QUOTED[] = {
    {"the version", README, "`chaincount " CHAINCOUNT_DOCUMENTED_VERSION "`", {"--version"}, false},
    {"the pointer to the help", README, "Try 'chaincount --help'.", {"-x"}, false},
    {"a refused thread", README, "`chaincount: cannot start the count: `", {}, true},
    {"a refused thread in the manual", MANUAL, "cannot start the count", {}, true},
    {"an option given an argument",
     MANUAL,
     "option '--version' doesn't allow an argument",
     {"--version=1"},
     false},
};

void PrintTo(const Quoted &q, std::ostream *os) {
  *os << q.name;
}

class QuotedInTheText : public testing::TestWithParam<Quoted> {};

// The quote stands in the document, and the program prints it (backquotes aside).
TEST_P(QuotedInTheText, IsWhatTheProgramPrints) {
  const Quoted &q = GetParam();
  if (q.no_threads) SKIP_WITHOUT(Feature::SeccompFilter);
  EXPECT_NE(single_spaced(text_of(q.document)).find(q.quote), std::string::npos)
      << q.document.path << " no longer says " << q.quote;
  Launch launch;
  launch.args = q.args;
  launch.no_threads = q.no_threads;
  const Outcome r = run_chaincount("1 0\n" + PLAIN, launch);
  std::string shown = q.quote;
  shown.erase(std::remove(shown.begin(), shown.end(), '`'), shown.end());
  EXPECT_NE((r.out + r.err).find(shown), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, QuotedInTheText, testing::ValuesIn(QUOTED), case_name<Quoted>);

// The numbers of `text` that stand right after `before` and right before one of `after`.
std::vector<long long> numbers_between(const std::string &text, const std::string &before,
                                       const std::vector<std::string> &after) {
  std::vector<long long> numbers;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t first = at + before.size();
    std::size_t end = first;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == first) continue;
    for (const std::string &next : after)
      if (text.compare(end, next.size(), next) == 0) {
        numbers.push_back(std::stoll(text.substr(first, end - first)));
        break;
      }
  }
  return numbers;
}

// Where a document states one of the program's bounds: the words right before and right after
// the number, and the bound that it must be.
struct Statement {
  const Document *document;
  const char *before;
  const char *after;
  long long value;
};

// Each statement of the most cubes, N - 1, and of the modulus, MOD, in README and the manual.
// Only these sentences are held to a bound: a number next to the same words elsewhere may say
// anything true.
const Statement BOUNDS[] = {
    {&README, "modulo ", ", and prints", MOD},
    {&README, "`n`, the number of cubes (1 to ", ")", N - 1},
    {&README, "`n` is at most ", ": the tables hold", N - 1},
    {&README, "well under a second for ", " cubes", N - 1},
    {&MANUAL, "takes each count modulo ", ",", MOD},
    {&MANUAL, "the number of cubes (1 to ", ")", N - 1},
    {&MANUAL, "The tables hold at most ", " cubes.", N - 1},
};

// Each statement stands in its document, once, with the program's bound.
TEST(Documents, TheBoundsTheyStateAreNAndMod) {
  for (const Statement &bound : BOUNDS) {
    const std::string text = single_spaced(text_of(*bound.document));
    const std::vector<long long> numbers = numbers_between(text, bound.before, {bound.after});
    EXPECT_EQ(numbers, std::vector<long long>{bound.value})
        << bound.document->path << ": \"" << bound.before << "N" << bound.after << "\"";
  }
}

// README's words for each exit status are the usage text's.
TEST(Documents, TheExitStatusesAreTheUsageTexts) {
  Launch launch;
  launch.args = {"--help"};
  const std::string usage = single_spaced(run_chaincount("", launch).out);
  const std::string readme = single_spaced(text_of(README));
  // "Exit status: 0 WORDS; 1 WORDS; 2 WORDS."
  std::size_t at = usage.find("Exit status: 0 ");
  ASSERT_NE(at, std::string::npos) << usage;
  at += sizeof "Exit status: " - 1;
  for (int status = 0; status <= 2; ++status) {
    const std::string head = std::to_string(status) + " ";
    ASSERT_EQ(usage.compare(at, head.size(), head), 0) << usage.substr(at);
    const std::size_t end = usage.find(status < 2 ? "; " : ".", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = "- `" + std::to_string(status) +
                             "`: " + usage.substr(at + head.size(), end - at - head.size());
    EXPECT_NE(readme.find(line), std::string::npos) << "README lacks: " << line;
    at = end + 2;
  }
}

}  // namespace
