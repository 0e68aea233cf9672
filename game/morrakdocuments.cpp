/*
 * Builds the documents and maps that scripts describe step by step, then passes the finished one
 * to onShowDocument. A script takes a handle from doc_create, sizes the page list, sets images,
 * fonts, margins and text, and calls doc_show, which ends the handle. Handles are indices into the
 * documents list, so slots are emptied and reused but never shifted. The page count has to come
 * before the page details, because the image, font and margin setters change the whole document
 * when the page is outside the list.
 */
#include "morrak.h"

#include "world/world.h"

#include <algorithm>

namespace {

// The page of that number, or null for one outside the page list.
DocumentMenu::Page* pageOf(DocumentMenu::Show& doc, int page) {
  if (page < 0 || size_t(page) >= doc.pages.size()) return nullptr;
  return &doc.pages[size_t(page)];
}

// The product is formed in 64 bits, where two ints cannot overflow, and its low 32 bits are kept:
// 100000 * 50000 gives 705032704.
int32_t wrapProduct(int a, int b) {
  // Script values can overflow a 32-bit product; wrap it as the game's arithmetic did.
  return int32_t(uint32_t(int64_t(a) * int64_t(b)));
}

}  // namespace

// Takes the first empty slot before growing the list: with slots 0 and 2 in use, the new handle is
// 1.
int Morrak::doc_create() {
  auto doc = std::make_unique<DocumentMenu::Show>();
  for (size_t i = 0; i < documents.size(); ++i) {
    if (documents[i] == nullptr) {
      documents[i] = std::move(doc);
      return int(i);
    }
  }
  documents.push_back(std::move(doc));
  return int(documents.size() - 1);
}

int Morrak::doc_createmap() {
  return doc_create();
}

void Morrak::doc_setpage(int handle, int page, std::string_view img, int /*scale*/) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  if (auto* p = pageOf(*doc, page)) {
    p->img = img;
    p->flg = DocumentMenu::Flags(p->flg | DocumentMenu::F_Backgr);
  } else {
    doc->img = img;
  }
}

// Pages below the new count keep their content. A negative count, or one above 1023, leaves the
// list as it was.
void Morrak::doc_setpages(int handle, int count) {
  auto& doc = getDocument(handle);
  if (doc == nullptr || count < 0 || count > 1023) return;
  doc->pages.resize(size_t(count));
}

// Text for a page outside the list is dropped; there is no document-wide fallback here.
void Morrak::doc_printline(int handle, int page, std::string_view text) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  if (auto* p = pageOf(*doc, page)) {
    p->text.append(text);
    p->text += '\n';
  }
}

void Morrak::doc_printlines(int handle, int page, std::string_view text) {
  doc_printline(handle, page, text);
}

void Morrak::doc_setmargins(int handle, int page, int left, int top, int right, int bottom, int mul) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  Vantor::Margin m;
  m.left   = wrapProduct(left, mul);
  m.top    = wrapProduct(top, mul);
  m.right  = wrapProduct(right, mul);
  m.bottom = wrapProduct(bottom, mul);
  if (auto* p = pageOf(*doc, page)) {
    p->margins = m;
    // Or-ed in, so the page keeps the flags set earlier for its image or font.
    p->flg     = DocumentMenu::Flags(p->flg | DocumentMenu::F_Margin);
  } else {
    doc->margins = m;
  }
}

void Morrak::doc_setfont(int handle, int page, std::string_view font) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  if (auto* p = pageOf(*doc, page)) {
    p->font = font;
    p->flg  = DocumentMenu::Flags(p->flg | DocumentMenu::F_Font);
  } else {
    doc->font = font;
  }
}

// Compares only the part after the last backslash, with ASCII capitals lowered: `A\B.ZEN` is
// matched as `b.zen`. Without a world, showPlayer keeps its value.
void Morrak::doc_setlevel(int handle, std::string_view level) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  if (auto sep = level.rfind('\\'); sep != std::string_view::npos) level = level.substr(sep + 1);
  std::string name(level);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (const World* w = world()) doc->showPlayer = w->name() == name;
}

void Morrak::doc_setlevelcoords(int handle, int left, int top, int right, int bottom) {
  auto& doc = getDocument(handle);
  if (doc == nullptr) return;
  // Differences of script values wrap like the products of the margins.
  doc->wbounds = Vantor::Rect(left, top, int32_t(uint32_t(right) - uint32_t(left)),
                              int32_t(uint32_t(bottom) - uint32_t(top)));
}

// Trailing empty slots are trimmed afterwards, but gaps in the middle stay, so the handles of
// other open documents remain valid.
void Morrak::doc_show(int handle) {
  auto& doc = getDocument(handle);
  if (doc != nullptr) {
    // Out of its slot first: a handler may create documents and so move the list.
    const std::unique_ptr<DocumentMenu::Show> shown = std::move(doc);
    onShowDocument(*shown);
  }
  while (!documents.empty() && documents.back() == nullptr) documents.pop_back();
}
