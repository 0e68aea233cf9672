// Random edits, casts, hit tests and undo/redo over random bytes, invalid UTF-8 included; the
// sanitizers watch the memory, the checks the line index after every step.
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/undostack.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/textfont.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Vantor;
using C = TextModel::Cursor;

namespace {

// Bytes with many line feeds, lead bytes and continuation bytes, and no NUL.
std::string randomText(std::mt19937& rng, std::size_t maxLen) {
  static const unsigned char pool[] = {'a',  'b',  'e',  ' ',  '\n', '\n', 0xC3, 0xA9, 0x80, 0xBF,
                                       0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0xF8, 0xFF, 0xC0, 'd'};
  std::string s(std::uniform_int_distribution<std::size_t>(0, maxLen)(rng), 'a');
  for (char& c : s) c = char(pool[std::uniform_int_distribution<std::size_t>(0, sizeof(pool) - 1)(rng)]);
  return s;
}

C randomCursor(std::mt19937& rng, const TextModel& m) {
  switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:
      return TextModel::invalidCursor;
    case 1:
      return C{std::uniform_int_distribution<std::size_t>(0, 40)(rng),
               std::uniform_int_distribution<std::size_t>(0, 400)(rng)};
    default: {
      const C c = m.cursorCast(std::uniform_int_distribution<std::size_t>(0, m.size())(rng));
      return c == TextModel::invalidCursor ? C{0, 0} : c;
    }
  }
}

// The index matches the bytes: a line per line feed plus one, each running from after the last
// line feed to the next one, and every valid cursor maps back and forth.
void checkIndex(const TextModel& m, const std::string& bytes) {
  ASSERT_EQ(m.size(), bytes.size());
  ASSERT_EQ(std::string(m.c_str(), m.size()), bytes);
  ASSERT_EQ(m.c_str()[m.size()], '\0');
  if (!m.isValid(C{0, 0})) return;  // a model without bytes
  const std::size_t lines = std::size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  ASSERT_EQ(m.clamp(C{std::size_t(-1), 0}).line + 1, lines);
  std::size_t start = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    const std::size_t end  = std::min(bytes.find('\n', start), bytes.size());
    const std::size_t size = end - start;
    ASSERT_EQ(m.clamp(C{l, std::size_t(-1)}).offset, size) << l;
    ASSERT_EQ(m.cursorCast(C{l, 0}), start);
    ASSERT_EQ(m.cursorCast(start), (C{l, 0}));
    ASSERT_EQ(m.cursorCast(end), (C{l, size}));
    start = end + 1;
  }
}

TEST(TextModelRandom, EditsCastsHitsAndUndoKeepTheIndexWhole) {
  std::mt19937 rng(20261215);
  // The atlas first: the font's cached glyphs hold places in it.
  TextureAtlas atlas;
  vantor_kit::RecordingPaintDevice dev;
  const Font font = vantor_kit::textFont();

  for (int round = 0; round < 60; ++round) {
    TextModel m;
    if (round % 3 != 0) m.setText(randomText(rng, 60).c_str());
    m.setFont(font);
    std::unique_ptr<UndoStack<TextModel>> stack;
    // Direct edits leave the commands' places behind, so they start a history of their own.
    const auto fresh = [&] {
      stack = std::make_unique<UndoStack<TextModel>>();
      stack->setMaxDepth(std::size_t(std::uniform_int_distribution<int>(0, 12)(rng)));
    };
    fresh();

    for (int step = 0; step < 200; ++step) {
      UndoStack<TextModel>& undo = *stack;
      const int op               = std::uniform_int_distribution<int>(0, 13)(rng);
      const std::string t        = randomText(rng, 6);
      const C a = randomCursor(rng, m), b = randomCursor(rng, m);
      switch (op) {
        case 0:
          m.insert(t.c_str(), a);
          fresh();
          break;
        case 1:
          m.erase(a, b);
          fresh();
          break;
        case 2:
          m.erase(a, std::size_t(std::uniform_int_distribution<int>(-5, 5)(rng)));
          fresh();
          break;
        case 3:
          m.replace(t.c_str(), a, b);
          fresh();
          break;
        case 4:
        case 5:
          undo.push(m, new TextModel::CommandInsert(t.c_str(), a));
          break;
        case 6:
          undo.push(m, new TextModel::CommandReplace(t.c_str(), a, b));
          break;
        case 7:
          undo.push(m, new TextModel::CommandErase(a, b));
          break;
        case 8:
        case 9: {
          // An undo of a command brings back the exact bytes from before it.
          TextModel copy = m;
          undo.undo(m);
          undo.redo(m);
          EXPECT_EQ(std::string(m.c_str(), m.size()), std::string(copy.c_str(), copy.size()));
          break;
        }
        case 10: {
          const int n = std::uniform_int_distribution<int>(-8, 8)(rng);
          const C c   = m.advance(a, n);
          if (m.isValid(C{0, 0})) {
            EXPECT_TRUE(m.isValid(c));
          }
          break;
        }
        case 11: {
          const C c = m.charAt(std::uniform_int_distribution<int>(-20, 200)(rng),
                               std::uniform_int_distribution<int>(-20, 200)(rng));
          if (m.isValid(C{0, 0})) {
            EXPECT_TRUE(m.isValid(c));
          }
          (void)m.mapToCoords(a);
          (void)m.charAt(std::size_t(std::uniform_int_distribution<int>(0, 300)(rng)));
          break;
        }
        case 12: {
          std::string out;
          m.fetch(a, b, out);
          EXPECT_LE(out.size(), m.size());
          (void)m.sizeHint();
          (void)m.wrapSize();
          break;
        }
        default: {
          dev.calls.clear();
          dev.points.clear();
          PaintEvent e(dev, atlas, 300, 200);
          Painter p(e, Painter::Preserve);
          m.paint(p, Color(1, 1, 1, 1), 3, 20);
          m.drawCursor(p, 3, 4, a);
          m.drawCursor(p, 3, 4, a, b);
          break;
        }
      }
      checkIndex(m, std::string(m.c_str(), m.size()));
      if (HasFatalFailure()) return;
    }
    // Undo everything the stack still holds, then redo it all: the same text again.
    const std::string last(m.c_str(), m.size());
    for (int i = 0; i < 20; ++i) stack->undo(m);
    checkIndex(m, std::string(m.c_str(), m.size()));
    for (int i = 0; i < 20; ++i) stack->redo(m);
    EXPECT_EQ(std::string(m.c_str(), m.size()), last);
  }
}

}  // namespace
