// The other assemblers' dialect read as ardgal's language: a lexer per line, the pin
// lines, the equations joined over continuation lines, their checks, and the writer
// of the equivalent source with the map of its words back to the original.

#include "dialect/dialect.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace dialect {

namespace {

// Suffix rules shared by the chips whose cells have one enable term each for a
// tristate output (the 16V8 and 20V8 enable their registered outputs from a pin).
std::vector<SuffixRule> outputSuffixes(bool registeredEnable) {
  //        suffix target  value  reg    tri    terms neg    needsReg          needsTri
  return {
      {"", "", true, false, false, 0, true, false, false},
      {"T", "", true, false, true, 0, true, false, false},
      {"R", ".D", true, true, false, 0, true, false, false},
      {"E", ".OE", false, false, false, 1, false, registeredEnable, true},
  };
}

// The GAL20RA10: every cell has its own enable, clock, reset and preset term, one product
// each; the clock, reset and preset go only with a registered output, the enable with a
// registered or a tristate one.
std::vector<SuffixRule> asyncCellSuffixes() {
  //        suffix target  value  reg    tri    terms neg    needsReg          needsTri
  return {
      {"", "", true, false, false, 0, true, false, false},
      {"T", "", true, false, true, 0, true, false, false},
      {"R", ".D", true, true, false, 0, true, false, false},
      {"E", ".OE", false, false, false, 1, false, true, true},
      {"CLK", ".CK", false, false, false, 1, false, true, false, true},
      {"ARST", ".RS", false, false, false, 1, false, true, false},
      {"APRST", ".PR", false, false, false, 1, false, true, false},
  };
}

std::string upper(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
// The carriage return counts as a blank, so lines ending in CR LF read like those ending in LF.
// The line feed is not listed because splitLines has already taken it out.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of ardgal's language a name of the dialect may not be: the reader would take them
// for statements.
bool isNativeKeyword(const std::string& name) {
  // Upper-case spellings; readPins passes the name through upper first, so "Pin" is caught too.
  static const char* const kKeywords[] = {"PIN", "NODE", "BURIED", "NAME", "TITLE", "DEVICE", "SIGNATURE", "REDUCE"};
  return std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](const char* k) { return name == k; });
}

constexpr size_t kLongestName = 16;  // significant characters of a name in ardgal's language

// Bad keeps a character outside the dialect as a token, so the parser can report it with its
// place.
enum class Kind { Name, Assign, And, Or, Not, Bad };

// Line and column count from 1. For a name the length covers the suffix with its dot, so "Q1.E"
// has length 4.
struct Token {
  Kind kind = Kind::Bad;
  int line = 0;
  int column = 0;
  int length = 0;
  std::string name;    // Name: the name as written, without its suffix
  std::string suffix;  // Name: what follows the "." as written; hasSuffix tells whether there is a "."
  bool hasSuffix = false;
  char character = 0;  // an operator or another character: the character
};

// The text is a view into the caller's source, which has to outlive the Reader.
struct Line {
  int number = 0;
  std::string_view text;
  std::vector<Token> tokens;
  std::optional<std::string> comment;  // the text after ";"
};

// Cannot fail: a character it does not know becomes a Bad token for the parser to refuse. The
// first ';' ends the tokens of the line, and what follows is kept for write to put back as a
// comment.
Line lexLine(std::string_view text, int number) {
  Line line;
  line.number = number;
  line.text = text;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == ';') {
      line.comment = std::string(text.substr(i + 1));
      break;
    }
    Token t;
    t.line = number;
    t.column = static_cast<int>(i) + 1;
    if (isNameChar(c)) {
      size_t j = i;
      while (j < text.size() && isNameChar(text[j])) ++j;
      t.kind = Kind::Name;
      t.name = std::string(text.substr(i, j - i));
      // The dot must touch the name. A dot with nothing after it sets hasSuffix with an empty
      // suffix, which checkTarget tells apart from no dot at all.
      if (j < text.size() && text[j] == '.') {
        t.hasSuffix = true;
        size_t k = j + 1;
        while (k < text.size() && isNameChar(text[k])) ++k;
        t.suffix = std::string(text.substr(j + 1, k - j - 1));
        j = k;
      }
      t.length = static_cast<int>(j - i);
      i = j;
    } else {
      t.length = 1;
      t.character = c;
      // Both spellings of an operator get one kind, so the parser need not tell them apart;
      // character keeps the written one for messages.
      switch (c) {
        case '=': t.kind = Kind::Assign; break;
        case '*': case '&': t.kind = Kind::And; break;
        case '+': case '#': t.kind = Kind::Or; break;
        case '/': case '!': t.kind = Kind::Not; break;
        default: t.kind = Kind::Bad; break;
      }
      ++i;
    }
    line.tokens.push_back(std::move(t));
  }
  return line;
}

// Yields at least one line, even for an empty source, so run can read raw[0] without a check.
// "a\nb\n" gives two lines and "a\n\nb" three.
std::vector<std::string_view> splitLines(std::string_view source) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = source.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(source.substr(start));
      break;
    }
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  // A final line feed ends the last line; it does not open another.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string describe(const Token& t) {
  if (t.kind == Kind::Name) return "'" + t.name + (t.hasSuffix ? "." + t.suffix : "") + "'";
  return std::string("'") + t.character + "'";
}

// A comment of ardgal's language holding the text: "*/" inside would end it early.
std::string commentOf(std::string_view text) {
  std::string t(text);
  for (size_t p = t.find("*/"); p != std::string::npos; p = t.find("*/", p + 2)) t.insert(p + 1, " ");
  return "/*" + t + "*/";
}

// The token reaches from the "/", when there is one, to the end of the name, so that an error or a
// span covers both.
struct Pin {
  int number = 0;
  std::string name;  // as written, without "/"
  bool activeLow = false;
  Token token;
};

// One equation as read: its left side, and its right side as sums of products of operands.
struct Operand {
  Token token;  // the name
  bool negated = false;
  std::optional<Token> notToken;  // the "/" written before it
};

// Once checkTarget has passed, either chipEquation is set or both rule and pin are, and later code
// tells the two cases apart by a null pointer. There is one operator fewer than there are
// operands. The pointers lead into the static chip table and into Reader::pins_.
struct Equation {
  Token target;  // the name on the left (with its suffix)
  std::optional<Token> notToken;
  Token assign;
  std::vector<std::vector<Operand>> products;
  std::vector<Token> operators;  // the "*" and "+" between the operands, in order
  const SuffixRule* rule = nullptr;
  const ChipEquation* chipEquation = nullptr;
  const Pin* pin = nullptr;
};

// Works through one source once. run lexes the lines, readPins names the pins, readEquations
// parses and checks the equations one by one, checkControls compares them with each other, and
// write lays out the result. Errors gather in errors_ on the way, and write runs just when there
// are none.
class Reader {
 public:
  explicit Reader(std::string_view source) : source_(source) {}

  Translation run();

 private:
  void error(const Token& at, std::string text) { errors_.push_back({{at.line, at.column}, std::move(text)}); }
  void error(int line, int column, std::string text) { errors_.push_back({{line, column}, std::move(text)}); }

  // next comes in as the index of the first pin line and, on success, leaves as the index of the
  // line after the last one.
  bool readPins(size_t& next);
  void readEquations(size_t from, size_t to);
  bool readEquation(const std::vector<Token>& tokens, Equation& eq);
  bool checkTarget(Equation& eq);
  bool checkOperand(const Operand& op, const Equation& eq);
  void checkControls();
  void write(Translation& out);

  // Output text, one string per line, with the spans of the words written.
  void put(int line, int column, const std::string& text, const Token* from, int fromColumn = 0, int fromLength = 0);

  std::string_view source_;
  std::vector<Line> lines_;
  const ChipRule* chip_ = nullptr;
  std::string signature_;
  // byName_ and Equation::pin hold addresses of its elements, so it must not grow once the names
  // have been entered.
  std::vector<Pin> pins_;  // by pin number - 1
  std::map<std::string, const Pin*> byName_;  // upper-case name -> pin (NC, GND, VCC excluded)
  std::vector<Equation> equations_;
  std::vector<Error> errors_;
  size_t descriptionLine_ = 0;  // index of the DESCRIPTION line, or lines_.size()

  // Holds one string per source line, so a word from source line n goes to element n - 1 and both
  // texts agree in their line numbers.
  std::vector<std::string> out_;
  std::vector<Translation::Span> spans_;
};

// Puts a word at its original column while the line is still short enough, otherwise after one
// blank. A line of 3 characters is padded to 5 for column 6; with "PIN 1 =" (7 characters) already
// there and column 1 wanted, the word starts at column 9. Column 0 just appends.
void Reader::put(int line, int column, const std::string& text, const Token* from, int fromColumn,
                 int fromLength) {
  std::string& l = out_[static_cast<size_t>(line - 1)];
  const size_t want = column > 0 ? static_cast<size_t>(column - 1) : 0;
  if (l.size() < want) l.append(want - l.size(), ' ');
  else if (!l.empty() && l.back() != ' ') l += ' ';
  // Words without a source token, such as "PIN 1 =", get no span, so no source column is claimed
  // for them. The span takes the position actually reached, after any shift.
  if (from != nullptr) {
    Translation::Span span;
    span.at = {line, static_cast<int>(l.size()) + 1};
    span.length = static_cast<int>(text.size());
    span.from = {from->line, fromColumn > 0 ? fromColumn : from->column};
    span.fromLength = fromLength > 0 ? fromLength : from->length;
    spans_.push_back(span);
  }
  l += text;
}

// Works in two passes: the first collects the names by position, the second checks them. A fault
// of form stops the first pass at once, since the numbers of the pins behind it would be
// uncertain; the second goes on past a bad name so that one run can report several.
bool Reader::readPins(size_t& next) {
  const int count = chip_->pins;
  size_t i = next;
  for (; i < lines_.size() && static_cast<int>(pins_.size()) < count; ++i) {
    const std::vector<Token>& tokens = lines_[i].tokens;
    for (size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      // Reached when the line of the last pin holds further words. The outer loop stops by itself
      // once the count is full, so later lines are left for the equations.
      if (static_cast<int>(pins_.size()) == count) {
        error(t, "more than " + std::to_string(count) + " pin names for the " + chip_->name + ": " + describe(t));
        return false;
      }
      Pin pin;
      pin.number = static_cast<int>(pins_.size()) + 1;
      const Token* name = &t;
      if (t.kind == Kind::Not) {
        // The columns must be adjacent: "/A" names an active-low pin, "/ A" is an error.
        const bool joined = k + 1 < tokens.size() && tokens[k + 1].kind == Kind::Name &&
                            tokens[k + 1].column == t.column + 1;
        if (!joined) {
          error(t, "a '/' in the pin lines must stand right before a pin name");
          return false;
        }
        pin.activeLow = true;
        name = &tokens[++k];
      }
      if (name->kind != Kind::Name) {
        error(*name, "expected the name of pin " + std::to_string(pin.number) + ", found " + describe(*name));
        return false;
      }
      if (name->hasSuffix) {
        error(*name, "a pin name has no suffix: " + describe(*name));
        return false;
      }
      pin.name = name->name;
      pin.token = t;
      // Stretches the first token over the whole word: a "/" in column 5 and a two-letter name in
      // column 6 give 6 + 2 - 5 = 3. Without a "/" it is the name's own length.
      pin.token.length = name->column + name->length - t.column;
      pins_.push_back(pin);
    }
  }
  if (static_cast<int>(pins_.size()) < count) {
    // Just after the last word of the pin lines, where the next pin name was due; with
    // none, at the end of the last line.
    int line = lines_.empty() ? 1 : lines_.back().number;
    int column = lines_.empty() ? 1 : static_cast<int>(lines_.back().text.size()) + 1;
    for (size_t k = next; k < lines_.size(); ++k) {
      if (lines_[k].tokens.empty()) continue;
      const Token& last = lines_[k].tokens.back();
      line = last.line;
      column = last.column + last.length;
    }
    error(line, column,
          "the source ends after " + std::to_string(pins_.size()) + " of the " + std::to_string(count) +
              " pin names of the " + chip_->name);
    return false;
  }
  next = i;

  // From here on pins_ is complete, which is what allows byName_ to keep the addresses of its
  // elements.
  bool ok = true;
  // Ground is the last pin of the first half and VCC the highest: 10 and 20 on a 20-pin chip, 12
  // and 24 on a 24-pin one.
  const int ground = count / 2;
  for (const Pin& pin : pins_) {
    const std::string name = upper(pin.name);
    const std::string where = "pin " + std::to_string(pin.number) + " ";
    if (name == "GND" || name == "VCC") {
      const int at = name == "GND" ? ground : count;
      if (pin.number != at) {
        error(pin.token, name + " is pin " + std::to_string(at) + " of the " + chip_->name + ", not " + where +
                             "(name the pin NC or give it a name)");
        ok = false;
      } else if (pin.activeLow) {
        error(pin.token, "/" + name + ": GND and VCC cannot be active low");
        ok = false;
      }
      // The supply names stay out of byName_; checkTarget and checkOperand deal with them before
      // they look a name up.
      continue;
    }
    // The reverse of the check above: these two positions accept no other name, NC included.
    if (pin.number == ground || pin.number == count) {
      error(pin.token, where + "of the " + chip_->name + " is " + (pin.number == ground ? "GND" : "VCC") +
                           ": name it so, not '" + pin.name + "'");
      ok = false;
      continue;
    }
    // Several pins may be NC, so it has to be passed over before the test for duplicates.
    if (name == "NC") {
      if (pin.activeLow) {
        error(pin.token, "/NC: a pin not used cannot be active low");
        ok = false;
      }
      continue;
    }
    // An equation for AR on the GAL22V10 and the DESCRIPTION line are both recognised by name, so
    // a pin of that name could not be told from them.
    const bool reserved = name == "DESCRIPTION" ||
                          std::any_of(chip_->chipEquations.begin(), chip_->chipEquations.end(),
                                      [&](const ChipEquation& e) { return name == e.name; });
    if (reserved) {
      error(pin.token, "'" + pin.name + "' is a reserved name on the " + chip_->name + " and cannot name a pin");
      ok = false;
      continue;
    }
    if (isNativeKeyword(name)) {
      error(pin.token, "'" + pin.name + "' is a keyword of ardgal's language and cannot name a pin here; rename it");
      ok = false;
      continue;
    }
    if (pin.name.size() > kLongestName) {
      error(pin.token, "pin name '" + pin.name + "' is longer than " + std::to_string(kLongestName) + " characters");
      ok = false;
      continue;
    }
    // The key is in upper case, so "clk" and "CLK" count as the same name.
    if (byName_.count(name) != 0) {
      error(pin.token, "pin name '" + pin.name + "' is used for pin " + std::to_string(byName_[name]->number) +
                           " and pin " + std::to_string(pin.number));
      ok = false;
      continue;
    }
    byName_[name] = &pin;
  }
  return ok;
}

// Settles what the left side means and fills in chipEquation, or rule and pin. It runs before the
// right side is parsed, so a bad target is reported ahead of faults to its right.
bool Reader::checkTarget(Equation& eq) {
  const Token& t = eq.target;
  const std::string name = upper(t.name);
  // The chip-wide equations are looked up first: they belong to no pin, and so pass by the checks
  // of suffix and output cell below.
  for (const ChipEquation& ce : chip_->chipEquations) {
    if (name != ce.name) continue;
    if (t.hasSuffix) {
      error(t, std::string(ce.name) + " takes no suffix: " + describe(t));
      return false;
    }
    if (eq.notToken) {
      error(*eq.notToken, std::string("/") + ce.name + ": " + ce.name + " cannot be inverted");
      return false;
    }
    eq.chipEquation = &ce;
    return true;
  }
  if (name == "NC" || name == "GND" || name == "VCC") {
    error(t, "'" + t.name + "' is no output and cannot stand on the left of '='");
    return false;
  }
  const auto found = byName_.find(name);
  if (found == byName_.end()) {
    error(t, "'" + t.name + "' is not a pin of the pin lines");
    return false;
  }
  eq.pin = found->second;
  const std::string suffix = upper(t.suffix);
  // Without this test the empty suffix would match the rule for no suffix at all, and "Q." would
  // pass as "Q".
  if (t.hasSuffix && suffix.empty()) {
    error(t, "a suffix is missing after the '.' of " + describe(t));
    return false;
  }
  for (const SuffixRule& rule : chip_->suffixes) {
    if (suffix == rule.suffix) eq.rule = &rule;
  }
  if (eq.rule == nullptr) {
    error(t, "the suffix ." + t.suffix + " is not known on the " + chip_->name);
    return false;
  }
  // The output cells form one unbroken range, 12 to 19 on the GAL16V8, so pin 5 there can be read
  // but not assigned.
  if (eq.pin->number < chip_->firstOutput || eq.pin->number > chip_->lastOutput) {
    error(t, "pin " + std::to_string(eq.pin->number) + " ('" + eq.pin->name + "') has no output cell on the " +
                 chip_->name);
    return false;
  }
  if (eq.notToken && !eq.rule->negatable) {
    error(*eq.notToken, "/" + t.name + "." + t.suffix + ": the ." + t.suffix + " equation cannot be inverted");
    return false;
  }
  return true;
}

// Needs the whole right side parsed first, because whether GND or VCC stands alone is read from
// eq.products.
bool Reader::checkOperand(const Operand& op, const Equation& eq) {
  const Token& t = op.token;
  const std::string name = upper(t.name);
  if (t.hasSuffix) {
    error(t, "a suffix cannot stand on the right of '=': " + describe(t));
    return false;
  }
  for (const ChipEquation& ce : chip_->chipEquations) {
    if (name == ce.name) {
      error(t, std::string(ce.name) + " cannot be read on the right of '='");
      return false;
    }
  }
  if (name == "NC") {
    error(t, "NC is no signal and cannot be read");
    return false;
  }
  if (name == "GND" || name == "VCC") {
    // One product of one operand: "A * VCC" and "GND + A" are both refused.
    const bool alone = eq.products.size() == 1 && eq.products[0].size() == 1;
    if (!alone) {
      error(t, name + " can only stand alone on the right of '='");
      return false;
    }
    if (op.negated) {
      error(op.notToken ? *op.notToken : t, "/" + name + " is not allowed: write " + (name == "GND" ? "VCC" : "GND"));
      return false;
    }
    return true;
  }
  const auto found = byName_.find(name);
  if (found == byName_.end()) {
    error(t, "'" + t.name + "' is not a pin of the pin lines");
    return false;
  }
  // Such a pin may be named in the pin lines, but its fixed role keeps it out of the equations, as
  // with pins 1 and 13 of the GAL20RA10.
  for (const FixedPin& fixed : chip_->fixedPins) {
    if (found->second->number != fixed.pin) continue;
    error(t, "'" + t.name + "' is pin " + std::to_string(fixed.pin) + " of the " + chip_->name + ", " + fixed.role +
                 ", and no equation can read it");
    return false;
  }
  return true;
}

// Reads one equation: [/]NAME[.SUFFIX] = product { + product }, product = operand { * operand }.
bool Reader::readEquation(const std::vector<Token>& tokens, Equation& eq) {
  // tokens is not empty here: readEquations passes over lines without tokens before it calls.
  size_t i = 0;
  if (tokens[i].kind == Kind::Not) eq.notToken = tokens[i++];
  if (i >= tokens.size() || tokens[i].kind != Kind::Name) {
    const Token& at = i < tokens.size() ? tokens[i] : tokens.back();
    error(at, "expected the name of an output, found " + (i < tokens.size() ? describe(at) : "the end of the line"));
    return false;
  }
  eq.target = tokens[i++];
  if (i >= tokens.size() || tokens[i].kind != Kind::Assign) {
    if (i >= tokens.size()) error(eq.target, "'=' is missing after " + describe(eq.target));
    else error(tokens[i], "expected '=' after " + describe(eq.target) + ", found " + describe(tokens[i]));
    return false;
  }
  eq.assign = tokens[i++];
  if (!checkTarget(eq)) return false;
  if (i >= tokens.size()) {
    error(eq.assign, "the right side of '=' is missing");
    return false;
  }
  // The first product is opened ahead of the loop and each Or opens another, so products.back() is
  // where the current operand belongs. "A * B + C" ends as {A, B} and {C}, with the operators "*"
  // and "+".
  eq.products.emplace_back();
  for (;;) {
    Operand op;
    // Takes one inversion per operand; a second "/" falls through to the test for a name and is
    // reported there.
    if (i < tokens.size() && tokens[i].kind == Kind::Not) {
      op.notToken = tokens[i++];
      op.negated = true;
    }
    if (i >= tokens.size()) {
      error(tokens.back(), "the equation ends after an operator");
      return false;
    }
    if (tokens[i].kind != Kind::Name) {
      error(tokens[i], "expected a pin name, found " + describe(tokens[i]));
      return false;
    }
    op.token = tokens[i++];
    eq.products.back().push_back(op);
    // An equation can end properly at this point alone, right after an operand; ending behind an
    // operator or a "/" is the error above.
    if (i >= tokens.size()) break;
    const Token& t = tokens[i];
    if (t.kind == Kind::And) {
      eq.operators.push_back(t);
      ++i;
    } else if (t.kind == Kind::Or) {
      eq.operators.push_back(t);
      eq.products.emplace_back();
      ++i;
    } else if (t.kind == Kind::Name || t.kind == Kind::Not) {
      error(t, "an operator is missing before " + describe(t) + " (an equation ends with its line)");
      return false;
    } else {
      error(t, "expected '*' or '+', found " + describe(t));
      return false;
    }
  }
  for (const std::vector<Operand>& product : eq.products)
    for (const Operand& op : product)
      if (!checkOperand(op, eq)) return false;
  const int terms = static_cast<int>(eq.products.size());
  // A limit of 0 switches the check off, as for plain and registered outputs; enable, clock, reset
  // and preset equations have a limit of 1.
  const int maxTerms = eq.chipEquation != nullptr ? eq.chipEquation->maxTerms : eq.rule->maxTerms;
  if (maxTerms > 0 && terms > maxTerms) {
    error(eq.operators.empty() ? eq.assign : eq.operators.front(),
          describe(eq.target) + " takes " + (maxTerms == 1 ? std::string("one product") : std::to_string(maxTerms) +
                                                                                           " products") +
              ", not " + std::to_string(terms));
    return false;
  }
  return true;
}

// An operator that ends a line, or one of "*" and "+" that begins the next, joins the two.
bool continues(const Line& previous, const Line& next) {
  if (previous.tokens.empty() || next.tokens.empty()) return false;
  const Kind last = previous.tokens.back().kind;
  if (last == Kind::And || last == Kind::Or || last == Kind::Not || last == Kind::Assign) return true;
  // Kind::Not is left out here because a "/" may just as well begin the next equation. At the end
  // of a line, above, it does join, since nothing is complete without the name it inverts.
  const Kind first = next.tokens.front().kind;
  return first == Kind::And || first == Kind::Or;
}

// Gathers the tokens of one equation over its lines, parses it and keeps it if it is the first of
// its sort. A faulty equation is dropped after its error and reading goes on with the next, so one
// run can report several.
void Reader::readEquations(size_t from, size_t to) {
  std::map<std::pair<int, const SuffixRule*>, bool> seen;  // value equations share one key
  std::set<const ChipEquation*> seenChip;
  size_t i = from;
  while (i < to) {
    if (lines_[i].tokens.empty()) {
      ++i;
      continue;
    }
    std::vector<Token> tokens = lines_[i].tokens;
    size_t j = i + 1;
    // Blank and comment lines inside a continued equation are passed over.
    for (;;) {
      size_t k = j;
      while (k < to && lines_[k].tokens.empty()) ++k;
      if (k >= to) break;
      // Carries the tokens gathered so far, so that continues sees the last word of the equation
      // even across blank or comment lines.
      Line joined;
      joined.tokens = tokens;
      if (!continues(joined, lines_[k])) break;
      tokens.insert(tokens.end(), lines_[k].tokens.begin(), lines_[k].tokens.end());
      // Moves past the joined line alone; blank lines after the end of the equation are left to
      // the outer loop.
      j = k + 1;
    }
    // Advances before the parse, because the continue statements below would otherwise read the
    // same lines again without end.
    i = j;
    Equation eq;
    if (!readEquation(tokens, eq)) continue;
    if (eq.chipEquation != nullptr) {
      if (!seenChip.insert(eq.chipEquation).second) {
        error(eq.target, std::string(eq.chipEquation->name) + " has more than one equation");
        continue;
      }
    } else {
      // A null key stands for the value of a pin, so Q, Q.T and Q.R exclude one another, while Q.E
      // has its own rule as key and may stand beside one of them.
      const SuffixRule* key = eq.rule->value ? nullptr : eq.rule;
      if (seen.count({eq.pin->number, key}) != 0) {
        error(eq.target, eq.rule->value ? "pin '" + eq.pin->name + "' has more than one output equation"
                                        : describe(eq.target) + " has more than one equation");
        continue;
      }
      seen[{eq.pin->number, key}] = true;
    }
    equations_.push_back(std::move(eq));
  }
}

// Runs after the equations have been read, because a clock or enable may stand before or after the
// output it belongs to.
void Reader::checkControls() {
  // A registered output without a control it cannot work without (the 20RA10's clock).
  for (const Equation& eq : equations_) {
    // The rule is null for chip-wide equations such as AR, which belong to no output.
    if (eq.rule == nullptr || !eq.rule->registered) continue;
    for (const SuffixRule& needed : chip_->suffixes) {
      if (!needed.neededByRegistered) continue;
      // Pins and rules can be compared by address, as the equations all point into the same pins_
      // and the same chip table.
      const bool given = std::any_of(equations_.begin(), equations_.end(), [&](const Equation& other) {
        return other.pin == eq.pin && other.rule == &needed;
      });
      if (!given)
        error(eq.target, describe(eq.target) + " needs its clock equation " + eq.pin->name + "." + needed.suffix +
                             " on the " + chip_->name);
    }
  }
  // The opposite direction: a control equation needs an output equation of a fitting sort for its
  // own pin.
  for (const Equation& eq : equations_) {
    if (eq.rule == nullptr || eq.rule->value) continue;
    // readEquations admits one value equation per pin, so at most one of the others matches.
    const Equation* value = nullptr;
    for (const Equation& other : equations_)
      if (other.rule != nullptr && other.rule->value && other.pin == eq.pin) value = &other;
    // When a rule names both needs, either sort of output will do: Q.E goes with Q.R or Q.T on the
    // GAL22V10, but with Q.T alone on the GAL16V8.
    const bool fits = value != nullptr && ((!eq.rule->needsRegistered && !eq.rule->needsTristate) ||
                                           (eq.rule->needsRegistered && value->rule->registered) ||
                                           (eq.rule->needsTristate && value->rule->tristate));
    if (fits) continue;
    std::string needs;
    // Collects the output equations that would have satisfied the rule, in the order of the table:
    // "Q.T or Q.R".
    for (const SuffixRule& r : chip_->suffixes) {
      if (!r.value || !((eq.rule->needsRegistered && r.registered) || (eq.rule->needsTristate && r.tristate))) continue;
      needs += std::string(needs.empty() ? "" : " or ") + eq.pin->name + "." + r.suffix;
    }
    if (needs.empty()) needs = "an equation for " + eq.pin->name;
    error(eq.target, describe(eq.target) + " needs " + needs + " on the " + chip_->name);
  }
}

// Writes each word on the line it came from and as near to its column as put allows, so the line
// numbers agree and the spans supply the columns. It expects a source without errors: once
// chipEquation is null, rule and pin are used without a test.
void Reader::write(Translation& out) {
  out_.assign(lines_.size(), std::string());
  // Line 1: the chip; what else the line holds becomes a comment.
  put(1, 1, std::string("DEVICE ") + chip_->name + ";", nullptr);
  // The whole statement maps to the chip name: the 15 characters of "DEVICE GAL16V8;" to the 7 of
  // "GAL16V8".
  spans_.push_back({{1, 1}, static_cast<int>(out_[0].size()), {1, 1}, static_cast<int>(std::string_view(chip_->name).size())});
  std::string_view rest = lines_[0].text.substr(std::string_view(chip_->name).size());
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  // Drops the ';' that opened the comment in the dialect, as commentOf supplies new marks.
  if (!rest.empty() && rest.front() == ';') rest.remove_prefix(1);
  if (rest.find_first_not_of(" \t\r") != std::string_view::npos) out_[0] += " " + commentOf(rest);
  // Line 2: the signature. ardgal's language upper-cases it; the compile takes the bytes
  // as written from Translation::signature.
  if (lines_.size() > 1) {
    if (!signature_.empty() && signature_.find("/*") == std::string::npos) {
      put(2, 1, "SIGNATURE " + signature_ + ";", nullptr);
      if (upper(signature_) != signature_)
        out_[1] += " " + commentOf(" ardgal's language reads it back upper-cased: " + upper(signature_) + " ");
    }
    const std::string_view line2 = lines_[1].text;
    const size_t semicolon = line2.find(';');
    if (semicolon != std::string_view::npos) out_[1] += (out_[1].empty() ? "" : " ") + commentOf(line2.substr(semicolon + 1));
  }
  // The pins: one declaration each, GND, VCC and NC left to the compiler.
  std::string activeLow;
  int lastPinLine = 0;
  for (const Pin& pin : pins_) {
    const std::string name = upper(pin.name);
    // Taken before NC, GND and VCC are skipped, so the list of active-low pins lands on the line
    // of the very last pin, VCC.
    lastPinLine = pin.token.line;
    if (name == "NC" || name == "GND" || name == "VCC") continue;
    const Token* from = &pin.token;
    // Column 0, because a declaration is longer than the name it replaces: they are strung one
    // after another on the line instead of keeping their columns.
    put(pin.token.line, 0, "PIN " + std::to_string(pin.number) + " =", nullptr);
    put(pin.token.line, 0, pin.name + ";", from, pin.token.column, pin.token.length);
    if (pin.activeLow) activeLow += (activeLow.empty() ? "" : ", ") + pin.name;
  }
  if (!activeLow.empty() && lastPinLine > 0)
    put(lastPinLine, 0, commentOf(" active low, every use inverted: " + activeLow + " "), nullptr);

  std::set<const ChipEquation*> declared;
  for (const Equation& eq : equations_) {
    const Token& t = eq.target;
    // The node is declared just ahead of the equation that uses its name. It takes the target's
    // column, so the left side moves to the right and its span records where it went.
    if (eq.chipEquation != nullptr && declared.insert(eq.chipEquation).second)
      put(t.line, t.column, "NODE " + std::to_string(eq.chipEquation->node) + " = " + eq.chipEquation->name + ";",
          nullptr);
    std::string left;
    if (eq.chipEquation != nullptr) {
      left = eq.chipEquation->name;
    } else {
      // Two inversions cancel: "/Q" on the left for a pin declared "/Q" gives plain Q. The pin's
      // polarity counts for value equations alone; a control equation such as Q.E gets no "!",
      // since checkTarget has refused a "/" before it.
      const bool invert = (eq.notToken.has_value() != (eq.rule->value && eq.pin->activeLow));
      left = (invert ? "!" : "") + eq.pin->name + eq.rule->target;
    }
    // The span begins at the "/" when there is one and covers the name too if both share a line. A
    // "/" left at the end of the line above gets a span of its own length.
    const Token& start = eq.notToken ? *eq.notToken : t;
    put(start.line, start.column, left, &start, start.column,
        eq.notToken && eq.notToken->line == t.line ? t.column + t.length - start.column : start.length);
    put(eq.assign.line, eq.assign.column, "=", &eq.assign);
    // Runs through operators in step with the operands: one operator precedes every operand but
    // the first of the equation.
    size_t op = 0;
    // Remembers the last operand written, because the ";" belongs on its line, which may lie
    // several lines below the target.
    const Token* last = &eq.assign;
    for (size_t p = 0; p < eq.products.size(); ++p) {
      for (size_t f = 0; f < eq.products[p].size(); ++f) {
        if (p > 0 || f > 0) {
          const Token& o = eq.operators[op++];
          put(o.line, o.column, o.kind == Kind::And ? "&" : "|", &o);
        }
        const Operand& operand = eq.products[p][f];
        const std::string name = upper(operand.token.name);
        bool invert = operand.negated;
        std::string text = operand.token.name;
        const auto pin = byName_.find(name);
        // On a pin declared "/A", a written "/A" comes out as plain A and a written "A" as "!A".
        // GND and VCC are not in byName_, so no polarity touches them.
        if (pin != byName_.end() && pin->second->activeLow) invert = !invert;
        if (name == "GND" || name == "VCC") text = name;
        const bool joined = operand.notToken && operand.notToken->line == operand.token.line;
        const Token& at = joined ? *operand.notToken : operand.token;
        put(at.line, at.column, (invert ? "!" : "") + text, &at, at.column,
            joined ? operand.token.column + operand.token.length - at.column : at.length);
        last = &operand.token;
      }
    }
    // Appended directly and not through put, which would set a blank before it.
    out_[static_cast<size_t>(last->line - 1)] += ";";
  }
  // Comments stay where they were; the description becomes one comment.
  for (size_t i = 1; i < descriptionLine_ && i < lines_.size(); ++i) {
    if (i == 1 || !lines_[i].comment) continue;
    std::string& l = out_[i];
    l += (l.empty() ? "" : " ") + commentOf(*lines_[i].comment);
  }
  if (descriptionLine_ < lines_.size()) {
    std::string body;
    for (size_t i = descriptionLine_; i < lines_.size(); ++i) body += std::string(lines_[i].text) + (i + 1 < lines_.size() ? "\n" : "");
    const std::string comment = commentOf(body);
    // commentOf keeps the number of line feeds, so each piece of the comment has a line of out_ to
    // go to. The round with p equal to the size writes the last piece, which no line feed ends.
    size_t line = descriptionLine_;
    size_t start = 0;
    for (size_t p = 0; p <= comment.size(); ++p) {
      if (p == comment.size() || comment[p] == '\n') {
        out_[line] += comment.substr(start, p - start);
        start = p + 1;
        ++line;
      }
    }
  }
  for (std::string& l : out_) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out.text += l + "\n";
  }
  // Translation::original stops at the first span that starts behind the column asked for, so the
  // spans have to be in order of place.
  std::sort(spans_.begin(), spans_.end(), [](const Translation::Span& a, const Translation::Span& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  out.spans = spans_;
}

// Gives up early when the chip, the second line or the pins fail, since the later steps build on
// them; errors in equations are gathered to the end. The text and spans are filled in only for a
// source without errors, while chip, suffixes, signature and pin names are set as soon as they are
// known.
Translation Reader::run() {
  Translation out;
  const std::vector<std::string_view> raw = splitLines(source_);
  for (size_t i = 0; i < raw.size(); ++i) lines_.push_back(lexLine(raw[i], static_cast<int>(i) + 1));

  // Line 1: the chip.
  const std::string_view first = raw[0];
  size_t nameEnd = 0;
  while (nameEnd < first.size() && !isBlank(first[nameEnd]) && first[nameEnd] != ';') ++nameEnd;
  // findChip compares exactly and the table holds upper-case names, so "gal16v8" has to be raised
  // first.
  const std::string chipName = upper(first.substr(0, nameEnd));
  chip_ = findChip(chipName);
  if (chip_ == nullptr) {
    std::string known;
    for (const ChipRule& c : chipRules()) known += std::string(known.empty() ? "" : ", ") + c.name;
    errors_.push_back({{1, 1},
                       chipName.empty() ? "the first line does not name the chip (" + known + ")"
                                        : "unknown chip '" + std::string(first.substr(0, nameEnd)) + "' (" + known + ")"});
    out.errors = errors_;
    return out;
  }
  out.chip = chip_->name;
  // Pairs a target suffix with the dialect's own, such as ".D" with ".R"; rules without a target
  // have nothing to pair.
  for (const SuffixRule& rule : chip_->suffixes)
    if (*rule.target != '\0') out.suffixes.emplace_back(rule.target, std::string(".") + rule.suffix);
  if (raw.size() < 2) {
    errors_.push_back({{1, static_cast<int>(nameEnd) + 1}, "the signature line and the pin lines are missing after the chip"});
    out.errors = errors_;
    return out;
  }
  // Line 2: the signature, up to a comment, without the blanks around it.
  std::string_view sig = raw[1].substr(0, std::min(raw[1].size(), raw[1].find(';')));
  while (!sig.empty() && isBlank(sig.front())) sig.remove_prefix(1);
  while (!sig.empty() && isBlank(sig.back())) sig.remove_suffix(1);
  // The first 8 characters count; the rest is dropped without an error.
  signature_ = std::string(sig.substr(0, std::min<size_t>(8, sig.size())));
  out.signature = signature_;

  // Index of the third line, where the pin names begin.
  size_t next = 2;
  if (!readPins(next)) {
    out.errors = errors_;
    return out;
  }
  // Indexed by pin number, so slot 0 stays empty, as do those of NC, GND and VCC.
  out.pinNames.assign(pins_.size() + 1, std::string());
  for (const Pin& pin : pins_) {
    const std::string name = upper(pin.name);
    if (name != "NC" && name != "GND" && name != "VCC")
      out.pinNames[static_cast<size_t>(pin.number)] = (pin.activeLow ? "/" : "") + pin.name;
  }
  descriptionLine_ = lines_.size();
  // Searched from the line behind the pins on. The first line whose first word is DESCRIPTION, in
  // upper or lower case, ends the equations, so nothing in the prose after it is parsed.
  for (size_t i = next; i < lines_.size(); ++i) {
    const std::vector<Token>& t = lines_[i].tokens;
    if (!t.empty() && t[0].kind == Kind::Name && !t[0].hasSuffix && upper(t[0].name) == "DESCRIPTION") {
      descriptionLine_ = i;
      break;
    }
  }
  readEquations(next, descriptionLine_);
  checkControls();
  // checkControls reports after readEquations, so the errors are not yet in order of place. The
  // sort is stable, which keeps errors at the same place in the order they were found.
  std::stable_sort(errors_.begin(), errors_.end(), [](const Error& a, const Error& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  out.errors = errors_;
  if (!errors_.empty()) return out;
  write(out);
  return out;
}

bool isSpecial(char c) { return std::string_view("!&();=^|").find(c) != std::string_view::npos; }

// True when the text holds "DEVICE word ;" read as ardgal's language reads it (comments
// "/* */" skipped, words split at blanks and the special characters).
bool hasDeviceStatement(std::string_view text) {
  std::vector<std::string> words;  // the special ";" kept as a word of its own
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // An unclosed comment takes the rest of the text with it, so no statement can follow.
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (isSpecial(c)) {
      words.emplace_back(1, c);
      ++i;
    } else {
      size_t j = i;
      while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])) == 0 && !isSpecial(text[j]) &&
             text.compare(j, 2, "/*") != 0)
        ++j;
      words.push_back(upper(text.substr(i, j - i)));
      i = j;
    }
  }
  // A size above 1 keeps a special character from passing as the device word, as in "DEVICE ; ;".
  // Testing k + 2 against the size avoids subtracting from an unsigned size that may be 0.
  for (size_t k = 0; k + 2 < words.size(); ++k)
    if (words[k] == "DEVICE" && words[k + 1].size() > 1 && words[k + 2] == ";") return true;
  return false;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the rule pointers held by
// Reader and Equation stay valid. A row gives the name, the number of pins, the first and last
// output pin, the suffix rules, the chip-wide equations with node and product limit, and the pins
// that no equation may read.
const std::vector<ChipRule>& chipRules() {
  static const std::vector<ChipRule> rules = {
      {"GAL16V8", 20, 12, 19, outputSuffixes(false), {}},
      {"GAL20V8", 24, 15, 22, outputSuffixes(false), {}},
      {"GAL22V10", 24, 14, 23, outputSuffixes(true), {{"AR", 25, 1}, {"SP", 26, 1}}},
      {"GAL20RA10", 24, 14, 23, asyncCellSuffixes(), {}, {{1, "its preload input /PL"}, {13, "its output enable /OE"}}},
  };
  return rules;
}

// Compares case by case, so the caller has to pass the name in upper case; an unknown name gives a
// null pointer.
const ChipRule* findChip(std::string_view name) {
  for (const ChipRule& rule : chipRules())
    if (name == rule.name) return &rule;
  return nullptr;
}

// A chip name at the very start of the text is not enough: if a statement of the form "DEVICE word
// ;" follows anywhere outside comments, the text counts as ardgal's own language.
bool isDialectSource(std::string_view text) {
  const std::string_view first = text.substr(0, text.find('\n'));
  for (const ChipRule& rule : chipRules()) {
    const std::string_view name = rule.name;
    if (first.size() < name.size() || upper(first.substr(0, name.size())) != name) continue;
    // The name must end here, so that "GAL16V8A" is not taken for a GAL16V8.
    const bool ends = first.size() == name.size() || isBlank(first[name.size()]) || first[name.size()] == ';';
    if (ends) return !hasDeviceStatement(text);
  }
  return false;
}

// Answers with the first word, as written, when it begins like a chip name but the text is neither
// dialect nor holds a device statement. "GAL18V10" comes back whole; an empty result means there
// is nothing to complain of.
std::string misnamedChip(std::string_view text) {
  const std::string_view first = text.substr(0, text.find('\n'));
  size_t end = 0;
  while (end < first.size() && !isBlank(first[end]) && first[end] != ';') ++end;
  const std::string word(first.substr(0, end));
  // "GAL" by itself is too short to count as a chip name.
  if (word.size() <= 3 || upper(word).compare(0, 3, "GAL") != 0) return {};
  if (isDialectSource(text) || hasDeviceStatement(text)) return {};
  return word;
}

// Picks the last span that starts at or before the column. For a span at column 9, 3 long and
// taken from column 3 with the same length, column 10 maps to 4; column 12, just behind the word,
// still belongs to it and maps to 6; column 13 gives 0, meaning that the line alone is known.
Place Translation::original(Place translated) const {
  const Span* best = nullptr;
  for (const Span& s : spans) {
    if (s.at.line != translated.line) continue;
    if (s.at.column > translated.column) break;
    best = &s;
  }
  if (best == nullptr || translated.column > best->at.column + best->length) return {translated.line, 0};
  // A written word can be longer than its source, as "!A" is for "A", so the offset is held to the
  // source length.
  const int offset = std::min(translated.column - best->at.column, best->fromLength);
  return {best->from.line, best->from.column + offset};
}

// Takes a new Reader for each call, because run adds to its members and does not clear them.
Translation translate(std::string_view source) { return Reader(source).run(); }

}  // namespace dialect
