/*
 * Checks a pull parser for XML by flattening its events into one string, or by reducing a refused
 * document to its error number. trace calls next() until End, and refusal wraps trace, catching
 * the exception, with 0 standing for a document read to its end. The two tables feed these helpers
 * row by row, so a new case is one row. The tests after them cover the nesting limit, cut input,
 * attribute lookup by hand and the offset in an error message.
 */
#include <Vantor/2d/xmlerrc.h>
#include <Vantor/2d/xmlreader.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <system_error>

using namespace Vantor::Detail;

namespace {

// The events of a document as one line: <name a=v>, [text], </name>.
std::string trace(std::string_view doc, std::size_t maxDepth = XmlReader::defaultMaxDepth) {
  // Pointer and length go in as they are, so a NUL inside doc counts as input; two rows of the
  // refusal table depend on that.
  XmlReader r(doc.data(), doc.size(), maxDepth);
  std::string out;
  // The loop ends at End or by an exception from next(), so malformed input leaves the function
  // without a result.
  for (;;) {
    switch (r.next()) {
      case XmlReader::Event::StartElement:
        out += "<" + std::string(r.name());
        // Values are printed decoded and without quotes: x='1"' appears as x=1".
        for (const auto& a : r.attributes()) out += " " + std::string(a.name) + "=" + a.value;
        out += ">";
        break;
      case XmlReader::Event::EndElement:
        // A self-closing element gives an end event too, so <a/> traces as <a></a>, the same as a
        // written pair.
        out += "</" + std::string(r.name()) + ">";
        break;
      case XmlReader::Event::Text:
        out += "[" + r.text() + "]";
        break;
      case XmlReader::Event::End:
        return out;
    }
  }
}

// The error a document is refused with; 0 when it is read to the end.
int refusal(std::string_view doc, std::size_t maxDepth = XmlReader::defaultMaxDepth) {
  try {
    // The trace itself is dropped; what counts is whether it throws.
    trace(doc, maxDepth);
    return 0;
  } catch (const std::system_error& e) {
    // Error categories are compared by address, so an equal number from another category is
    // reported here instead of passing for the expected error.
    EXPECT_EQ(&e.code().category(), &XmlErrCategory::instance()) << doc;
    // Since 0 means success, an error code of value 0 would look like an accepted document.
    return e.code().value();
  }
}

TEST(SvgXmlReader, ReadsTheMarkupThatDocumentsUse) {
  struct Case {
    const char* what;
    std::string doc;
    std::string events;
  };
  // Character references come out as UTF-8, so &#x20AC; becomes the bytes E2 82 AC, while &amp;
  // inside CDATA stays five plain characters. White space around the root gives no text event.
  const Case cases[] = {
      {"self-closing root", "<a/>", "<a></a>"},
      {"many attributes", "<a a0='0' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b0='' b1='' b2='' b3='' b4='' b5='' "
       "b6='' b7='7'/>",
       "<a a0=0 a1= a2= a3= a4= a5= a6= a7= a8= a9= b0= b1= b2= b3= b4= b5= b6= b7=7></a>"},
      {"both quote kinds", "<a x='1\"' y=\"2'\"/>", "<a x=1\" y=2'></a>"},
      {"spaces around the equals sign", "<a x = '1'\n/>", "<a x=1></a>"},
      {"closing tag with trailing space", "<a><b></b ></a >", "<a><b></b></a>"},
      {"text between children", "<a>x<b/>y</a>", "<a>[x]<b></b>[y]</a>"},
      {"predefined entities", "<a t='&lt;&gt;&amp;&quot;&apos;'/>", "<a t=<>&\"'></a>"},
      {"character references to UTF-8", "<a>&#65;&#x42;&#xe9;&#x20AC;&#x1F600;</a>",
       "<a>[AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80]</a>"},
      {"CDATA keeps markup characters", "<a><![CDATA[<b>&amp;]]></a>", "<a>[<b>&amp;]</a>"},
      {"line breaks in values become spaces", "<a v='1\n2\t3'/>", "<a v=1 2 3></a>"},
      {"comments and instructions are passed over", "<!--x--><a><?pi data?><!-- <b> --></a><!--y-->",
       "<a></a>"},
      {"declaration, document type with a subset, byte order mark",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n"
       "<!DOCTYPE svg PUBLIC \"-//x\" \"a>b\" [ <!ENTITY e 'x>y'> <!-- ] > --> ]>\n<svg/>\n",
       "<svg></svg>"},
      {"names with prefixes, digits, dots and dashes", "<svg:g xlink:href='#a' data-x.1='v'/>",
       "<svg:g xlink:href=#a data-x.1=v></svg:g>"},
      {"UTF-8 in names", "<\xC3\xA9l\xC3\xA9ment/>", "<\xC3\xA9l\xC3\xA9ment></\xC3\xA9l\xC3\xA9ment>"},
  };
  for (const Case& c : cases) {
    // The try sits inside the loop, so a row that throws is reported under its label and the
    // remaining rows still run.
    try {
      EXPECT_EQ(trace(c.doc), c.events) << c.what;
    } catch (const std::system_error& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

TEST(SvgXmlReader, RefusesMalformedDocuments) {
  struct Case {
    const char* what;
    std::string doc;
    XmlErrc err;
  };
  // Three errors lie close together: Unterminated when the input stops inside markup,
  // UnclosedElement when it stops between markup with an element open, and MismatchedTag when a
  // closing tag meets another open element, as </a> does in <a><b></a>. Rows with a NUL pass an
  // explicit length, because a plain literal would end at that byte: <a b=' would be left, which
  // is refused as Unterminated and not as BadCharacter.
  const Case cases[] = {
      {"nothing", "", XmlErrc::NoRootElement},
      {"only a comment", " <!-- x --> ", XmlErrc::NoRootElement},
      {"two roots", "<a/><b/>", XmlErrc::SecondRootElement},
      {"text before the root", "x<a/>", XmlErrc::TextOutsideRoot},
      {"text after the root", "<a/>x", XmlErrc::TextOutsideRoot},
      {"CDATA outside the root", "<![CDATA[x]]><a/>", XmlErrc::TextOutsideRoot},
      {"unclosed root", "<a>", XmlErrc::UnclosedElement},
      {"unclosed child", "<a><b></a>", XmlErrc::MismatchedTag},
      {"crossed tags", "<a><b></a></b>", XmlErrc::MismatchedTag},
      {"closing tag first", "</a>", XmlErrc::MismatchedTag},
      {"extra closing tag", "<a></a></a>", XmlErrc::MismatchedTag},
      {"digit starts a name", "<1a/>", XmlErrc::BadName},
      {"unknown declaration", "<a><!ELEMENT a></a>", XmlErrc::BadName},
      {"attribute without value", "<a b/>", XmlErrc::BadAttribute},
      {"unquoted value", "<a b=1/>", XmlErrc::BadAttribute},
      {"attributes run together", "<a b='1'c='2'/>", XmlErrc::BadAttribute},
      {"slash inside a tag", "<a / >", XmlErrc::BadAttribute},
      {"attribute twice", "<a b='1' b='2'/>", XmlErrc::DuplicateAttribute},
      {"attribute twice among many",
       "<a a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b0='' b1='' b2='' b3='' b4='' b5='' b6='' "
       "b7='' a3=''/>",
       XmlErrc::DuplicateAttribute},
      {"unknown entity", "<a b='&nbsp;'/>", XmlErrc::BadReference},
      {"entity without semicolon", "<a>&amp</a>", XmlErrc::BadReference},
      {"bare ampersand", "<a>a & b</a>", XmlErrc::BadReference},
      {"empty character reference", "<a>&#;</a>", XmlErrc::BadReference},
      {"reference to NUL", "<a>&#0;</a>", XmlErrc::BadReference},
      {"reference to a surrogate", "<a>&#xD800;</a>", XmlErrc::BadReference},
      {"reference past Unicode", "<a>&#x110000;</a>", XmlErrc::BadReference},
      {"reference that overflows", "<a>&#99999999999999999999999;</a>", XmlErrc::BadReference},
      {"cut inside a tag", "<a", XmlErrc::Unterminated},
      {"cut inside a value", "<a b='x", XmlErrc::Unterminated},
      {"cut inside a comment", "<a><!-- x", XmlErrc::Unterminated},
      {"cut inside CDATA", "<a><![CDATA[x]]", XmlErrc::Unterminated},
      {"cut inside the declaration", "<?xml version='1.0'", XmlErrc::Unterminated},
      {"cut inside the document type", "<!DOCTYPE a [ <!ENTITY e '>'> ", XmlErrc::Unterminated},
      {"double dash in a comment", "<a><!-- a -- b --></a>", XmlErrc::BadComment},
      {"declaration after the root", "<a/><?xml version='1.0'?>", XmlErrc::MisplacedDeclaration},
      {"declaration after a space", " <?xml version='1.0'?><a/>", XmlErrc::MisplacedDeclaration},
      {"document type after the root", "<a/><!DOCTYPE a>", XmlErrc::MisplacedDoctype},
      {"document type twice", "<!DOCTYPE a><!DOCTYPE a><a/>", XmlErrc::MisplacedDoctype},
      {"control character in text", "<a>\x01</a>", XmlErrc::BadCharacter},
      {"NUL in a value", std::string("<a b='\0'/>", 10), XmlErrc::BadCharacter},
      {"NUL before the root", std::string("\0<a/>", 5), XmlErrc::BadCharacter},
      {"less-than in a value", "<a b='<'/>", XmlErrc::BadCharacter},
      {"CDATA end in text", "<a>]]></a>", XmlErrc::BadCharacter},
  };
  // An accepted document yields 0, which differs from the expected code and so fails under its
  // label.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.doc), int(c.err)) << c.what;
}

TEST(SvgXmlReader, NestingIsBoundedAndDeepDocumentsDoNotRecurse) {
  // The limit counts open elements with the root included, and a self-closing one counts as well:
  // a, b and c make three, so the fourth, d, is refused below.
  EXPECT_EQ(refusal("<a><b><c/></b></a>", 3), 0);
  EXPECT_EQ(refusal("<a><b><c><d/></c></b></a>", 3), int(XmlErrc::TooDeep));
  // All opening tags come first, so nested(2) is <g><g></g></g> and the greatest depth equals n.
  const auto nested = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "<g>";
    for (std::size_t i = 0; i < n; ++i) s += "</g>";
    return s;
  };
  // The default limit itself is still allowed; one level more is not.
  EXPECT_EQ(refusal(nested(XmlReader::defaultMaxDepth)), 0);
  EXPECT_EQ(refusal(nested(XmlReader::defaultMaxDepth + 1)), int(XmlErrc::TooDeep));
  // Far past any call stack: refused by the bound, not by a crash.
  EXPECT_EQ(refusal(nested(50000), 1u << 30), 0);
}

TEST(SvgXmlReader, EveryCutOfADocumentIsRefused) {
  // The final byte closes the root, so each shorter prefix is incomplete. A newline added at the
  // end would make the longest cut a whole document and fail the test.
  const std::string doc =
      "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY e 'v'>]><svg a=\"&amp;&#x41;\"><g b='1'>t<![CDATA[c]]>"
      "<!--c--><?p i?></g><rect/></svg>";
  // The whole text has to be readable first, or the refusals below would prove nothing about the
  // cuts.
  ASSERT_EQ(refusal(doc), 0);
  // Each cut lands inside other markup; a copy of the prefix lets the sanitizer see any read
  // past its end.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    const std::string cut = doc.substr(0, n);
    // The code varies with the cut, for instance NoRootElement for the empty prefix and
    // Unterminated inside a tag, so any error is accepted.
    EXPECT_NE(refusal(cut), 0) << n;
  }
}

TEST(SvgXmlReader, AttributesAreFoundByName) {
  const std::string doc = "<a x='1' y='&lt;2'/>";
  XmlReader r(doc.data(), doc.size());
  ASSERT_EQ(r.next(), XmlReader::Event::StartElement);
  // Stops the test on a null result, which the next line would dereference.
  ASSERT_NE(r.attribute("y"), nullptr);
  EXPECT_EQ(*r.attribute("y"), "<2");
  EXPECT_EQ(r.attribute("z"), nullptr);
  // The element counts towards the depth from its start event until its end event, even when it is
  // self-closing.
  EXPECT_EQ(r.depth(), 1u);
  ASSERT_EQ(r.next(), XmlReader::Event::EndElement);
  // The name is still available at the end event, although the depth has already dropped to 0.
  EXPECT_EQ(r.name(), "a");
  EXPECT_EQ(r.depth(), 0u);
  EXPECT_EQ(r.next(), XmlReader::Event::End);
}

TEST(SvgXmlReader, ErrorsNameTheOffset) {
  // Offsets count from 0: <a> takes bytes 0 to 2 and <b> bytes 3 to 5, so the mismatched </c>
  // begins at byte 6.
  const std::string doc = "<a><b></c></a>";
  try {
    trace(doc);
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("byte 6"), std::string::npos) << e.what();
  }
}

}  // namespace
