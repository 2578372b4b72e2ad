// The design reader: statements found in the source text, FIELD groups, TABLE rows,
// active-low declarations, intermediate names and right-hand sides with XOR,
// constants and group tests, read into one model (see design_reader.h).

#include "frontend/design_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "core/signal_codes.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"
#include "platform/files/file.h"

namespace frontend {

using core::CompileState;
using core::kNameLength;
using core::kPinTableSize;
using core::kTokenCells;
using core::kWordLength;
using core::PinEntry;

namespace {

// ---- characters ---------------------------------------------------------------------

/// The source as the tokenizer reads it: upper case, comments removed. A source without
/// comments is read in place; one with comments is copied without them. A character's
/// byte in the text-mode source and its line and column are worked out when asked, so
/// that a large source costs at most about its own size again.
class CleanText {
 public:
  /// text must outlive the object.
  explicit CleanText(std::string_view text);
  CleanText(const CleanText&) = delete;
  CleanText& operator=(const CleanText&) = delete;

  size_t size() const { return c_.size(); }
  bool empty() const { return c_.empty(); }
  char operator[](size_t i) const {
    const char c = c_[i];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  /// The byte of character i in the text-mode source.
  size_t offset(size_t i) const {
    const auto after = std::upper_bound(shifts_.begin(), shifts_.end(), i,
                                        [](size_t clean, const Shift& s) { return clean < s.clean; });
    return i + (after == shifts_.begin() ? 0 : std::prev(after)->skipped);
  }
  /// The line and column of character i.
  SourcePosition at(size_t i) const;
  /// The first character at or after a place (size() when there is none).
  size_t at(SourcePosition place) const;

 private:
  /// From character clean on, the bytes of comments before it.
  struct Shift {
    size_t clean;
    size_t skipped;
  };
  /// Where a line count is known: the line of byte offset and the first byte of that line.
  struct Mark {
    size_t offset = 0;
    int line = 1;
    size_t lineStart = 0;
  };
  static constexpr size_t kMarkBytes = 4096;

  std::string_view text_;
  std::string withoutComments_;  ///< the characters, when the text has comments
  std::string_view c_;           ///< the characters as written (case kept)
  std::vector<Shift> shifts_;
  std::vector<Mark> marks_;  ///< one per kMarkBytes bytes of the text
  mutable Mark last_;        ///< the place asked last: positions are mostly asked in order
};

CleanText::CleanText(std::string_view text) : text_(text), c_(text) {
  if (text.find("/*") != std::string_view::npos) {
    // Twice over the comments: first to count what is kept, then to copy it into room
    // of that size.
    size_t kept = 0;
    size_t comments = 0;
    for (const bool copy : {false, true}) {
      if (copy) {
        withoutComments_.reserve(kept);
        shifts_.reserve(comments);
      }
      kept = comments = 0;
      size_t i = 0;
      for (;;) {
        const size_t open = text.find("/*", i);
        const size_t run = (open == std::string_view::npos ? text.size() : open) - i;
        if (copy) withoutComments_.append(text.substr(i, run));
        kept += run;
        if (open == std::string_view::npos) break;
        // A comment up to the first "*/" after its opening; unclosed, it takes the rest.
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) break;
        i = close + 2;
        if (copy) shifts_.push_back({kept, i - kept});
        ++comments;
      }
    }
    c_ = withoutComments_;
  }
  Mark mark;
  for (size_t at = 0; at < text.size(); at += kMarkBytes) {
    for (size_t p = mark.offset; p < at; ++p) {
      if (text[p] == '\n') {
        ++mark.line;
        mark.lineStart = p + 1;
      }
    }
    mark.offset = at;
    marks_.push_back(mark);
  }
}

size_t CleanText::at(SourcePosition place) const {
  // The byte of the place: its line found from the last mark before it, the column
  // taken no further than the line's end.
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), place.line,
                                      [](int line, const Mark& m) { return line < m.line; });
  if (after == marks_.begin()) return 0;
  Mark m = *std::prev(after);
  size_t o = m.offset;
  for (; m.line < place.line && o < text_.size(); ++o) {
    if (text_[o] == '\n') {
      ++m.line;
      m.lineStart = o + 1;
    }
  }
  if (m.line < place.line) return size();
  const size_t lineEnd = std::min(text_.find('\n', m.lineStart), text_.size());
  const size_t byte = std::min(m.lineStart + static_cast<size_t>(std::max(place.column, 1) - 1), lineEnd + 1);
  // The characters' bytes rise with their index.
  size_t low = 0;
  size_t high = size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (offset(mid) < byte) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

SourcePosition CleanText::at(size_t i) const {
  const size_t o = offset(i);
  if (o < last_.offset || o - last_.offset > kMarkBytes) last_ = marks_[o / kMarkBytes];
  for (size_t p = last_.offset; p < o; ++p) {
    if (text_[p] == '\n') {
      ++last_.line;
      last_.lineStart = p + 1;
    }
  }
  last_.offset = o;
  return {last_.line, static_cast<int>(o - last_.lineStart + 1)};
}

bool isPunctuation(char c) {
  return c == '[' || c == ']' || c == ',' || c == ':' || c == '{' || c == '}';
}

bool isKeywordWord(std::string_view w) {
  return w == "PIN" || w == "NODE" || w == "BURIED" || w == "NAME" || w == "TITLE" || w == "DEVICE" ||
         w == "SIGNATURE" || w == "REDUCE";
}

// ---- statements ---------------------------------------------------------------------

struct Statement {
  enum class Kind { Other, Pin, Field, Table, Equation };
  Kind kind = Kind::Other;
  size_t begin = 0;  // clean index of its first character
  size_t end = 0;    // clean index after its ";" or "}"
  bool terminated = true;
  size_t bang = 0;   // Pin: clean index of the "!" of an active-low declaration (0: none)
  std::string pinName;  // Pin with "!": the name
};

/// A coarse token: a special character or a run of word characters.
struct Coarse {
  size_t begin = 0;
  size_t end = 0;
  char special = 0;  // the character, for a special one
};

class StatementScanner {
 public:
  explicit StatementScanner(const CleanText& chars) : c_(chars) {}

  /// The next statement, from the start of the source on; false after the last one. The
  /// statements are found one at a time, so that a large source is never held as a list.
  bool next(Statement& s) {
    size_t& i = at_;
    while (i < c_.size() && isWhiteSpace(static_cast<unsigned char>(c_[i]))) ++i;
    if (i >= c_.size()) return false;
    s = Statement{};
    s.begin = i;
    std::vector<Coarse> head = tokens(i, 5);
    const std::string first = word(head, 0);
    if (first == "TABLE" && !isSpecialAt(head, 1, '=') && !isSpecialAt(head, 1, ';') && head.size() > 1 &&
        hasArrowBeforeSemicolon(i)) {
      s.kind = Statement::Kind::Table;
      s.end = find(i, '}');
    } else {
      s.end = find(i, ';');
      if (first == "PIN" || first == "NODE" || first == "BURIED") {
        s.kind = Statement::Kind::Pin;
        if (head.size() == 5 && head[0].special == 0 && head[1].special == 0 && isSpecialAt(head, 2, '=') &&
            isSpecialAt(head, 3, '!')) {
          // PIN n = !NAME; : the name alone before the ";".
          std::vector<Coarse> rest = tokens(head[4].begin, 2);
          if (rest.size() == 2 && rest[0].special == 0 && rest[1].special == ';') {
            s.bang = head[3].begin;
            s.pinName = text(rest[0]);
          }
        }
      } else if (first == "FIELD" && head.size() >= 3 && head[1].special == 0 && isSpecialAt(head, 2, '=')) {
        s.kind = Statement::Kind::Field;
      } else if (!head.empty() && ((head[0].special == 0 && !isKeywordWord(first) && isSpecialAt(head, 1, '=')) ||
                                   (isSpecialAt(head, 0, '!') && head.size() > 2 && head[1].special == 0 &&
                                    isSpecialAt(head, 2, '=')))) {
        s.kind = Statement::Kind::Equation;
      }
    }
    if (s.end > c_.size()) {
      s.end = c_.size();
      s.terminated = false;
    }
    i = s.end;
    return true;
  }

  std::string text(const Coarse& t) const {
    std::string w;
    for (size_t k = t.begin; k < t.end; ++k) w += c_[k];
    return w;
  }

 private:
  /// Up to count coarse tokens from clean index i.
  std::vector<Coarse> tokens(size_t i, size_t count) const {
    std::vector<Coarse> out;
    while (out.size() < count) {
      while (i < c_.size() && isWhiteSpace(static_cast<unsigned char>(c_[i]))) ++i;
      if (i >= c_.size()) break;
      Coarse t;
      t.begin = i;
      if (isSpecialChar(static_cast<unsigned char>(c_[i]))) {
        t.special = c_[i];
        t.end = i + 1;
      } else {
        size_t j = i;
        while (j < c_.size() && !isWhiteSpace(static_cast<unsigned char>(c_[j])) &&
               !isSpecialChar(static_cast<unsigned char>(c_[j])))
          ++j;
        t.end = j;
      }
      out.push_back(t);
      i = t.end;
    }
    return out;
  }
  std::string word(const std::vector<Coarse>& t, size_t k) const {
    if (k >= t.size() || t[k].special != 0) return {};
    return text(t[k]);
  }
  static bool isSpecialAt(const std::vector<Coarse>& t, size_t k, char c) { return k < t.size() && t[k].special == c; }
  /// Clean index after the first c from i (c_.size() + 1 when there is none).
  size_t find(size_t i, char c) const {
    for (; i < c_.size(); ++i)
      if (c_[i] == c) return i + 1;
    return c_.size() + 1;
  }
  bool hasArrowBeforeSemicolon(size_t i) const {
    for (; i + 1 < c_.size() && c_[i] != ';'; ++i)
      if (c_[i] == '=' && c_[i + 1] == '>') return true;
    return false;
  }

  const CleanText& c_;
  size_t at_ = 0;
};

// ---- tokens of one statement ---------------------------------------------------------

struct Token {
  enum class Kind { Name, Word, Keyword, Special, Punctuation, DotDot, Arrow, End };
  Kind kind = Kind::End;
  std::string text;
  char c = 0;  // Special, Punctuation
  int16_t code = 0;
  SourcePosition at;
};

std::string word20(const std::string& w) {
  std::string padded = w.substr(0, kWordLength);
  padded.resize(kWordLength, ' ');
  return padded;
}

/// The tokens of clean characters [from, to): a run of word characters that is a
/// declared name stays one Name; any other is split at [ ] , : { } and "..".
std::vector<Token> lexStatement(CompileState& state, const CleanText& c, size_t from, size_t to) {
  std::vector<Token> out;
  size_t i = from;
  auto lookup = [&](const std::string& w) -> int16_t { return lookupName(state, word20(w).c_str()); };
  while (i < to) {
    const char ch = c[i];
    if (isWhiteSpace(static_cast<unsigned char>(ch))) {
      ++i;
      continue;
    }
    Token t;
    t.at = c.at(i);
    if (isSpecialChar(static_cast<unsigned char>(ch))) {
      if (ch == '=' && i + 1 < to && c[i + 1] == '>') {
        t.kind = Token::Kind::Arrow;
        t.text = "=>";
        i += 2;
      } else {
        t.kind = Token::Kind::Special;
        t.c = ch;
        t.text = std::string(1, ch);
        ++i;
      }
      out.push_back(t);
      continue;
    }
    size_t j = i;
    while (j < to && !isWhiteSpace(static_cast<unsigned char>(c[j])) && !isSpecialChar(static_cast<unsigned char>(c[j])))
      ++j;
    std::string whole;
    for (size_t k = i; k < j; ++k) whole += c[k];
    if (isKeywordWord(whole.substr(0, kWordLength))) {
      t.kind = Token::Kind::Keyword;
      t.text = whole;
      out.push_back(t);
      i = j;
      continue;
    }
    if (const int16_t code = lookup(whole); code != 0) {
      t.kind = Token::Kind::Name;
      t.text = whole;
      t.code = code;
      out.push_back(t);
      i = j;
      continue;
    }
    // Not a declared name: split it into its parts.
    while (i < j) {
      Token p;
      p.at = c.at(i);
      if (isPunctuation(c[i])) {
        p.kind = Token::Kind::Punctuation;
        p.c = c[i];
        p.text = std::string(1, c[i]);
        ++i;
      } else if (c[i] == '.' && i + 1 < j && c[i + 1] == '.') {
        p.kind = Token::Kind::DotDot;
        p.text = "..";
        i += 2;
      } else {
        size_t k = i;
        while (k < j && !isPunctuation(c[k]) && !(c[k] == '.' && k + 1 < j && c[k + 1] == '.')) ++k;
        for (size_t m = i; m < k; ++m) p.text += c[m];
        p.code = lookup(p.text);
        p.kind = p.code != 0 ? Token::Kind::Name : Token::Kind::Word;
        i = k;
      }
      out.push_back(p);
    }
  }
  return out;
}

// ---- values -------------------------------------------------------------------------

/// A value: hexadecimal, "0B" binary or "0D" decimal. False when it is none.
bool parseValue(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  int base = 16;
  size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'B' || text[1] == 'D')) {
    base = text[1] == 'B' ? 2 : 10;
    i = 2;
  }
  value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return false;
    }
    if (digit >= base) return false;
    const uint64_t b = static_cast<uint64_t>(base);
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / b) return false;
    value = value * b + static_cast<uint64_t>(digit);
  }
  return true;
}

/// The group's compressed value of a raw value: the carried bits, lowest first.
uint64_t compress(const DesignGroup& g, uint64_t raw) {
  std::vector<int> bits;
  for (const GroupMember& m : g.members) bits.push_back(m.bit);
  std::sort(bits.begin(), bits.end());
  uint64_t v = 0;
  for (size_t r = 0; r < bits.size(); ++r) v |= ((raw >> bits[r]) & 1u) << r;
  return v;
}

constexpr int kMaxGroupBits = 32;

// ---- the reader ---------------------------------------------------------------------

class Reader {
 public:
  Reader(CompileState& state, std::string_view text, DesignModel model)
      : state_(state), chars_(text), textSize_(text.size()), model_(model) {}

  Design read();

 private:
  // tokens of the statement being read
  const Token& peek(size_t k = 0) const {
    static const Token end;
    return pos_ + k < toks_.size() ? toks_[pos_ + k] : end;
  }
  Token take() {
    const Token t = peek();
    if (pos_ < toks_.size()) ++pos_;
    return t;
  }
  bool isSpecial(const Token& t, char c) const { return t.kind == Token::Kind::Special && t.c == c; }
  bool isPunct(const Token& t, char c) const { return t.kind == Token::Kind::Punctuation && t.c == c; }
  void error(SourcePosition at, std::string text, std::string word = {}) {
    if (failed_) return;
    failed_ = true;
    design_.errors.push_back({at, std::move(text), std::move(word)});
  }
  /// An error at token t, with its word; at the end of the statement, at its last character.
  void errorAt(const Token& t, std::string text) {
    if (t.kind == Token::Kind::End) {
      error(endAt_, std::move(text));
    } else {
      error(t.at, std::move(text), t.text);
    }
  }
  /// The place just after the last token read: where a missing ";" stands.
  SourcePosition afterPrevious() const {
    if (pos_ == 0 || pos_ > toks_.size()) return endAt_;
    const Token& t = toks_[pos_ - 1];
    return {t.at.line, t.at.column + static_cast<int>(t.text.size())};
  }
  void startStatement(const Statement& s) {
    toks_ = lexStatement(state_, chars_, s.begin, std::min(s.end, chars_.size()));
    pos_ = 0;
    failed_ = false;
    endAt_ = s.end > s.begin && s.end <= chars_.size() ? chars_.at(s.end - 1) : chars_.empty() ? SourcePosition{} : chars_.at(chars_.size() - 1);
  }
  int add(DesignNode n) {
    design_.nodes.push_back(std::move(n));
    return static_cast<int>(design_.nodes.size()) - 1;
  }

  bool activeLowWord(const std::string& w) const;
  bool isConstantSignal(int16_t code, bool& value) const;
  int findField(const std::string& name) const;

  bool readGroup(DesignGroup& group, bool allowFieldName);
  bool readMember(std::vector<GroupMember>& members);
  bool readValue(uint64_t& value, std::string& written);
  enum class Bound { None, Low, High };
  bool fits(const DesignGroup& g, uint64_t value, Bound bound, SourcePosition at, const std::string& written);
  void readField(const Statement& s);
  void readTable(const Statement& s);
  void readEquation(const Statement& s, size_t index);

  int sum();
  int xorTerm();
  int product();
  int unary();
  int operand();

  void findCycles();
  int definitionOf(const std::string& name) const {
    const auto it = definitions_.find(name);
    return it == definitions_.end() || it->second.empty() ? -1 : static_cast<int>(it->second.front());
  }
  void makeEdits();
  size_t offsetOf(size_t clean) const { return clean < chars_.size() ? chars_.offset(clean) : textSize_; }
  /// The source byte of a place of a character.
  size_t offsetAt(SourcePosition at) const { return offsetOf(chars_.at(at)); }

  CompileState& state_;
  CleanText chars_;
  size_t textSize_ = 0;
  DesignModel model_;
  Design design_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  bool failed_ = false;
  SourcePosition endAt_;
  bool usesNew_ = false;
  static constexpr int kMaxNesting = 1000;
  int nesting_ = 0;
  int operands_ = 0;
  int constants_ = 0;
  std::set<std::string> candidates_;   // undeclared equation targets
  std::map<std::string, int> fields_;  // FIELD name -> group
  std::set<std::string> brokenFields_;  // FIELDs whose statement has a fault
  std::vector<int> tableEquations_;  // per table: the number of design equations after it
  std::vector<size_t> equationStatement_;  // per design equation: its statement index (or npos)
  std::map<std::string, std::vector<size_t>> definitions_;  // candidate -> design equations defining it
};

bool Reader::activeLowWord(const std::string& w) const {
  if (design_.activeLowPins.empty()) return false;
  const size_t dot = w.find('.');
  const std::string base = dot == std::string::npos ? w : w.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? "" : w.substr(dot + 1);
  if (!suffix.empty() && suffix != "D" && suffix != "Q") return false;
  const int16_t code = lookupName(state_, word20(base).c_str());
  return std::find(design_.activeLowPins.begin(), design_.activeLowPins.end(), code) != design_.activeLowPins.end();
}

bool Reader::isConstantSignal(int16_t code, bool& value) const {
  if (!isOperand(code)) return false;
  const int column = state_.device.entry(code).column;
  if (!core::isConstantColumn(column)) return false;
  value = column == core::kColumnVcc;
  return true;
}

int Reader::findField(const std::string& name) const {
  const auto it = fields_.find(name);
  return it == fields_.end() ? -1 : it->second;
}

// member: NAME, or STEM N .. STEM M as a range (inside the brackets).
bool Reader::readMember(std::vector<GroupMember>& members) {
  const Token t = take();
  if (t.kind != Token::Kind::Name && t.kind != Token::Kind::Word) {
    errorAt(t, "Name expected in group");
    return false;
  }
  if (peek().kind != Token::Kind::DotDot) {
    members.push_back({t.text, t.code, 0, false, t.at});
    return true;
  }
  take();
  const Token u = take();
  if (u.kind != Token::Kind::Name && u.kind != Token::Kind::Word) {
    errorAt(u, "Name expected after .. in group");
    return false;
  }
  // STEM DIGITS [.SUFFIX] on both ends, the same stem and suffix.
  auto split = [](const std::string& w, std::string& stem, std::string& digits, std::string& suffix) {
    const size_t dot = w.find('.');
    const std::string base = dot == std::string::npos ? w : w.substr(0, dot);
    suffix = dot == std::string::npos ? "" : w.substr(dot);
    size_t k = base.size();
    while (k > 0 && base[k - 1] >= '0' && base[k - 1] <= '9') --k;
    stem = base.substr(0, k);
    digits = base.substr(k);
    return !digits.empty() && digits.size() <= 4;
  };
  std::string stem1, digits1, suffix1, stem2, digits2, suffix2;
  if (!split(t.text, stem1, digits1, suffix1) || !split(u.text, stem2, digits2, suffix2) || stem1 != stem2 ||
      suffix1 != suffix2) {
    error(t.at, "Range " + t.text + ".." + u.text + " needs names that differ only in their trailing number", t.text);
    return false;
  }
  const int from = std::stoi(digits1);
  const int to = std::stoi(digits2);
  const size_t width = (digits1.size() > 1 && digits1[0] == '0') || (digits2.size() > 1 && digits2[0] == '0')
                           ? std::max(digits1.size(), digits2.size())
                           : 0;
  if (std::abs(to - from) >= kMaxGroupBits) {
    error(t.at, "Range " + t.text + ".." + u.text + " has more than 32 names", t.text);
    return false;
  }
  const int step = to >= from ? 1 : -1;
  for (int n = from;; n += step) {
    std::string digits = std::to_string(n);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    const std::string w = stem1 + digits + suffix1;
    members.push_back({w, lookupName(state_, word20(w).c_str()), 0, false, t.at});
    if (n == to) break;
  }
  return true;
}

// group: [member, ...] or [A3..A0], or (allowFieldName) a FIELD name.
bool Reader::readGroup(DesignGroup& group, bool allowFieldName) {
  const Token t = peek();
  if (allowFieldName && brokenFields_.count(t.text) != 0) {
    failed_ = true;  // reported at the FIELD
    return false;
  }
  if (allowFieldName && (t.kind == Token::Kind::Word || t.kind == Token::Kind::Name) && findField(t.text) >= 0) {
    take();
    group = design_.groups[static_cast<size_t>(findField(t.text))];
    return true;
  }
  if (!isPunct(t, '[')) {
    errorAt(t, allowFieldName ? "Group expected: a FIELD name or [names]" : "Group expected: [names]");
    return false;
  }
  const SourcePosition open = t.at;
  take();
  std::string written = "[";
  std::vector<GroupMember> members;
  for (;;) {
    if (!readMember(members)) return false;
    if (isPunct(peek(), ',')) {
      take();
      continue;
    }
    if (isPunct(peek(), ']')) {
      take();
      break;
    }
    errorAt(peek(), "] or , expected in group");
    return false;
  }
  for (size_t k = 0; k < members.size(); ++k) written += (k > 0 ? ", " : "") + members[k].word;
  written += "]";
  if (group.name.empty()) group.name = written;
  if (members.size() > static_cast<size_t>(kMaxGroupBits)) {
    error(open, "Group " + group.name + " has more than 32 names");
    return false;
  }
  // Bits: the trailing numbers when every name has one and they differ, else from 0 at the right.
  std::set<int> numbers;
  std::vector<int> trailing;
  for (const GroupMember& m : members) {
    const size_t dot = m.word.find('.');
    const std::string base = dot == std::string::npos ? m.word : m.word.substr(0, dot);
    size_t k = base.size();
    while (k > 0 && base[k - 1] >= '0' && base[k - 1] <= '9') --k;
    const std::string digits = base.substr(k);
    if (digits.empty() || digits.size() > 2 || k == 0 || std::stoi(digits) > 63) break;
    trailing.push_back(std::stoi(digits));
    numbers.insert(std::stoi(digits));
  }
  const bool numbered = trailing.size() == members.size() && numbers.size() == members.size();
  std::set<std::string> seen;
  for (size_t k = 0; k < members.size(); ++k) {
    GroupMember& m = members[k];
    m.bit = numbered ? trailing[k] : static_cast<int>(members.size() - 1 - k);
    if (m.code == 0) {
      error(m.at, "Group " + group.name + " names " + m.word + ", which is no declared pin or node", m.word);
      return false;
    }
    if (!seen.insert(m.word.substr(0, kNameLength)).second) {
      error(m.at, "Group " + group.name + " names " + m.word + " twice", m.word);
      return false;
    }
    m.activeLow = activeLowWord(m.word);
  }
  group.members = std::move(members);
  return true;
}

bool Reader::readValue(uint64_t& value, std::string& written) {
  const Token t = take();
  written = t.text;
  if ((t.kind != Token::Kind::Word && t.kind != Token::Kind::Name) || !parseValue(t.text, value)) {
    errorAt(t, t.kind == Token::Kind::End ? "Value expected" : "Invalid value " + t.text);
    return false;
  }
  return true;
}

// A value's bits must all be carried by the group. The bounds of a range may also have
// bits under the group's lowest, as addresses are written ([8000..BFFF] over A15..A12), but
// only as whole values of the group: 0s under a range's start, 1s under its end. Anything
// else ([8001..8FFF]) asks for what the group cannot tell apart, and is refused rather
// than widened.
bool Reader::fits(const DesignGroup& g, uint64_t value, Bound bound, SourcePosition at, const std::string& written) {
  const int lowest = g.lowestBit();
  const uint64_t under = bound != Bound::None && lowest > 0 ? (uint64_t{1} << lowest) - 1 : 0;
  if ((value & ~(g.carried() | under)) != 0) {
    error(at, "Value " + written + " does not fit the group " + g.name, written);
    return false;
  }
  if (bound == Bound::Low && (value & under) != 0) {
    error(at, "Range start " + written + " does not fit the group " + g.name + ": under its names' bits it must be 0",
          written);
    return false;
  }
  if (bound == Bound::High && (value & under) != under) {
    error(at, "Range end " + written + " does not fit the group " + g.name + ": under its names' bits it must be all 1",
          written);
    return false;
  }
  return true;
}

void Reader::readField(const Statement& s) {
  startStatement(s);
  take();  // FIELD
  const Token name = take();
  take();  // =
  DesignGroup group;
  group.name = name.text;
  if (name.kind == Token::Kind::Name) {
    error(name.at, "FIELD " + name.text + " has the name of a pin or node", name.text);
    return;
  }
  if (name.kind != Token::Kind::Word || name.text.find_first_of(".[],:{}") != std::string::npos) {
    errorAt(name, "FIELD name expected");
    return;
  }
  if (findField(name.text) >= 0) {
    error(name.at, "FIELD " + name.text + " defined twice", name.text);
    return;
  }
  // A FIELD that cannot be read is still known by its name: its uses are not reported again.
  brokenFields_.insert(name.text);
  if (!readGroup(group, false)) return;
  if (!isSpecial(peek(), ';')) {
    error(afterPrevious(), "; expected after the group of FIELD " + name.text);
    return;
  }
  brokenFields_.erase(name.text);
  fields_[name.text] = static_cast<int>(design_.groups.size());
  design_.groups.push_back(std::move(group));
}

void Reader::readTable(const Statement& s) {
  startStatement(s);
  const Token keyword = take();
  const SourcePosition at = keyword.at;
  if (!s.terminated) {
    error(at, "TABLE without closing }", keyword.text);
    return;
  }
  DesignGroup in;
  DesignGroup out;
  if (!readGroup(in, true)) return;
  if (peek().kind != Token::Kind::Arrow) {
    errorAt(peek(), "=> expected after the inputs of TABLE");
    return;
  }
  take();
  // An output group given by its FIELD name: its equations stand at that name here.
  const Token outputs = peek();
  if (!readGroup(out, true)) return;
  const bool outputsNamed = !isPunct(outputs, '[');
  if (!isPunct(peek(), '{')) {
    errorAt(peek(), "{ expected after the outputs of TABLE");
    return;
  }
  take();
  const int inGroup = static_cast<int>(design_.groups.size());
  design_.groups.push_back(in);
  std::vector<std::pair<uint64_t, uint64_t>> rows;  // compressed in, raw out
  std::map<uint64_t, SourcePosition> seen;
  while (!isPunct(peek(), '}')) {
    if (peek().kind == Token::Kind::End) {
      error(endAt_, "} expected at the end of TABLE");
      return;
    }
    uint64_t v = 0;
    uint64_t w = 0;
    std::string vText, wText;
    const SourcePosition rowAt = peek().at;
    if (!readValue(v, vText)) return;
    if (peek().kind != Token::Kind::Arrow) {
      errorAt(peek(), "=> expected in table row");
      return;
    }
    take();
    const SourcePosition wAt = peek().at;
    if (!readValue(w, wText)) return;
    if (!isSpecial(peek(), ';')) {
      error(afterPrevious(), "; expected after table row");
      return;
    }
    take();
    if (!fits(in, v, Bound::None, rowAt, vText) || !fits(out, w, Bound::None, wAt, wText)) return;
    if (!seen.emplace(v, rowAt).second) {
      error(rowAt, "Row " + vText + " listed twice in the table", vText);
      return;
    }
    rows.emplace_back(v, w);
  }
  take();
  // One equation per output bit: the OR of the rows that set it.
  for (const GroupMember& m : out.members) {
    int root = -1;
    for (const auto& [v, w] : rows) {
      if (((w >> m.bit) & 1u) == 0) continue;
      DesignNode test;
      test.kind = DesignNode::Kind::GroupTest;
      test.at = at;
      test.group = inGroup;
      test.low = test.high = compress(in, v);
      const int t = add(test);
      if (root < 0) {
        root = t;
      } else {
        DesignNode o;
        o.kind = DesignNode::Kind::Or;
        o.at = at;
        o.a = root;
        o.b = t;
        root = add(o);
      }
    }
    if (root < 0) {
      DesignNode zero;
      zero.kind = DesignNode::Kind::Constant;
      zero.at = at;
      root = add(zero);
    }
    DesignEquation eq;
    eq.at = outputsNamed ? outputs.at : m.at;
    eq.target = m.word;
    eq.code = m.code;
    eq.negative = m.activeLow;
    eq.root = root;
    eq.rewritten = true;
    eq.table = static_cast<int>(tableEquations_.size());
    design_.equations.push_back(eq);
    equationStatement_.push_back(SIZE_MAX);
  }
  tableEquations_.push_back(static_cast<int>(design_.equations.size()));
}

// sum := xor ('|' xor)* ; xor := product ('^' product)* ; product := unary ('&' unary)*
int Reader::sum() {
  int left = xorTerm();
  while (left >= 0 && isSpecial(peek(), '|')) {
    const SourcePosition at = take().at;
    const int right = xorTerm();
    if (right < 0) return -1;
    DesignNode n;
    n.kind = DesignNode::Kind::Or;
    n.at = at;
    n.a = left;
    n.b = right;
    left = add(n);
  }
  return left;
}

int Reader::xorTerm() {
  int left = product();
  while (left >= 0 && isSpecial(peek(), '^')) {
    const SourcePosition at = take().at;
    const int right = product();
    if (right < 0) return -1;
    DesignNode n;
    n.kind = DesignNode::Kind::Xor;
    n.at = at;
    n.a = left;
    n.b = right;
    left = add(n);
  }
  return left;
}

int Reader::product() {
  int left = unary();
  while (left >= 0 && isSpecial(peek(), '&')) {
    const SourcePosition at = take().at;
    const int right = unary();
    if (right < 0) return -1;
    DesignNode n;
    n.kind = DesignNode::Kind::And;
    n.at = at;
    n.a = left;
    n.b = right;
    left = add(n);
  }
  return left;
}

int Reader::unary() {
  const Token t = peek();
  if (isSpecial(t, '!')) {
    take();
    // As in plain equations, "!" stands only before a name or "(": "!!A" is refused.
    const Token& next = peek();
    if (next.kind != Token::Kind::Name && next.kind != Token::Kind::Word && !isSpecial(next, '(')) {
      error(t.at, "\nUnexpected ! in equation");
      return -1;
    }
    if (++nesting_ > kMaxNesting) {
      error(t.at, "Parentheses nested too deeply in equation");
      return -1;
    }
    const int operandNode = unary();
    --nesting_;
    if (operandNode < 0) return -1;
    DesignNode n;
    n.kind = DesignNode::Kind::Not;
    n.at = t.at;
    n.a = operandNode;
    return add(n);
  }
  if (isSpecial(t, '(')) {
    take();
    // Nesting is bounded so that no source can exhaust the stack of this recursive reader.
    if (++nesting_ > kMaxNesting) {
      error(t.at, "Parentheses nested too deeply in equation");
      return -1;
    }
    const int inner = sum();
    --nesting_;
    if (inner < 0) return -1;
    if (isSpecial(peek(), '!')) {
      error(peek().at, "\nUnexpected ! in equation");
      return -1;
    }
    if (!isSpecial(peek(), ')')) {
      // As the syntax check has it: at the parenthesis that is not closed.
      error(t.at, "Unequal number of parenthesis in equation");
      return -1;
    }
    take();
    return inner;
  }
  return operand();
}

int Reader::operand() {
  const Token t = take();
  DesignNode n;
  n.at = t.at;
  if (t.kind == Token::Kind::Name) {
    ++operands_;
    bool value = false;
    if (isConstantSignal(t.code, value)) {
      ++constants_;
      n.kind = DesignNode::Kind::Constant;
      n.value = value;
      n.word = t.text;
      return add(n);
    }
    n.kind = DesignNode::Kind::Name;
    n.word = t.text;
    n.code = t.code;
    n.activeLow = activeLowWord(t.text);
    if (n.activeLow) usesNew_ = true;
    return add(n);
  }
  if (t.kind == Token::Kind::Word) {
    if (t.text == "0" || t.text == "1") {
      ++operands_;
      usesNew_ = true;
      n.kind = DesignNode::Kind::Constant;
      n.value = t.text == "1";
      return add(n);
    }
    if (const int g = findField(t.text); g >= 0 && isPunct(peek(), ':')) {
      ++operands_;
      usesNew_ = true;
      take();
      const DesignGroup& group = design_.groups[static_cast<size_t>(g)];
      n.kind = DesignNode::Kind::GroupTest;
      n.group = g;
      if (isPunct(peek(), '[')) {
        take();
        uint64_t lo = 0, hi = 0;
        std::string loText, hiText;
        const SourcePosition loAt = peek().at;
        if (!readValue(lo, loText)) return -1;
        if (peek().kind != Token::Kind::DotDot) {
          errorAt(peek(), ".. expected in range");
          return -1;
        }
        take();
        const SourcePosition hiAt = peek().at;
        if (!readValue(hi, hiText)) return -1;
        if (!isPunct(peek(), ']')) {
          errorAt(peek(), "] expected after range");
          return -1;
        }
        take();
        if (!fits(group, lo, Bound::Low, loAt, loText) || !fits(group, hi, Bound::High, hiAt, hiText)) return -1;
        n.low = compress(group, lo);
        n.high = compress(group, hi);
        if (n.low > n.high) {
          error(loAt, "Range [" + loText + ".." + hiText + "] of the group " + group.name + " is empty", loText);
          return -1;
        }
      } else {
        uint64_t v = 0;
        std::string vText;
        const SourcePosition vAt = peek().at;
        if (!readValue(v, vText)) return -1;
        if (!fits(group, v, Bound::None, vAt, vText)) return -1;
        n.low = n.high = compress(group, v);
      }
      return add(n);
    }
    if (brokenFields_.count(t.text) != 0) {
      failed_ = true;  // reported at the FIELD
      return -1;
    }
    if (definitions_.count(t.text) != 0) {
      ++operands_;
      usesNew_ = true;
      n.kind = DesignNode::Kind::Intermediate;
      n.word = t.text;
      return add(n);
    }
    error(t.at, "Invalid operator or pin name in equation", t.text);
    return -1;
  }
  // The faults the syntax check names in plain equations, in its words.
  if (t.kind == Token::Kind::End || isSpecial(t, ';')) {
    error(t.kind == Token::Kind::End ? endAt_ : t.at, "\nPin name expected befor equation end in equation");
  } else if (isSpecial(t, '&') || isSpecial(t, '|') || isSpecial(t, '^')) {
    error(t.at, "\nPin name expected befor operator in equation");
  } else if (t.kind == Token::Kind::Special || t.kind == Token::Kind::Arrow) {
    error(t.at, "\nPin name expected in equation", t.text);
  } else {
    error(t.at, "Invalid operator or pin name in equation", t.text);
  }
  return -1;
}

void Reader::readEquation(const Statement& s, size_t index) {
  startStatement(s);
  const size_t nodesBefore = design_.nodes.size();
  const size_t errorsBefore = design_.errors.size();
  DesignEquation eq;
  bool written = false;
  if (isSpecial(peek(), '!')) {
    take();
    written = true;
  }
  const Token target = take();
  take();  // =
  eq.at = target.at;
  eq.target = target.text;
  eq.code = target.code;
  eq.begin = offsetOf(s.begin);
  eq.end = offsetOf(s.end);
  // Does the right side use anything the passes do not read? Decided on its tokens, so
  // that a fault in a plain equation stays the passes' to report.
  bool uses = false;
  int names = 0;
  int constantNames = 0;
  bool plainFault = !s.terminated;
  for (size_t k = pos_; k < toks_.size(); ++k) {
    const Token& t = toks_[k];
    if (isSpecial(t, '^')) uses = true;
    if (t.kind == Token::Kind::Keyword || isSpecial(t, '=') || t.kind == Token::Kind::Arrow) plainFault = true;
    if (t.kind == Token::Kind::Name) {
      ++names;
      bool value = false;
      if (isConstantSignal(t.code, value)) ++constantNames;
      if (activeLowWord(t.text)) uses = true;
    }
    if (t.kind == Token::Kind::Word) {
      if (t.text == "0" || t.text == "1") uses = true;
      if ((findField(t.text) >= 0 || brokenFields_.count(t.text) != 0) && k + 1 < toks_.size() &&
          isPunct(toks_[k + 1], ':'))
        uses = true;
      if (definitions_.count(t.text) != 0) uses = true;
    }
  }
  if (constantNames > 0 && names > 1) uses = true;
  const bool targetActiveLow = target.kind == Token::Kind::Name && activeLowWord(target.text);
  eq.negative = written != targetActiveLow;
  usesNew_ = false;
  operands_ = constants_ = 0;
  nesting_ = 0;
  const int root = sum();
  if (root >= 0 && !isSpecial(peek(), ';')) {
    if (peek().kind == Token::Kind::End) {
      error(endAt_, "; expected at the end of the equation");
    } else {
      if (isSpecial(peek(), '!')) {
        error(peek().at, "\nUnexpected ! in equation");
      } else if (isSpecial(peek(), ')')) {
        error(peek().at, "Unequal number of parenthesis in equation");
      } else if (isSpecial(peek(), '(')) {
        error(peek().at, "\nMissing operator in equation");
      } else {
        error(peek().at, "\nOperator expected befor PIN name in equation", peek().text);
      }
    }
  }
  const bool defines = definitions_.count(target.text) != 0;
  eq.rewritten = uses || targetActiveLow || defines;
  if (plainFault && !defines) eq.rewritten = false;
  if (!eq.rewritten || failed_) {
    // A plain equation: the passes check it, so a fault this reader found in it is taken
    // back. Only its own: a fault reported elsewhere (a broken FIELD it names) stays.
    if (!eq.rewritten && failed_ && design_.errors.size() > errorsBefore) design_.errors.pop_back();
    eq.root = failed_ ? -1 : root;
  } else {
    eq.root = root;
  }
  if (!eq.rewritten && model_ == DesignModel::Rewrite) {
    // The passes read it as written; no node of it is referred to by another.
    design_.nodes.resize(nodesBefore);
    return;
  }
  design_.equations.push_back(eq);
  equationStatement_.push_back(index);
}

void Reader::findCycles() {
  // Depth-first over the intermediate names; a name met again on the path is a cycle.
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(int)> visitNode;
  std::function<void(const std::string&)> visitName = [&](const std::string& name) {
    int& st = state[name];
    if (st == 2) return;
    if (st == 1) {
      const auto from = std::find(path.begin(), path.end(), name);
      std::string names;
      for (auto it = from; it != path.end(); ++it) names += *it + ", ";
      names += name;
      if (reported.insert(name).second) {
        const int def = definitionOf(name);
        design_.errors.push_back({design_.equations[static_cast<size_t>(def)].at,
                                  "Intermediate names form a cycle: " + names, name});
      }
      return;
    }
    st = 1;
    path.push_back(name);
    const int def = definitionOf(name);
    if (def >= 0) visitNode(design_.equations[static_cast<size_t>(def)].root);
    path.pop_back();
    st = 2;
  };
  // The names a right-hand side reads, found without recursion over its nodes.
  visitNode = [&](int root) {
    std::vector<int> stack{root};
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      if (node < 0) continue;
      const DesignNode& n = design_.nodes[static_cast<size_t>(node)];
      if (n.kind == DesignNode::Kind::Intermediate) {
        visitName(n.word);
        continue;
      }
      stack.push_back(n.b);
      stack.push_back(n.a);
    }
  };
  for (const auto& [name, def] : design_.intermediates) visitName(name);
}

Design Reader::read() {
  // The statements are found again for each step rather than kept.
  auto eachStatement = [this](auto&& step) {
    StatementScanner scanner(chars_);
    size_t k = 0;
    for (Statement s; scanner.next(s); ++k) step(s, k);
  };

  // Active-low declarations.
  eachStatement([&](const Statement& s, size_t) {
    if (s.kind != Statement::Kind::Pin || s.bang == 0) return;
    const int16_t code = lookupName(state_, word20(s.pinName).c_str());
    if (code > 0) design_.activeLowPins.push_back(code);
  });
  // FIELDs, wherever they stand.
  bool anyField = false;
  eachStatement([&](const Statement& s, size_t) {
    if (s.kind != Statement::Kind::Field) return;
    anyField = true;
    readField(s);
  });
  // Undeclared targets: intermediate names when some equation reads them. Each with the
  // first statement that assigns it.
  std::map<std::string, Statement> targets;
  eachStatement([&](const Statement& s, size_t) {
    if (s.kind != Statement::Kind::Equation) return;
    startStatement(s);
    if (isSpecial(peek(), '!')) take();
    const Token t = take();
    if (t.kind != Token::Kind::Word || t.text.empty() || (t.text[0] >= '0' && t.text[0] <= '9')) return;
    if (t.text.find_first_of(".[],:{}") != std::string::npos) return;
    targets.try_emplace(t.text, s);
  });
  std::set<std::string> read;
  if (!targets.empty()) {
    eachStatement([&](const Statement& s, size_t) {
      if (s.kind != Statement::Kind::Equation) return;
      startStatement(s);
      size_t k = 0;
      while (k < toks_.size() && !isSpecial(toks_[k], '=')) ++k;
      for (++k; k < toks_.size(); ++k) {
        if (toks_[k].kind == Token::Kind::Word && targets.count(toks_[k].text) != 0 &&
            !(k + 1 < toks_.size() && isPunct(toks_[k + 1], ':')))
          read.insert(toks_[k].text);
      }
    });
  }
  // Read the equations and tables in source order.
  for (const auto& [name, first] : targets) {
    if (read.count(name) == 0) continue;
    if (findField(name) >= 0) {
      startStatement(first);
      design_.errors.push_back({peek().kind == Token::Kind::Special ? peek(1).at : peek().at,
                                "FIELD " + name + " cannot be assigned", name});
      continue;
    }
    definitions_[name] = {};
    // Registered before the equations are read, so that any equation may use the name.
    design_.intermediates.push_back({name, -1});
  }
  eachStatement([&](const Statement& s, size_t k) {
    if (s.kind == Statement::Kind::Table) {
      readTable(s);
    } else if (s.kind == Statement::Kind::Equation) {
      const size_t before = design_.equations.size();
      readEquation(s, k);
      if (design_.equations.size() == before) return;  // a plain equation the model does not keep
      DesignEquation& eq = design_.equations[before];
      if (definitions_.count(eq.target) != 0) {
        auto& defs = definitions_[eq.target];
        defs.push_back(before);
        if (defs.size() == 2) design_.errors.push_back({eq.at, "Intermediate name " + eq.target + " defined twice", eq.target});
      }
    }
  });
  for (auto& [name, def] : design_.intermediates) {
    const auto& defs = definitions_[name];
    def = defs.empty() ? -1 : static_cast<int>(defs.front());
  }
  findCycles();
  design_.extended = !design_.activeLowPins.empty() || !fields_.empty() || !tableEquations_.empty() ||
                     !design_.intermediates.empty() || anyField ||
                     std::any_of(design_.equations.begin(), design_.equations.end(),
                                 [](const DesignEquation& e) { return e.rewritten; });
  makeEdits();
  return std::move(design_);
}

// ---- the plain rewrite ----------------------------------------------------------------

/// A right-hand side in the plain language: literals, AND, OR; constants only as the
/// whole of it. Negation is pushed to the literals as it is built.
class Lowering {
 public:
  Lowering(const Design& design) : d_(design) {}

  /// The plain form of node (its complement when negative); -1 when it grew too large.
  int lower(int node, bool negative, int depth = 0);
  /// The text of a plain form and the number of token cells it takes.
  std::string text(int plain, bool insideAnd, long& cells) const;
  bool isConstant(int plain, bool& value) const {
    const Plain& p = p_[static_cast<size_t>(plain)];
    value = p.value;
    return p.kind == Plain::Kind::Constant;
  }

 private:
  struct Plain {
    enum class Kind { Literal, Constant, And, Or } kind = Kind::Constant;
    std::string word;
    bool negative = false;
    bool value = false;
    int a = -1;
    int b = -1;
  };
  static constexpr size_t kMaxNodes = 200000;
  int add(Plain p) {
    if (p_.size() >= kMaxNodes) return -1;
    p_.push_back(std::move(p));
    return static_cast<int>(p_.size()) - 1;
  }
  int constant(bool value) {
    Plain p;
    p.value = value;
    return add(p);
  }
  int literal(const std::string& word, bool negative) {
    Plain p;
    p.kind = Plain::Kind::Literal;
    p.word = word;
    p.negative = negative;
    return add(p);
  }
  int combine(Plain::Kind kind, int a, int b) {
    if (a < 0 || b < 0) return -1;
    bool va = false;
    bool vb = false;
    const bool ca = isConstant(a, va);
    const bool cb = isConstant(b, vb);
    // AND: 0 absorbs, 1 is neutral; OR the other way round.
    const bool absorbing = kind == Plain::Kind::Or;
    if (ca) return va == absorbing ? a : b;
    if (cb) return vb == absorbing ? b : a;
    Plain p;
    p.kind = kind;
    p.a = a;
    p.b = b;
    return add(p);
  }
  int conjunction(int a, int b) { return combine(Plain::Kind::And, a, b); }
  int disjunction(int a, int b) { return combine(Plain::Kind::Or, a, b); }

  /// The cover of a group test, found once per group and range: the search for the
  /// fewest products is dear, and an XOR lowers its operands more than once.
  const std::vector<std::string>& cover(const DesignNode& n) {
    const auto key = std::make_tuple(n.group, n.low, n.high);
    auto it = covers_.find(key);
    if (it == covers_.end())
      it = covers_.emplace(key, rangeCover(d_.groups[static_cast<size_t>(n.group)], n.low, n.high)).first;
    return it->second;
  }

  const Design& d_;
  std::vector<Plain> p_;
  std::map<std::tuple<int, uint64_t, uint64_t>, std::vector<std::string>> covers_;
};

int Lowering::lower(int node, bool negative, int depth) {
  // Once the plain form has outgrown its bound, nothing more is built: without this stop
  // each XOR would still walk its left operand twice, and a chain of them takes time
  // exponential in its length.
  if (node < 0 || depth > 4000 || p_.size() >= kMaxNodes) return -1;
  const DesignNode& n = d_.nodes[static_cast<size_t>(node)];
  switch (n.kind) {
    case DesignNode::Kind::Name:
      return literal(n.word, negative != n.activeLow);
    case DesignNode::Kind::Constant:
      return constant(n.value != negative);
    case DesignNode::Kind::Not:
      return lower(n.a, !negative, depth + 1);
    case DesignNode::Kind::And:
    case DesignNode::Kind::Or: {
      const int a = lower(n.a, negative, depth + 1);
      const int b = lower(n.b, negative, depth + 1);
      // De Morgan: the complement of an AND is the OR of the complements.
      return (n.kind == DesignNode::Kind::And) != negative ? conjunction(a, b) : disjunction(a, b);
    }
    case DesignNode::Kind::Xor: {
      // a ^ b = a & !b | !a & b; its complement a & b | !a & !b.
      const int left = conjunction(lower(n.a, false, depth + 1), lower(n.b, !negative, depth + 1));
      const int right = conjunction(lower(n.a, true, depth + 1), lower(n.b, negative, depth + 1));
      return disjunction(left, right);
    }
    case DesignNode::Kind::Intermediate: {
      const int def = d_.intermediate(n.word);
      if (def < 0) return -1;
      const DesignEquation& eq = d_.equations[static_cast<size_t>(def)];
      return lower(eq.root, negative != eq.negative, depth + 1);
    }
    case DesignNode::Kind::GroupTest: {
      const DesignGroup& g = d_.groups[static_cast<size_t>(n.group)];
      // The cover's products, each the AND of the members its cube fixes; the complement
      // of the sum is the AND of the complemented products.
      int sum = constant(negative);
      for (const std::string& cube : cover(n)) {
        int term = constant(!negative);
        for (size_t k = 0; k < cube.size(); ++k) {
          if (cube[k] == '-') continue;
          const GroupMember& m = g.members[k];
          const int lit = literal(m.word, ((cube[k] == '0') != m.activeLow) != negative);
          term = negative ? disjunction(term, lit) : conjunction(term, lit);
        }
        sum = negative ? conjunction(sum, term) : disjunction(sum, term);
      }
      return sum;
    }
  }
  return -1;
}

std::string Lowering::text(int plain, bool insideAnd, long& cells) const {
  const Plain& p = p_[static_cast<size_t>(plain)];
  switch (p.kind) {
    case Plain::Kind::Literal:
      ++cells;
      return (p.negative ? "!" : "") + p.word;
    case Plain::Kind::And:
      ++cells;
      return text(p.a, true, cells) + " & " + text(p.b, true, cells);
    case Plain::Kind::Or: {
      ++cells;
      std::string inner = text(p.a, false, cells) + " | " + text(p.b, false, cells);
      if (!insideAnd) return inner;
      cells += 2;
      return "(" + inner + ")";
    }
    case Plain::Kind::Constant:
      break;
  }
  return {};
}

void Reader::makeEdits() {
  if (!design_.extended || !design_.errors.empty()) return;
  // The names of the constant signals, for a right-hand side that is a constant.
  std::string constantName[2];
  for (int value = 0; value < 2; ++value) {
    for (int i = 0; i < state_.pinTable.used && i < kPinTableSize; ++i) {
      const int number = state_.pinTable.entries[i].number;
      if (number < 1 || number > state_.device.entryCount) continue;
      if (state_.device.entry(number).column != (value == 1 ? -3 : -2)) continue;
      std::string name = signalNameText(state_, number);
      if (!name.empty() && name.front() == ' ') name.erase(0, 1);
      if (!name.empty()) {
        constantName[value] = name;
        break;
      }
    }
  }
  auto equationText = [&](const DesignEquation& eq, std::string& out) {
    // Each equation has its own bound: the plain forms of the others take none of it.
    Lowering lowering(design_);
    const int plain = lowering.lower(eq.root, false);
    if (plain < 0) {
      design_.errors.push_back({eq.at, "Equation for " + eq.target + " too large after expansion", eq.target});
      return false;
    }
    std::string rhs;
    bool value = false;
    long cells = 0;
    if (lowering.isConstant(plain, value)) {
      rhs = constantName[value ? 1 : 0];
      cells = 1;
      if (rhs.empty()) {
        design_.errors.push_back({eq.at, std::string("The device has no ") + (value ? "VCC" : "GND") +
                                             " signal for the constant", eq.target});
        return false;
      }
    } else {
      rhs = lowering.text(plain, false, cells);
    }
    if (cells >= kTokenCells - 1) {
      design_.errors.push_back({eq.at, "Equation for " + eq.target + " too large after expansion", eq.target});
      return false;
    }
    out += (eq.negative ? "!" : "") + eq.target + " = " + rhs + ";";
    return true;
  };
  size_t equation = 0;  // design equations written from statements, in order
  size_t table = 0;
  std::vector<SourceEdit> edits;
  StatementScanner scanner(chars_);
  Statement s;
  for (size_t k = 0; scanner.next(s); ++k) {
    const size_t begin = offsetOf(s.begin);
    const size_t end = offsetOf(s.end);
    if (s.kind == Statement::Kind::Pin && s.bang != 0) {
      edits.push_back({offsetOf(s.bang), offsetOf(s.bang) + 1, " ", {}});
    } else if (s.kind == Statement::Kind::Field) {
      edits.push_back({begin, end, "", {}});
    } else if (s.kind == Statement::Kind::Table) {
      std::string text;
      std::vector<std::pair<size_t, size_t>> anchors;
      const int last = table < tableEquations_.size() ? tableEquations_[table] : 0;
      for (int e = 0; e < last; ++e) {
        const DesignEquation& eq = design_.equations[static_cast<size_t>(e)];
        if (eq.table != static_cast<int>(table)) continue;
        if (!text.empty()) text += " ";
        anchors.emplace_back(text.size(), offsetAt(eq.at));
        if (!equationText(eq, text)) return;
      }
      ++table;
      edits.push_back({begin, end, text, std::move(anchors)});
    } else if (s.kind == Statement::Kind::Equation) {
      // The model may not keep a plain equation: its statement has none.
      while (equation < design_.equations.size() &&
             (equationStatement_[equation] == SIZE_MAX || equationStatement_[equation] < k))
        ++equation;
      if (equation >= design_.equations.size() || equationStatement_[equation] != k) continue;
      const DesignEquation& eq = design_.equations[equation];
      if (design_.definesIntermediate(static_cast<int>(equation))) {
        edits.push_back({begin, end, "", {}});
      } else if (eq.rewritten) {
        std::string text;
        if (!equationText(eq, text)) return;
        // Its places are the statement's start, as a plain equation's are ("!" included).
        edits.push_back({begin, end, text, {}});
      }
    }
  }
  design_.edits = std::move(edits);
}

}  // namespace

// ---- the model ----------------------------------------------------------------------

uint64_t DesignGroup::carried() const {
  uint64_t mask = 0;
  for (const GroupMember& m : members) mask |= uint64_t{1} << m.bit;
  return mask;
}

int DesignGroup::lowestBit() const {
  int lowest = 64;
  for (const GroupMember& m : members) lowest = std::min(lowest, m.bit);
  return lowest == 64 ? 0 : lowest;
}

int Design::intermediate(std::string_view name) const {
  for (const auto& [n, def] : intermediates)
    if (n == name) return def;
  return -1;
}

bool Design::definesIntermediate(int equation) const {
  for (const auto& [n, def] : intermediates)
    if (n == equations[static_cast<size_t>(equation)].target) return true;
  return false;
}

std::string textModeSource(std::string_view bytes) {
  platform::File file;
  file.openMemoryInput(std::string(bytes), platform::FileMode::ReadText);
  std::string text;
  for (int c = file.getc(); c >= 0; c = file.getc()) text += static_cast<char>(c);
  return text;
}

std::vector<SourceEdit> declarationEdits(std::string_view text) {
  const CleanText chars(text);
  StatementScanner scanner(chars);
  std::vector<SourceEdit> edits;
  auto offset = [&](size_t clean) { return clean < chars.size() ? chars.offset(clean) : text.size(); };
  for (Statement s; scanner.next(s);) {
    if (s.kind == Statement::Kind::Pin && s.bang != 0) {
      edits.push_back({offset(s.bang), offset(s.bang) + 1, " ", {}});
    } else if (s.kind == Statement::Kind::Field || s.kind == Statement::Kind::Table) {
      edits.push_back({offset(s.begin), offset(s.end), "", {}});
    }
  }
  return edits;
}

std::string applyEdits(std::string_view text, const std::vector<SourceEdit>& edits, std::vector<size_t>* origins) {
  std::string out;
  out.reserve(text.size());
  auto copy = [&](size_t from, size_t to) {
    out.append(text.substr(from, to - from));
    if (origins != nullptr)
      for (size_t k = from; k < to; ++k) origins->push_back(k);
  };
  size_t at = 0;
  for (const SourceEdit& e : edits) {
    if (e.begin < at || e.end > text.size() || e.begin > e.end) continue;
    copy(at, e.begin);
    const std::string_view region = text.substr(e.begin, e.end - e.begin);
    if (e.text.empty()) {
      // Blanked: every character but the line breaks becomes a blank.
      for (const char c : region) out += c == '\n' ? '\n' : ' ';
      if (origins != nullptr)
        for (size_t k = e.begin; k < e.end; ++k) origins->push_back(k);
    } else {
      out += e.text;
      if (origins != nullptr) {
        size_t anchor = 0;
        size_t from = e.begin;
        for (size_t k = 0; k < e.text.size(); ++k) {
          while (anchor < e.anchors.size() && e.anchors[anchor].first <= k) from = e.anchors[anchor++].second;
          origins->push_back(from);
        }
      }
      const size_t lastBreak = region.rfind('\n');
      if (lastBreak != std::string_view::npos) {
        // The region's line breaks, then blanks up to where its last line went on.
        for (size_t k = 0; k < region.size(); ++k) {
          if (region[k] != '\n') continue;
          out += '\n';
          if (origins != nullptr) origins->push_back(e.begin + k);
        }
        out.append(region.size() - lastBreak - 1, ' ');
        if (origins != nullptr)
          for (size_t k = e.begin + lastBreak + 1; k < e.end; ++k) origins->push_back(k);
      }
    }
    at = e.end;
  }
  copy(at, text.size());
  return out;
}

namespace {

/// A product over the group's bits (lowest first): the bits of care are fixed to value's.
struct Cube {
  uint64_t value = 0;
  uint64_t care = 0;
};

/// Aligned blocks from low upwards, each as large as alignment and the end allow.
std::vector<Cube> blockCover(uint64_t low, uint64_t high, int n) {
  const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  std::vector<Cube> cubes;
  uint64_t lo = low;
  while (lo <= high) {
    int size = 0;  // log2 of the block
    while (size < n && (lo & ((uint64_t{1} << (size + 1)) - 1)) == 0 && lo + ((uint64_t{1} << (size + 1)) - 1) <= high)
      ++size;
    const uint64_t free = (uint64_t{1} << size) - 1;
    cubes.push_back({lo & ~free, all & ~free});
    if (size >= n) break;
    const uint64_t next = lo + (uint64_t{1} << size);
    if (next == 0) break;
    lo = next;
  }
  return cubes;
}

/// Groups up to this many bits get the fewest products; wider ones their aligned blocks.
constexpr int kExactCoverBits = 8;

// Few products that cover low..high exactly. A cube lies inside the range when its
// smallest value (free bits 0) and its largest (free bits 1) do; the prime ones (no
// fixed bit can be freed) are enumerated, and the smallest set of them covering every
// value is searched, bounded by the best cover known and by a step budget: the result
// is never worse than the cover given, and the fewest where the search completes.
std::vector<Cube> fewestCubes(uint64_t low, uint64_t high, int n, std::vector<Cube> best) {
  const uint64_t all = (uint64_t{1} << n) - 1;
  auto inside = [&](uint64_t value, uint64_t care) { return value >= low && (value | (all & ~care)) <= high; };
  std::vector<Cube> primes;
  for (uint64_t care = 0; care <= all; ++care) {
    for (uint64_t value = care;; value = (value - 1) & care) {
      if (inside(value, care)) {
        bool prime = true;
        for (int b = 0; b < n && prime; ++b) {
          const uint64_t bit = uint64_t{1} << b;
          if ((care & bit) != 0 && inside(value & ~bit, care & ~bit)) prime = false;
        }
        if (prime) primes.push_back({value, care});
      }
      if (value == 0) break;
    }
  }
  const size_t count = static_cast<size_t>(high - low + 1);
  std::vector<std::vector<size_t>> coveredBy(count);
  for (size_t p = 0; p < primes.size(); ++p)
    for (uint64_t v = low; v <= high; ++v)
      if ((v & primes[p].care) == primes[p].value) coveredBy[static_cast<size_t>(v - low)].push_back(p);
  std::vector<int> covers(count, 0);
  // A greedy cover first (each time the prime that covers most of what is left): a
  // good bound for the search.
  {
    std::vector<Cube> greedy;
    std::vector<bool> done(count, false);
    size_t left = count;
    while (left > 0) {
      size_t bestPrime = 0;
      size_t bestGain = 0;
      for (size_t p = 0; p < primes.size(); ++p) {
        size_t gain = 0;
        for (uint64_t v = low; v <= high; ++v)
          if (!done[static_cast<size_t>(v - low)] && (v & primes[p].care) == primes[p].value) ++gain;
        if (gain > bestGain) {
          bestGain = gain;
          bestPrime = p;
        }
      }
      if (bestGain == 0) break;
      greedy.push_back(primes[bestPrime]);
      for (uint64_t v = low; v <= high; ++v) {
        if (!done[static_cast<size_t>(v - low)] && (v & primes[bestPrime].care) == primes[bestPrime].value) {
          done[static_cast<size_t>(v - low)] = true;
          --left;
        }
      }
    }
    if (left == 0 && greedy.size() < best.size()) best = std::move(greedy);
  }
  std::vector<size_t> chosen;
  long steps = 0;
  std::function<void()> search = [&]() {
    if (++steps > 20000 || chosen.size() + 1 >= best.size()) return;
    // The value covered least often decides the branch.
    size_t pick = count;
    for (size_t v = 0; v < count; ++v)
      if (covers[v] == 0 && (pick == count || coveredBy[v].size() < coveredBy[pick].size())) pick = v;
    for (const size_t p : coveredBy[pick]) {
      chosen.push_back(p);
      for (uint64_t v = low; v <= high; ++v)
        if ((v & primes[p].care) == primes[p].value) ++covers[static_cast<size_t>(v - low)];
      bool complete = std::find(covers.begin(), covers.end(), 0) == covers.end();
      if (complete) {
        if (chosen.size() < best.size()) {
          best.clear();
          for (const size_t q : chosen) best.push_back(primes[q]);
        }
      } else {
        search();
      }
      for (uint64_t v = low; v <= high; ++v)
        if ((v & primes[p].care) == primes[p].value) --covers[static_cast<size_t>(v - low)];
      chosen.pop_back();
    }
  };
  search();
  return best;
}

}  // namespace

std::vector<std::string> rangeCover(const DesignGroup& group, uint64_t low, uint64_t high) {
  const size_t n = group.members.size();
  // The rank (compressed bit) of each member.
  std::vector<int> bits;
  for (const GroupMember& m : group.members) bits.push_back(m.bit);
  std::vector<int> sorted = bits;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> rank(n);
  for (size_t k = 0; k < n; ++k)
    rank[k] = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), bits[k]) - sorted.begin());
  std::vector<Cube> cover = blockCover(low, high, static_cast<int>(n));
  if (cover.size() > 2 && n <= static_cast<size_t>(kExactCoverBits))
    cover = fewestCubes(low, high, static_cast<int>(n), std::move(cover));
  std::vector<std::string> cubes;
  for (const Cube& c : cover) {
    std::string cube(n, '-');
    for (size_t k = 0; k < n; ++k) {
      const uint64_t bit = uint64_t{1} << rank[k];
      if ((c.care & bit) != 0) cube[k] = (c.value & bit) != 0 ? '1' : '0';
    }
    cubes.push_back(cube);
  }
  return cubes;
}

Design readDesign(CompileState& state, std::string_view text, DesignModel model) {
  Reader reader(state, text, model);
  return reader.read();
}

}  // namespace frontend
