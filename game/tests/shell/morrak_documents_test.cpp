/*
 * Drives the DOC_ externals through a script machine and checks the documents that Morrak keeps
 * for them. A script addresses a document by the integer handle that create() returns, which is
 * also its slot in the list. doc() runs an external on that handle, at() looks at the live
 * document, and showing it sends it to the bound receiver and frees the slot. Most tests probe the
 * edges: reused slots, bad handles, page numbers out of range and products that overflow.
 */
#include "morrakfixture.h"

#include <game_kit/scriptimages.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

using morrakfixture::MorrakFixture;

// Keeps copies, because the document behind the reference is freed once it has been shown.
struct Shown {
  void document(const DocumentMenu::Show& d) { docs.push_back(d); }
  std::vector<DocumentMenu::Show> docs;
};

class MorrakDocuments : public MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    vm = vmOf(game_kit::externalsScript());
    morrak->onShowDocument.bind(&shown, &Shown::document);
  }
  // The machine is released first, while everything the base fixture tears down still exists.
  void TearDown() override {
    vm.reset();
    MorrakFixture::TearDown();
  }

  // Takes the new handle off the machine's stack, where it would otherwise stay for the next pop.
  int create(const char* which = "DOC_CREATE") {
    call(*vm, which);
    return vm->pop_int();
  }
  template <typename... A>
  void doc(std::string_view ext, const A&... args) {
    invoke(*vm, ext, args...);
  }
  // Call it with a live handle only: the expectation names a bad one but does not stop the
  // dereference.
  DocumentMenu::Show& at(int h) {
    auto& d = morrak->getDocument(h);
    EXPECT_NE(d, nullptr) << h;
    return *d;
  }
  // Counts freed slots too, as long as a live document follows them.
  size_t slots() { return morrak->docs().size(); }

  Shown shown;
  std::unique_ptr<skarda::DaedalusVm> vm;
};

TEST_F(MorrakDocuments, HandlesReuseFreedSlotsAndTheListIsTrimmed) {
  EXPECT_EQ(create(), 0);
  EXPECT_EQ(create("DOC_CREATEMAP"), 1);
  doc("DOC_SHOW", 1);
  // Document 1 was the last, so its slot is cut off and the next create() gets 1 again.
  EXPECT_EQ(slots(), 1u);
  EXPECT_EQ(create(), 1);
  doc("DOC_SHOW", 0);
  // The slot stays while a later document lives.
  EXPECT_EQ(slots(), 2u);
  EXPECT_EQ(create(), 0);
  EXPECT_EQ(shown.docs.size(), 2u);

  // Show the last one while the one before it is freed: both slots go.
  EXPECT_EQ(create(), 2);
  // Freeing 1 leaves a hole below 2; freeing 2 then trims both, and only slot 0 remains.
  doc("DOC_SHOW", 1);
  doc("DOC_SHOW", 2);
  EXPECT_EQ(slots(), 1u);
}

TEST_F(MorrakDocuments, InvalidHandlesDoNothing) {
  for (int i = 0; i < 3; ++i) create();
  // 3 is the first handle past the end, 7 lies further out, and the other two are negative.
  for (int h : {7, -1, 3, INT_MIN}) {
    doc("DOC_SETPAGES", h, 2);
    doc("DOC_SETPAGE", h, -1, "x.tga", 1);
    doc("DOC_SETFONT", h, -1, "f.tga");
    doc("DOC_SETMARGINS", h, -1, 1, 2, 3, 4, 5);
    doc("DOC_PRINTLINE", h, 0, "t");
    doc("DOC_PRINTLINES", h, 0, "t");
    doc("DOC_SETLEVEL", h, "w.zen");
    doc("DOC_SETLEVELCOORDS", h, 1, 2, 3, 4);
    doc("DOC_SHOW", h);
  }
  EXPECT_TRUE(shown.docs.empty());
  EXPECT_EQ(slots(), 3u);
  for (int h = 0; h < 3; ++h) {
    EXPECT_TRUE(at(h).pages.empty());
    EXPECT_TRUE(at(h).img.empty());
  }
  // A freed handle is invalid too.
  doc("DOC_SHOW", 1);
  // Slot 1 still exists because document 2 follows it, but it holds nothing, so the second show
  // sends nothing.
  doc("DOC_SETPAGES", 1, 2);
  doc("DOC_SHOW", 1);
  EXPECT_EQ(shown.docs.size(), 1u);
}

TEST_F(MorrakDocuments, PageCountsOutsideTheirRangeChangeNothing) {
  const int h = create();
  struct Case {
    int count;
    size_t pages;
  };
  // The rows run in order on one document. Counts from 0 to 1023 are taken; 1024 and -1 leave the
  // 3 pages alone. Shrinking to 1 keeps the text of page 0.
  const Case cases[] = {{3, 3}, {1024, 3}, {-1, 3}, {1023, 1023}, {1, 1}, {0, 0}};
  doc("DOC_SETPAGES", h, 3);
  doc("DOC_PRINTLINE", h, 0, "kept");
  for (const Case& c : cases) {
    doc("DOC_SETPAGES", h, c.count);
    EXPECT_EQ(at(h).pages.size(), c.pages) << c.count;
    if (c.count == 1) {
      EXPECT_EQ(at(h).pages[0].text, "kept\n");
    }
  }
}

TEST_F(MorrakDocuments, PageOrDocumentValues) {
  const int h = create();
  doc("DOC_SETPAGES", h, 2);
  // A page number outside 0 to 1 sets the value of the document itself, so the next line, with
  // page 2, overwrites this picture.
  doc("DOC_SETPAGE", h, -1, "doc.tga", 1);
  doc("DOC_SETPAGE", h, 2, "past.tga", 1);
  doc("DOC_SETPAGE", h, 1, "page.tga", 1);
  doc("DOC_SETFONT", h, 5, "docfont.tga");
  doc("DOC_SETFONT", h, 0, "pagefont.tga");
  // The last argument is a factor: 10, 20, 30, 40 times 2 are left 20, top 40, right 60, bottom
  // 80.
  doc("DOC_SETMARGINS", h, -1, 10, 20, 30, 40, 2);
  doc("DOC_SETMARGINS", h, 0, 1, 2, 3, 4, -1);
  // Text has no document-wide place, so a line for a page that does not exist is dropped.
  doc("DOC_PRINTLINE", h, -1, "nowhere");
  doc("DOC_PRINTLINE", h, 2, "nowhere");
  doc("DOC_PRINTLINE", h, 0, "A");
  doc("DOC_PRINTLINES", h, 0, "B");

  const DocumentMenu::Show& d = at(h);
  EXPECT_EQ(d.img, "past.tga");
  EXPECT_EQ(d.font, "docfont.tga");
  EXPECT_EQ(d.margins.left, 20);
  EXPECT_EQ(d.margins.top, 40);
  EXPECT_EQ(d.margins.right, 60);
  EXPECT_EQ(d.margins.bottom, 80);

  EXPECT_EQ(d.pages[0].text, "A\nB\n");
  EXPECT_EQ(d.pages[0].font, "pagefont.tga");
  // The constructor takes left, right, top, bottom, hence -3 before -2.
  EXPECT_EQ(d.pages[0].margins, Vantor::Margin(-1, -3, -2, -4));
  // The flags record which values the page sets for itself.
  EXPECT_EQ(d.pages[0].flg, DocumentMenu::F_Font | DocumentMenu::F_Margin);
  EXPECT_TRUE(d.pages[0].img.empty());

  EXPECT_EQ(d.pages[1].img, "page.tga");
  EXPECT_EQ(d.pages[1].flg, DocumentMenu::F_Backgr);
  EXPECT_TRUE(d.pages[1].text.empty());
}

TEST_F(MorrakDocuments, MarginProductsWrapInsteadOfOverflowing) {
  const int h = create();
  // Products keep their low 32 bits: INT_MAX * 65536 is 2^47 - 65536, which leaves -65536, and
  // 65536 * 65536 is 2^32, which leaves 0. The product -7 * 65536 = -458752 fits.
  doc("DOC_SETMARGINS", h, -1, INT_MAX, INT_MIN, 65536, -7, 65536);
  const Vantor::Margin& m = at(h).margins;
  EXPECT_EQ(m.left, -65536);
  EXPECT_EQ(m.top, 0);
  EXPECT_EQ(m.right, 0);
  EXPECT_EQ(m.bottom, -458752);
}

TEST_F(MorrakDocuments, LevelCoordsAndLevelWithoutWorld) {
  const int h = create();
  doc("DOC_SETLEVELCOORDS", h, 100, 200, 50, 400);
  // The script passes two corners, the rectangle stores a size: 50 - 100 = -50 wide and 400 - 200
  // = 200 high.
  EXPECT_EQ(at(h).wbounds, Vantor::Rect(100, 200, -50, 200));
  doc("DOC_SETLEVELCOORDS", h, INT_MIN, 0, INT_MAX, 0);
  // INT_MAX - INT_MIN is 2^32 - 1, which wraps to -1.
  EXPECT_EQ(at(h).wbounds.w, -1);
  // Without a running world the marker flag stays as it is.
  at(h).showPlayer = true;
  doc("DOC_SETLEVEL", h, "WORLDS\\NEWWORLD.ZEN");
  EXPECT_TRUE(at(h).showPlayer);
}

TEST_F(MorrakDocuments, ShowHandsOverTheWholeDocumentOnce) {
  const int h = create();
  doc("DOC_SETPAGES", h, 1);
  doc("DOC_SETPAGE", h, 0, "letter.tga", 0);
  doc("DOC_PRINTLINE", h, 0, "Dear");
  doc("DOC_SHOW", h);
  doc("DOC_SHOW", h);
  ASSERT_EQ(shown.docs.size(), 1u);
  EXPECT_EQ(shown.docs[0].pages.at(0).img, "letter.tga");
  EXPECT_EQ(shown.docs[0].pages.at(0).text, "Dear\n");
  EXPECT_EQ(slots(), 0u);
}

}  // namespace
