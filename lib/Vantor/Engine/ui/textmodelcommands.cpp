#include "textmodel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vantor {
namespace {

// Up to two bytes go to the short array, longer texts to the string.
void storeText(const char* text, std::string& txt, char (&txtShort)[3]) {
  if (text == nullptr) text = "";
  const std::size_t n = std::strlen(text);
  if (n <= 2)
    std::memcpy(txtShort, text, n);
  else
    txt = text;
}

// Where an edit at c really happened: a model without bytes takes every edit at its start, and
// any other cursor stands for the byte cursorCast gives it. Undo then erases what redo inserted.
TextModel::Cursor placed(const TextModel& m, TextModel::Cursor c) {
  if (m.cursorCast(std::size_t(0)) == TextModel::invalidCursor) return {0, 0};
  return m.cursorCast(m.cursorCast(c));
}

// Both ends placed; placing may reorder cursors whose offsets ran past their lines.
void placeRange(const TextModel& m, TextModel::Cursor& begin, TextModel::Cursor& end) {
  begin = placed(m, begin);
  end   = placed(m, end);
  if (end < begin) std::swap(begin, end);
}

}  // namespace

TextModel::CommandInsert::CommandInsert(const char* text, Cursor where) : where(where) {
  storeText(text, txt, txtShort);
}

void TextModel::CommandInsert::redo(TextModel& subj) {
  where = placed(subj, where);
  subj.insert(text(), where);
}

void TextModel::CommandInsert::undo(TextModel& subj) {
  const std::size_t from = subj.cursorCast(where);
  subj.erase(subj.cursorCast(from), subj.cursorCast(std::min(from + std::strlen(text()), subj.size())));
}

TextModel::CommandReplace::CommandReplace(const char* text, Cursor begin, Cursor end)
    : begin(std::min(begin, end)), end(std::max(begin, end)) {
  storeText(text, txt, txtShort);
}

void TextModel::CommandReplace::redo(TextModel& subj) {
  placeRange(subj, begin, end);
  prev.clear();
  subj.fetch(begin, end, prev);
  subj.replace(text(), begin, end);
}

void TextModel::CommandReplace::undo(TextModel& subj) {
  const std::size_t from = subj.cursorCast(begin);
  subj.replace(prev.c_str(), subj.cursorCast(from),
               subj.cursorCast(std::min(from + std::strlen(text()), subj.size())));
}

TextModel::CommandErase::CommandErase(Cursor begin, Cursor end)
    : begin(std::min(begin, end)), end(std::max(begin, end)) {}

void TextModel::CommandErase::redo(TextModel& subj) {
  placeRange(subj, begin, end);
  prev.clear();
  std::memset(prevShort, 0, sizeof(prevShort));
  const std::size_t from = subj.cursorCast(begin), to = subj.cursorCast(end);
  if (to - from > 2)
    subj.fetch(begin, end, prev);
  else
    subj.fetch(begin, end, prevShort);
  subj.erase(begin, end);
}

void TextModel::CommandErase::undo(TextModel& subj) {
  const char* saved = prevShort[0] != '\0' ? prevShort : prev.c_str();
  // Nothing was erased: inserting nothing would still give a model without bytes a first line.
  if (*saved == '\0') return;
  subj.insert(saved, begin);
}

}  // namespace Vantor
