/*
 * Tests the note markup from source text to HTML, and the Document model in between. Most tests
 * are tables of source and expected HTML run through expectHTML; the rest look at Parse's model
 * directly or render documents built by hand, which reach states that the parser does not produce.
 */
#include "vocab/note.h"

#include <gtest/gtest.h>

namespace nolt::vocab::note {
namespace {

struct HTMLCase {
  const char* source;
  const char* html;
};

void expectHTML(std::initializer_list<HTMLCase> cases) {
  // The source is printed on failure, since every row reports from the same line.
  for (const HTMLCase& c : cases)
    EXPECT_EQ(HTML(c.source), c.html) << c.source;
}

// A blank line or a change of marker ends a block. The first number of a list sets its start and
// later ones are ignored, so "3." then "7." counts 3, 4. An empty "-" entry yields no item, yet
// still splits the paragraph around it.
TEST(Note, Blocks) {
  expectHTML({
      {"", ""},
      {" \n\t\n\u00a0", ""},
      {"Hello\nworld", "<p>Hello<br>world</p>"},
      {"Hello\n\nworld", "<p>Hello</p><p>world</p>"},
      {"Hello\r\nworld\rthere", "<p>Hello<br>world<br>there</p>"},
      {"\r\n\r\nHello\r\n\r\n", "<p>Hello</p>"},
      {"  Hello  \n\tworld\t", "<p>Hello<br>world</p>"},
      {"- a\n- b\n1. c\n2. d", "<ul><li>a</li><li>b</li></ul><ol><li>c</li><li>d</li></ol>"},
      {"3. x\n7. y", "<ol start=\"3\"><li>x</li><li>y</li></ol>"},
      {"1. x\n\n1. y", "<ol><li>x</li></ol><ol><li>y</li></ol>"},
      {"- a\n1. b\n- c", "<ul><li>a</li></ul><ol><li>b</li></ol><ul><li>c</li></ul>"},
      {"text\n- item\nmore", "<p>text</p><ul><li>item</li></ul><p>more</p>"},
      {"one\n-\ntwo", "<p>one</p><p>two</p>"},
      {"- \n-   \n- a", "<ul><li>a</li></ul>"},
      {"-\t\n- \t", ""},
      {"- **b** and *i*", "<ul><li><strong>b</strong> and <em>i</em></li></ul>"},
      {"12.\tx", "<ol start=\"12\"><li>x</li></ol>"},
      {"007. x", "<ol start=\"7\"><li>x</li></ol>"},
  });
}

// A marker must stand at the very start of the line and be followed by a space or tab and some
// text. Zero is refused because lists start at 1 or above.
TEST(Note, LinesThatAreNotListEntries) {
  expectHTML({
      {"  - x", "<p>- x</p>"},
      {"-x", "<p>-x</p>"},
      {"* x\n+ y", "<p>* x<br>+ y</p>"},
      {"0. x", "<p>0. x</p>"},
      {"1.x", "<p>1.x</p>"},
      {"1) x", "<p>1) x</p>"},
      {"1.", "<p>1.</p>"},
      {"1. ", "<p>1.</p>"},
      {" 1. x", "<p>1. x</p>"},
      {"a1. x", "<p>a1. x</p>"},
      // Too large for any list number: kept as text instead of counting from a wrapped value.
      {"99999999999999999999. x", "<p>99999999999999999999. x</p>"},
      {"# Heading\n> quote\n[a](b) `c`", "<p># Heading<br>&gt; quote<br>[a](b) `c`</p>"},
  });
  // The largest int64 value is still a list number; the longer one above is text.
  const Document doc = Parse("9223372036854775807. x");
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_EQ(doc.Blocks[0].Kind, Kind::Numbers);
  EXPECT_EQ(doc.Blocks[0].Start, INT64_MAX);
}

// Unmatched markers stay as text. In "**a*" no closing "**" exists, so the first star is literal
// and "*a*" becomes italic. "*a**b*" is two italic runs merged into one. Markers inside a styled
// run are not parsed again, and underscores touching a letter on the outside do not count.
TEST(Note, Inline) {
  expectHTML({
      {"**a****b**", "<p><strong>ab</strong></p>"},
      {"** a**", "<p>** a**</p>"},
      {"**a **", "<p>**a **</p>"},
      {"**a", "<p>**a</p>"},
      {"*a", "<p>*a</p>"},
      {"_a", "<p>_a</p>"},
      {"****", "<p>****</p>"},
      {"a*b*c", "<p>a<em>b</em>c</p>"},
      {"*a**b*", "<p><em>ab</em></p>"},
      {"**a*b**", "<p><strong>a*b</strong></p>"},
      {"**a _b_**", "<p><strong>a _b_</strong></p>"},
      {"**a*", "<p>*<em>a</em></p>"},
      {"snake_case_words", "<p>snake_case_words</p>"},
      {"_a_b", "<p>_a_b</p>"},
      {"(_a_) _b c_.", "<p>(<em>a</em>) <em>b c</em>.</p>"},
      {"x_a_", "<p>x_a_</p>"},
      {"_ a_", "<p>_ a_</p>"},
      {"* a*", "<p>* a*</p>"},
      {"a**b**c", "<p>a<strong>b</strong>c</p>"},
      {"**\u00e9t\u00e9** caf\u00e9", "<p><strong>\u00e9t\u00e9</strong> caf\u00e9</p>"},
  });
}

// Entities in the source have no special meaning: the "&" of a typed "&amp;" is itself escaped.
TEST(Note, EscapesEveryText) {
  expectHTML({
      {"x < y & z", "<p>x &lt; y &amp; z</p>"},
      {"\"q\" 'a' <b>", "<p>&#34;q&#34; &#39;a&#39; &lt;b&gt;</p>"},
      {"**<i>**", "<p><strong>&lt;i&gt;</strong></p>"},
      {"- *&amp;*", "<ul><li><em>&amp;amp;</em></li></ul>"},
  });
}

// The two flags of a span are bold, then italic. The "9." leaves no trace in the model, as only
// Start is kept.
TEST(Note, Model) {
  const Document doc = Parse("Dear *Sir*,\nsee **below**\n\n4. first\n9. second\n- dot");
  const Document want{{
      Block{Kind::Paragraph,
            1,
            {Item{{
                Line{{"Dear ", false, false}, {"Sir", false, true}, {",", false, false}},
                Line{{"see ", false, false}, {"below", true, false}},
            }}}},
      Block{Kind::Numbers,
            4,
            {Item{{Line{{"first", false, false}}}}, Item{{Line{{"second", false, false}}}}}},
      Block{Kind::Bullets, 1, {Item{{Line{{"dot", false, false}}}}}},
  }};
  EXPECT_EQ(doc, want);
}

// Blocks without items and blocks of an unknown kind are left out, a negative start is written as
// it is, and bold wraps italic when a span has both.
TEST(Note, HTMLOfHandBuiltDocuments) {
  Document doc;
  doc.Blocks.push_back(Block{Kind::Paragraph, 1, {}});
  doc.Blocks.push_back(Block{static_cast<Kind>(7), 1, {Item{{Line{{"x", false, false}}}}}});
  doc.Blocks.push_back(Block{Kind::Numbers, -2, {Item{{Line{{"y", true, true}}}}}});
  EXPECT_EQ(doc.HTML(), "<ol start=\"-2\"><li><strong><em>y</em></strong></li></ol>");
}

}  // namespace
}  // namespace nolt::vocab::note
