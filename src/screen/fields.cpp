// Entry fields edited under a picture mask, and the default form that runs them.

#include <algorithm>
#include <cstring>

#include "screen/screen_impl.h"

namespace screen {

namespace {

// These picture characters open a position for editing; any other is fixed text that the cursor
// skips.
bool isEditable(char m) { return m == 'X' || m == 'x' || m == 'A' || m == 'a' || m == '9' || m == '#'; }
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

/// The character a key stores under a picture character, or -1 when the key does not fit.
int accepted(char picture, int k) {
  switch (picture) {
    case 'X': return upper(k);
    case 'x': return k;
    case 'A': return isLetter(k) ? upper(k) : -1;
    case 'a': return isLetter(k) ? k : -1;
    case '9': return (k >= '0' && k <= '9') ? k : -1;
    default: return -1;  // '#' is a numeric field's digit; fixed text takes nothing
  }
}

// Keys that end the editing of one field; runForm decides where each of them leads.
bool isExitKey(KeyCode k) {
  return k == key::Up || k == key::Down || k == key::PgUp || k == key::PgDn || k == key::Esc ||
         k == key::CtrlEnter || k == key::Enter;
}

/// The last position of the run of identical picture characters that starts at or before p.
int runEnd(const EntryField& f, int p) {
  // Under the mask 99/99 the run from position 0 ends at 1, and the run from 3 ends at 4, so
  // shifting never crosses fixed text.
  int end = p;
  while (end + 1 < f.length && f.mask[static_cast<size_t>(end + 1)] == f.mask[static_cast<size_t>(p)]) ++end;
  return end;
}

/// Deletes the character at p: the rest of its run moves left and the run ends in a blank.
void deleteAt(EntryField& f, int p) {
  // With 12/34 under 99/99, deleting at 0 gives "2 /34".
  const int end = runEnd(f, p);
  for (int i = p; i < end; ++i) f.edit[static_cast<size_t>(i)] = f.edit[static_cast<size_t>(i + 1)];
  f.edit[static_cast<size_t>(end)] = ' ';
}

/// Makes room at p: the rest of its run moves right, its last character is lost.
void insertAt(EntryField& f, int p, char c) {
  const int end = runEnd(f, p);
  // Copies from the end downwards, since the other direction would overwrite characters not yet
  // moved. Inserting 5 at 0 into 12/34 gives 51/34.
  for (int i = end; i > p; --i) f.edit[static_cast<size_t>(i)] = f.edit[static_cast<size_t>(i - 1)];
  f.edit[static_cast<size_t>(p)] = c;
}

}  // namespace

void Screen::Impl::drawField(EntryField& f, int attr, int from) {
  if (!isOpen(f.window)) return;
  const WindowEntry& w = slots[f.window];
  if (attr < 0) attr = w.text;
  // Limited by the display width and by what is left after the scroll offset.
  const int count = std::min(f.width, f.length - from);
  if (count > 0) writeRaw(f.window, f.row, f.column, std::string_view(f.edit).substr(static_cast<size_t>(from), static_cast<size_t>(count)), attr);
}

void Screen::Impl::showField(EntryField& f, int attr) {
  if (!isOpen(f.window)) return;
  // Draws from position 0, so a field that scrolled during editing shows its beginning again.
  drawField(f, attr, 0);
  ownerScreen->setWindowCursor(f.window, f.row, f.column);
}

// Edits only f.edit and returns the key that ended the edit; the caller's buffer is written later
// by runForm. The field's window must be open. Each call starts unscrolled at the first editable
// position.
int Screen::Impl::editField(EntryField& f) {
  Screen& screen = *ownerScreen;
  const WindowEntry& w = slots[f.window];
  const int editAttr = f.editAttr < 0 ? w.highlight : f.editAttr;
  int first = -1, last = -1;
  for (int i = 0; i < f.length; ++i) {
    if (isEditable(f.mask[static_cast<size_t>(i)])) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // Finds the next editable position past any fixed text, or -1 when there is none.
  auto next = [&](int p) {
    for (int i = p + 1; i <= last; ++i)
      if (isEditable(f.mask[static_cast<size_t>(i)])) return i;
    return -1;
  };
  auto previous = [&](int p) {
    for (int i = p - 1; i >= first && i >= 0; --i)
      if (isEditable(f.mask[static_cast<size_t>(i)])) return i;
    return -1;
  };
  int cursor = std::max(first, 0);
  f.view = 0;
  bool keyTaken = false;   // a cursor, editing or printable key was taken in this edit
  bool lastTyped = false;  // the last position holds a character typed since the last deletion
  // Scrolls just far enough to keep the cursor visible: with width 5, view 0 and cursor 7 the view
  // becomes 3.
  auto follow = [&]() {
    if (cursor < f.view) f.view = cursor;
    if (cursor >= f.view + f.width) f.view = cursor - f.width + 1;
  };
  auto show = [&]() {
    drawField(f, editAttr, f.view);
    screen.setWindowCursor(f.window, f.row, f.column + cursor - f.view);
  };
  show();
  for (;;) {
    const KeyCode k = screen.getKey();
    if (isExitKey(k)) return k;
    // A mask without an editable position takes only exit keys.
    if (first < 0) {
      screen.beep();
      continue;
    }
    if (k == key::Left || k == key::Right) {
      keyTaken = true;
      const int to = k == key::Left ? previous(cursor) : next(cursor);
      if (to < 0) {
        screen.beep();
        continue;
      }
      cursor = to;
    } else if (k == key::Del) {
      keyTaken = true;
      deleteAt(f, cursor);
      lastTyped = false;
    } else if (k == key::Backspace) {
      keyTaken = true;
      if (cursor <= first) {
        screen.beep();
        continue;
      }
      // At the last position, or in the last visible column before any scrolling, a filled
      // character is blanked in place and the cursor stays. This matches typing, which leaves the
      // cursor on the last position.
      const bool lastColumnUnscrolled = f.view == 0 && cursor - f.view == f.width - 1;
      if ((cursor == last || lastColumnUnscrolled) && f.edit[static_cast<size_t>(cursor)] != ' ') {
        f.edit[static_cast<size_t>(cursor)] = ' ';
      } else if (cursor >= f.width) {
        // Beyond the first screenful the character is blanked without moving the rest, and the
        // view is set so that the cursor lands in the last visible column.
        f.edit[static_cast<size_t>(cursor)] = ' ';
        cursor = previous(cursor);
        f.view = std::max(0, cursor - f.width + 1);
      } else {
        // The ordinary case: "ABC " with the cursor on C becomes "AC  " with the cursor still on
        // C. previous() cannot fail, as the cursor is past first.
        cursor = previous(cursor);
        deleteAt(f, cursor);
      }
      lastTyped = false;
    } else if (k == key::Ins) {
      keyTaken = true;
      // Kept in the Impl, so the mode carries over to the next field and form.
      insertMode = !insertMode;
    } else if (k < 32 || k > 127) {
      screen.beep();
      continue;
    } else {
      // Clears only if the first key is a printable one; after a cursor or editing key the old
      // text stays and is edited.
      if ((f.flags & ff::ClearOnFirstKey) && !keyTaken) {
        bool any = false;
        for (int i = first; i <= last; ++i)
          any |= isEditable(f.mask[static_cast<size_t>(i)]) && f.edit[static_cast<size_t>(i)] != ' ';
        if (any) {
          for (int i = first; i <= last; ++i)
            if (isEditable(f.mask[static_cast<size_t>(i)])) f.edit[static_cast<size_t>(i)] = ' ';
          cursor = first;
          f.view = 0;
          show();
        }
      }
      const int c = accepted(f.mask[static_cast<size_t>(cursor)], k);
      // The cursor does not leave the last position after typing there, so lastTyped prevents
      // further keys from overwriting it until something is deleted or typed elsewhere.
      if (c < 0 || (cursor == last && lastTyped)) {
        screen.beep();
        continue;
      }
      keyTaken = true;
      if (insertMode) {
        insertAt(f, cursor, static_cast<char>(c));
      } else {
        f.edit[static_cast<size_t>(cursor)] = static_cast<char>(c);
      }
      if (cursor == last) {
        lastTyped = true;
        // Returns Enter as if it had been pressed, after drawing the final character.
        if (f.flags & ff::AutoAccept) {
          follow();
          show();
          return key::Enter;
        }
      } else {
        lastTyped = false;
        cursor = next(cursor);
      }
    }
    follow();
    show();
  }
}

int Screen::addTextField(int row, int column, char* text, const char* mask) {
  return addField(row, column, text, mask, FieldOptions{});
}

int Screen::addField(int row, int column, char* text, const char* mask, const FieldOptions& options) {
  Impl& s = *impl_;
  if (text == nullptr) return s.fail(err::BadArgument, -1);
  if (!s.isOpen(s.current)) return s.fail(err::NotOpen, -1);
  const WindowEntry& w = s.slots[s.current];
  if (row < 0 || row >= w.rows || column < 0 || column >= w.columns) return s.fail(err::BadArgument, -1);
  EntryField f;
  f.window = s.current;
  f.row = row;
  f.column = column;
  // Only the pointer is kept, so the caller's buffer must stay valid until runForm returns.
  f.callerText = text;
  // The text's length is the field's capacity, so an empty field has to be passed as blanks. The
  // mask can shorten it: 10 characters under a mask of 8 give 8.
  const int textLength = static_cast<int>(std::strlen(text));
  f.mask = mask ? std::string(mask) : std::string(static_cast<size_t>(textLength), 'x');
  f.length = std::min(textLength, static_cast<int>(f.mask.size()));
  f.mask.resize(static_cast<size_t>(f.length));
  // A field longer than its display length scrolls inside it; it never runs off its buffer row.
  f.width = options.displayLength > 0 ? std::min(options.displayLength, f.length) : f.length;
  f.width = std::min(f.width, w.columns - column);
  f.edit.assign(text, static_cast<size_t>(f.length));
  // Fixed mask characters replace whatever the text holds at their positions.
  for (int i = 0; i < f.length; ++i)
    if (!isEditable(f.mask[static_cast<size_t>(i)])) f.edit[static_cast<size_t>(i)] = f.mask[static_cast<size_t>(i)];
  f.flags = options.flags;
  f.editAttr = options.editAttr;
  f.restAttr = options.restAttr;
  f.hasHelpText = options.helpText != nullptr;
  if (options.helpText) f.helpText = options.helpText;
  f.helpContext = options.helpContext;
  f.validator = options.validator;
  s.fields.push_back(std::move(f));
  // Taken after the push, as f has been moved from and growth may relocate the fields.
  EntryField& added = s.fields.back();
  s.showField(added, options.restAttr < 0 ? w.dim : options.restAttr);
  return 0;
}

// Runs the added fields in order of addition and returns the key that ended the form. Esc discards
// the edits, any other ending stores them all; in both cases the field list is emptied, so the
// next form must add its fields again.
int Screen::runForm() {
  Impl& s = *impl_;
  if (s.fields.empty()) return s.fail(err::NoForm, kNoForm);
  const WindowId before = s.current;
  const int count = static_cast<int>(s.fields.size());
  const void* outerContext = s.helpContext;
  int index = 0;
  KeyCode k = key::Esc;
  for (;;) {
    EntryField& f = s.fields[static_cast<size_t>(index)];
    if (!s.isOpen(f.window)) {
      // Its window went away: the field cannot be edited.
      s.lastError = err::NotAField;
      // Skips forward; with no field left the form ends as if by Enter, so the other fields are
      // still stored.
      if (++index >= count) {
        k = key::Enter;
        break;
      }
      continue;
    }
    selectWindow(f.window);
    if (f.hasHelpText && window(s.helpLineWindow)) showHelpText(f.helpText.c_str(), -1);
    s.helpContext = f.helpContext ? f.helpContext : outerContext;
    k = static_cast<KeyCode>(s.editField(f));
    const WindowEntry& w = s.slots[f.window];
    s.showField(f, f.restAttr < 0 ? w.dim : f.restAttr);
    // A refused value keeps the index, so the same field is edited again. Esc bypasses the
    // validator, so the user can always leave.
    if (k != key::Esc && f.validator && !f.validator(f.edit.c_str())) {
      beep();
      continue;
    }
    if (k == key::Esc || k == key::CtrlEnter) break;
    if (k == key::Enter) {
      // Enter on the last field ends the form, whereas Down stays there.
      if (++index >= count) break;
    } else if (k == key::Down) {
      index = std::min(index + 1, count - 1);
    } else if (k == key::Up) {
      index = std::max(index - 1, 0);
    } else if (k == key::PgDn || k == key::PgUp) {
      const WindowId here = f.window;
      int to = -1;
      if (k == key::PgDn) {
        for (int i = index + 1; i < count && to < 0; ++i)
          if (s.fields[static_cast<size_t>(i)].window != here) to = i;
      } else {
        // Goes back past the fields of this window, then to the first field of the group before.
        // With windows A A B B and index 3, i stops at 1 and then at 0.
        int i = index - 1;
        while (i >= 0 && s.fields[static_cast<size_t>(i)].window == here) --i;
        if (i >= 0) {
          const WindowId there = s.fields[static_cast<size_t>(i)].window;
          while (i > 0 && s.fields[static_cast<size_t>(i - 1)].window == there) --i;
          to = i;
        }
      }
      if (to < 0) {
        beep();
      } else {
        index = to;
      }
    }
  }
  if (k != key::Esc) {
    // Copies exactly length characters and no terminator. As length never exceeds the original
    // text, the buffer's own NUL stays in place.
    for (const EntryField& f : s.fields) std::memcpy(f.callerText, f.edit.data(), static_cast<size_t>(f.length));
  }
  s.helpContext = outerContext;
  s.fields.clear();
  // The window that was current before may have been closed meanwhile.
  if (s.isOpen(before)) selectWindow(before);
  return k;
}

bool Screen::fieldInsertMode() const { return impl_->insertMode; }

}  // namespace screen
