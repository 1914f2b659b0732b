/*
 * Checks the lookups that climb from a form widget through its /Parent dictionaries, and the one
 * that reads a check box's on state from the widget's /AP. Each case builds a Chain, an in-memory
 * QPDF document with no pages or /AcroForm, and starts at levels.front(), the widget. The expected
 * results therefore depend on the linked dictionaries alone.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/forms/field_tree.hpp"

namespace pdfedit::forms {
namespace {

// A chain of `count` indirect dictionaries, the first the widget; `T` and extra keys per level.
struct Chain {
  QPDF pdf;
  std::vector<QPDFObjectHandle> levels;
  explicit Chain(const std::vector<std::string>& bodies) {
    pdf.emptyPDF();
    for (const std::string& body : bodies)
      levels.push_back(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< " + body + " >>")));
    // Linking starts once every level exists. The last level gets no link here, and writing i + 1
    // < size() keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
      levels[i].replaceKey("/Parent", levels[i + 1]);
  }
};

TEST(FieldTree, full_names_join_partial_names_from_the_top) {
  struct Case {
    const char* what;
    std::vector<std::string> chain;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"widget under a named parent", {"/T (Name)", "/T (Client)", "/FT /Tx"}, "Client.Name"},
      {"kid without a name", {"/Rect [0 0 1 1]", "/T (Only)"}, "Only"},
      {"no names at all", {"/Rect [0 0 1 1]"}, ""},
      {"a name that is not a string", {"/T /Name", "/T (Top)"}, "Top"},
      {"UTF-16 name", {"/T <FEFF0416>"}, "\xD0\x96"},
  };
  for (const Case& c : cases) {
    Chain chain(c.chain);
    EXPECT_EQ(full_field_name(chain.pdf, chain.levels.front()), c.name) << c.what;
  }
}

TEST(FieldTree, walks_stop_after_sixteen_dictionaries_and_on_cycles) {
  std::vector<std::string> bodies;
  for (int i = 0; i < 20; ++i) bodies.push_back("/T (" + std::to_string(i) + ")");
  Chain chain(bodies);
  // The walk starts at level 0 and the topmost name comes first in the result, so levels 16 to 19
  // are left out.
  EXPECT_EQ(full_field_name(chain.pdf, chain.levels.front()),
            "15.14.13.12.11.10.9.8.7.6.5.4.3.2.1.0");

  Chain loop({"/T (a)", "/T (b)"});
  ASSERT_GE(loop.levels.size(), 2u);
  // Now a and b are each other's parent. Sixteen steps visit a, b, a, b and so on and end on b,
  // which gives eight pairs with b outermost.
  loop.levels[1].replaceKey("/Parent", loop.levels[0]);
  EXPECT_EQ(full_field_name(loop.pdf, loop.levels.front()), "b.a.b.a.b.a.b.a.b.a.b.a.b.a.b.a");
  EXPECT_FALSE(inherited_field_attribute(loop.pdf, loop.levels.front(), "/FT"));
}

TEST(FieldTree, inherited_attributes_come_from_the_nearest_holder) {
  Chain chain({"/T (w)", "/T (p) /Ff 4096", "/FT /Tx /Ff 1"});
  auto type = inherited_field_attribute(chain.pdf, chain.levels.front(), "/FT");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->unparse(), "/Tx");
  EXPECT_EQ(inherited_field_attribute(chain.pdf, chain.levels.front(), "/Ff")->unparse(), "4096");
  EXPECT_FALSE(inherited_field_attribute(chain.pdf, chain.levels.front(), "/V"));

  Chain broken({"/T (w) /Parent 5", "/FT /Tx"});
  ASSERT_GE(broken.levels.size(), 1u);
  // The constructor has replaced the 5 in the body with a link to levels[1]. Putting an integer
  // back cuts the walk off before it can reach /FT.
  broken.levels[0].replaceKey("/Parent", QPDFObjectHandle::newInteger(5));
  EXPECT_FALSE(inherited_field_attribute(broken.pdf, broken.levels.front(), "/FT"));

  // A reference to an object that does not exist reads as absent.
  Chain dangling({"/T (w)"});
  ASSERT_GE(dangling.levels.size(), 1u);
  // A reference can only be parsed with its document given; it is read here as the one item of an
  // array.
  dangling.levels[0].replaceKey("/FT", QPDFObjectHandle::parse(&dangling.pdf, "[999 0 R]").getArrayItem(0));
  EXPECT_FALSE(inherited_field_attribute(dangling.pdf, dangling.levels.front(), "/FT"));
}

TEST(FieldTree, the_on_state_is_the_normal_appearance_that_is_not_off) {
  struct Case {
    const char* widget;
    std::optional<std::string> on;
  };
  const std::vector<Case> cases = {
      {"/AP << /N << /Off 1 /Ja 2 >> >>", "Ja"},
      {"/AP << /N << /Ja 2 /Off 1 >> >>", "Ja"},
      {"/AP << /N << /Off 1 >> >>", std::nullopt},
      {"/AP << /D << /Yes 1 >> >>", std::nullopt},
      {"/AP 3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    Chain chain({c.widget});
    EXPECT_EQ(checkbox_on_state_name(chain.pdf, chain.levels.front()), c.on) << c.widget;
  }
}

}  // namespace
}  // namespace pdfedit::forms
