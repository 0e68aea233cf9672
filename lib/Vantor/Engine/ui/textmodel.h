#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/size.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/undostack.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor {

class Painter;

// The text of a control: UTF-8 bytes split into lines, with a font. Offsets count bytes, steps
// count code points. It measures itself lazily, maps between pixels and cursors, draws its glyphs,
// its cursor bar and its selection, and carries the edits of the text inputs.
//
// Text need not be valid UTF-8: a byte that starts no sequence is one step wide and has neither
// pixels nor advance, and a sequence that would swallow a line feed ends before it, so every walk
// moves and every line feed splits a line. Edits take any cursor: it is mapped to a byte with
// cursorCast, which stops at the end of the text.
class VANTOR_API TextModel {
 public:
  struct Cursor {
    std::size_t line   = 0;
    std::size_t offset = 0;

    friend constexpr auto operator<=>(const Cursor&, const Cursor&) = default;
  };

  // The cached measurement: it matches the text and font while `actual` is set.
  struct Sz {
    Size sizeHint;
    std::int32_t wrapHeight = 0;
    bool actual             = false;
  };

  struct Line {
    const char* txt  = nullptr;
    std::size_t size = 0;
  };

  class CommandInsert;
  class CommandReplace;
  class CommandErase;

  // What failed conversions return.
  static constexpr Cursor invalidCursor{std::size_t(-1), std::size_t(-1)};

  TextModel();
  explicit TextModel(const char* str);
  // The index points into the text, so a copy builds its own.
  TextModel(const TextModel& other);
  TextModel(TextModel&& other) noexcept;
  TextModel& operator=(const TextModel& other);
  TextModel& operator=(TextModel&& other) noexcept;
  ~TextModel();

  void setText(const char* str);
  const char* c_str() const;
  std::size_t size() const;
  bool isEmpty() const { return size() == 0; }

  void setFont(const Font& f);
  const Font& font() const { return fnt; }

  void insert(const char* str, Cursor where);
  void erase(Cursor a, Cursor b);
  void erase(Cursor c, std::size_t n);
  void replace(const char* str, Cursor a, Cursor b);
  void fetch(Cursor a, Cursor b, std::string& out) const;
  // Without a terminator.
  void fetch(Cursor a, Cursor b, char* out) const;

  Cursor advance(Cursor c, std::int32_t n) const;
  std::size_t cursorCast(Cursor c) const;
  Cursor cursorCast(std::size_t i) const;
  bool isValid(Cursor c) const;
  Cursor clamp(const Cursor& c) const;
  Cursor charAt(int x, int y) const;
  Cursor charAt(const Point& p) const { return charAt(p.x, p.y); }
  Cursor charAt(std::size_t i) const;
  Point mapToCoords(Cursor c) const;

  const Size& sizeHint() const;
  Size wrapSize() const;
  void calcSize() const;
  Sz calcSize(const Font& f) const;
  int w() const { return sizeHint().w; }
  int h() const { return sizeHint().h; }

  // (x, y) is on the baseline of the first line.
  void paint(Painter& p, const Font& f, const Color& c, int x, int y) const;
  void paint(Painter& p, const Color& c, int x, int y) const { paint(p, fnt, c, x, y); }
  // (x, y) is the top-left corner of the text.
  void drawCursor(Painter& p, int x, int y, Cursor c) const;
  void drawCursor(Painter& p, int x, int y, Cursor s, Cursor e) const;

 private:
  void buildIndex();
  void changed();
  std::size_t lineStart(std::size_t l) const { return std::size_t(line[l].txt - txt.data()); }
  // The byte of the next or previous step from byte i.
  std::size_t stepForward(std::size_t i) const;
  std::size_t stepBack(std::size_t i) const;
  void implReplace(std::size_t from, std::size_t to, const char* str);

  mutable Sz sz;
  std::vector<char> txt;
  std::vector<Line> line;
  Font fnt;
};

// Inserts a text at a cursor.
class VANTOR_API TextModel::CommandInsert : public UndoStack<TextModel>::Command {
 public:
  CommandInsert(const char* text, Cursor where);

  void redo(TextModel& subj) override;
  void undo(TextModel& subj) override;

 private:
  const char* text() const { return txtShort[0] != '\0' ? txtShort : txt.c_str(); }

  Cursor where;
  std::string txt;
  char txtShort[3] = {};

  friend struct TextCommandTestAccess;
};

// Replaces the text between two cursors.
class VANTOR_API TextModel::CommandReplace : public UndoStack<TextModel>::Command {
 public:
  CommandReplace(const char* text, Cursor begin, Cursor end);

  void redo(TextModel& subj) override;
  void undo(TextModel& subj) override;

 private:
  const char* text() const { return txtShort[0] != '\0' ? txtShort : txt.c_str(); }

  Cursor begin, end;
  std::string txt;
  char txtShort[3] = {};
  std::string prev;

  friend struct TextCommandTestAccess;
};

// Erases the text between two cursors.
class VANTOR_API TextModel::CommandErase : public UndoStack<TextModel>::Command {
 public:
  CommandErase(Cursor begin, Cursor end);

  void redo(TextModel& subj) override;
  void undo(TextModel& subj) override;

 private:
  Cursor begin, end;
  std::string prev;
  char prevShort[3] = {};

  friend struct TextCommandTestAccess;
};

}  // namespace Vantor
