/*
 * Checks the template engine from source text to rendered output or exact error message. Parse
 * settles what the source alone shows, such as unclosed sections or values in places with no
 * escaping; Execute then walks the data and reports missing names, wrong kinds and failing
 * functions. HTML mode escapes by place in the markup, while Text mode writes values as they are.
 * The expected messages begin with t and a line number because the templates are named t.
 */
#include "core/template.h"

#include <gtest/gtest.h>

#include "testing.h"

namespace nolt::core {
namespace {

using V = TemplateValue;

Result<std::string> renderHTML(std::string_view source, const V& data) {
  auto t = Template::Parse("t", source, Template::Mode::HTML);
  if (!t) return failure(t.error());
  return t->Execute(data);
}

TEST(TemplateEscaping, EachPlaceGetsItsOwnEscaping) {
  // Odd opens like an image data URL but has the SVG type and then a quote and a tag, so as an
  // address it becomes about:invalid, while Logo keeps its +, / and =. Safe and Rule carry their
  // kind with them, which lets them through unescaped where that kind belongs.
  const V data = V::Map({
      {"Hostile", V::Text(R"(<b onclick="x">'&')")},
      {"Safe", V::HTML("<em>kept</em>")},
      {"Rule", V::CSS("body{color:red}")},
      {"Logo", V::Text("data:image/png;base64,iVBOR+/w==")},
      {"Script", V::Text("javascript:alert(1)")},
      {"Odd", V::Text("data:image/svg+xml;base64,PHN2Zz4=\"><script>")},
      {"Size", V::Number(11)},
  });
  struct Case {
    std::string_view source;
    std::string_view want;
  };
  const Case cases[] = {
      {"<p>{{Hostile}}</p>", "<p>&lt;b onclick=&#34;x&#34;&gt;&#39;&amp;&#39;</p>"},
      {"<p title=\"{{Hostile}}\"></p>",
       "<p title=\"&lt;b onclick=&#34;x&#34;&gt;&#39;&amp;&#39;\"></p>"},
      {"<p>{{Safe}}</p>", "<p><em>kept</em></p>"},
      // Markup that is safe as element text is still only text inside an attribute.
      {"<p title='{{Safe}}'></p>", "<p title='&lt;em&gt;kept&lt;/em&gt;'></p>"},
      {"<style>{{Rule}}</style>", "<style>body{color:red}</style>"},
      {"<img src=\"{{Logo}}\">", "<img src=\"data:image/png;base64,iVBOR+/w==\">"},
      {"<img src=\"{{Script}}\">", "<img src=\"about:invalid\">"},
      {"<a href=\"{{Odd}}\">", "<a href=\"about:invalid\">"},
      {"<td style=\"font-size: {{Size}}px\">", "<td style=\"font-size: 11px\">"},
      // A lone "<" in text does not open a tag.
      {"<p>1 < 2 {{Size}}</p>", "<p>1 < 2 11</p>"},
  };
  for (const Case& c : cases) {
    auto out = renderHTML(c.source, data);
    ASSERT_OK(out);
    EXPECT_EQ(*out, c.want) << c.source;
  }
}

TEST(TemplateEscaping, TextValuesAreRefusedWhereOnlyCSSBelongs) {
  // Written as it stands, this text would close the rule after red and open a second one that
  // hides the body.
  const V data = V::Map({{"Name", V::Text("red}body{display:none")}});
  for (std::string_view source : {"<style>{{Name}}</style>", "<p style=\"color: {{Name}}\">"}) {
    auto out = renderHTML(source, data);
    ASSERT_FALSE(out.has_value()) << source;
    EXPECT_EQ(out.error().message(), "t:1: Name is not safe CSS for a style element");
  }
}

TEST(TemplateParse, RefusesValuesWhereNoEscapingHelps) {
  for (std::string_view source : {
           "<p {{A}}>",
           "<{{A}}>",
           "<p class={{A}}>",
           "<p onclick=\"{{A}}\">",
           "<script>var a = '{{A}}';</script>",
           "<!-- {{A}} -->",
           "<title>{{A}}</title>",
       }) {
    auto t = Template::Parse("t", source, Template::Mode::HTML);
    ASSERT_FALSE(t.has_value()) << source;
    EXPECT_NE(t.error().message().find("stands where it cannot be escaped"), std::string::npos)
        << t.error().message();
  }
  // The same text is fine once a tag, a script or a comment has ended.
  EXPECT_OK(Template::Parse("t", "<p class=\"a\" hidden><!-- c --><script>x</script>{{A}}</p>",
                            Template::Mode::HTML));
  // A text template does not read markup.
  EXPECT_OK(Template::Parse("t", "<p {{A}}>", Template::Mode::Text));
}

TEST(TemplateParse, ReportsMalformedTemplatesWithTheirLine) {
  struct Case {
    std::string_view source;
    std::string_view want;
  };
  // Lines count from 1, so an action after one newline is reported at 2 and one after two newlines
  // at 3. In the last case the section opens in text and ends inside a quoted title, so the value
  // of A would decide how the markup after it is read.
  const Case cases[] = {
      {"a\n{{A", "t:2: unclosed action"},
      {"{{#if A}}x", "t:1: {{#if}} is not closed"},
      {"{{#each A}}x{{/if}}", "t:1: unexpected {{/if}}"},
      {"{{#each A}}{{else}}{{/each}}", "t:1: unexpected {{else}}"},
      {"x\n\n{{/each}}", "t:3: unexpected {{/each}}"},
      {"{{#if A}}{{else}}{{else}}{{/if}}", "t:1: unexpected {{else}}"},
      {"{{nope A}}", "t:1: function \"nope\" is not defined"},
      {"{{A..B}}", "t:1: malformed action {{A..B}}"},
      {"{{#if}}", "t:1: malformed action {{#if}}"},
      {"{{}}", "t:1: malformed action {{}}"},
      {"<p>{{#if A}}<b title=\"{{/if}}\">",
       "t:1: a section must end in the same place of the "
       "markup as it began"},
  };
  for (const Case& c : cases) {
    auto t = Template::Parse("t", c.source, Template::Mode::HTML);
    ASSERT_FALSE(t.has_value()) << c.source;
    EXPECT_EQ(t.error().message(), c.want) << c.source;
  }
}

TEST(TemplateExecute, SectionsChooseRepeatAndLookOutwards) {
  std::map<std::string, Template::Function> functions;
  functions["twice"] = [](const V& v) -> Result<V> { return V::Number(v.number() * 2); };
  // The engine puts the function's name before its error, so this one surfaces below as "broken:
  // no luck" after the line.
  functions["broken"] = [](const V&) -> Result<V> { return failure(Error("no luck")); };
  auto t = Template::Parse("t",
                           "{{#each Rows}}[{{Label}} {{N}} {{twice N}}{{#if Flag}}+{{else}}-{{/if}}"
                           "{{#each Tags}}<{{.}}>{{/each}}]{{/each}}{{#if Empty}}never{{/if}}",
                           Template::Mode::Text, functions);
  ASSERT_OK(t);
  // Row one has no Label, so the outer L shows; N is 1, twice N is 2, Flag gives + and the empty
  // Tags print nothing. Row two has its own Label, then 2 and 4, a Flag of 0 that counts as false,
  // and two tags printed through the dot. The empty list makes the Empty section false.
  const V data = V::Map({
      {"Label", V::Text("L")},
      {"Empty", V::List({})},
      {"Rows", V::List({
                   V::Map({{"N", V::Number(1)}, {"Flag", V::Bool(true)}, {"Tags", V::List({})}}),
                   V::Map({{"N", V::Number(2)},
                           {"Label", V::Text("inner")},
                           {"Flag", V::Number(0)},
                           {"Tags", V::List({V::Text("a"), V::Text("b")})}}),
               })},
  });
  auto out = t->Execute(data);
  ASSERT_OK(out);
  EXPECT_EQ(*out, "[L 1 2+][inner 2 4-<a><b>]");

  struct Case {
    std::string_view source;
    std::string_view want;
  };
  // These parse without error and fail only against the data: Label is text, so it has no members
  // and cannot be repeated over.
  const Case failures[] = {
      {"x\n{{Missing}}", "t:2: Missing is not defined"},
      {"{{Label.Deeper}}", "t:1: Label.Deeper is not defined"},
      {"{{#each Label}}{{/each}}", "t:1: {{#each Label}} needs a list"},
      {"{{Rows}}", "t:1: Rows is not printable"},
      {"{{broken Label}}", "t:1: broken: no luck"},
  };
  for (const Case& c : failures) {
    auto bad = Template::Parse("t", c.source, Template::Mode::Text, functions);
    ASSERT_OK(bad);
    auto run = bad->Execute(data);
    ASSERT_FALSE(run.has_value()) << c.source;
    EXPECT_EQ(run.error().message(), c.want);
  }
}

TEST(TemplateExecute, LargeValuesJoinTheOutputUnread) {
  // The document carries the stylesheet, which carries the fonts: a render must not pay for
  // copying them, so printing a large value as it is must not read it.
  int reads = 0;
  const std::string rule(10000, 'a');
  const V data = V::Map({
      {"Rule", V::CSS(SharedText::deferred(rule.size(),
                                           [&] {
                                             // The capture is by reference, so reads and rule must
                                             // outlive the values that share this text.
                                             ++reads;
                                             return rule;
                                           }))},
      {"Name", V::Text("<Ann>")},
  });
  auto t = Template::Parse("t", "<style>{{Rule}}</style><p>{{Name}}</p>", Template::Mode::HTML);
  ASSERT_OK(t);
  auto out = t->ExecuteShared(data);
  ASSERT_OK(out);
  EXPECT_EQ(reads, 0);
  // The 33 is the text around the rule: 7 for the opening style tag, 8 for its end, 3 and 4 for
  // the paragraph tags and 11 for the escaped name.
  EXPECT_EQ(out->size(), rule.size() + 33);
  EXPECT_EQ(out->str(), "<style>" + rule + "</style><p>&lt;Ann&gt;</p>");
  // The count is checked before Execute below, which returns a plain string and so needs the
  // characters itself.
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(t->Execute(data).value_or(""), out->str());
}

}  // namespace
}  // namespace nolt::core
