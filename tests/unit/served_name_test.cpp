// Where the web page finds an archive given by name: the viewer's name rules,
// and nothing that could lead off the page's origin.
#include "platform/hosts/web/served_name.h"

#include <gtest/gtest.h>

#include <string>

namespace egaview {
namespace {

TEST(ServedName, NamesAsTheFileServicesLookThemUp) {
  const struct {
    const char* typed;
    const char* served;
  } cases[] = {
      {"demo.arc", "demo.arc"},
      {"  Demo.Arc  ", "Demo.Arc"},
      {"a b.arc", "a b.arc"},
      {"a#b.arc", "a#b.arc"},
      {"100%.arc", "100%.arc"},
      {"sub//deeper/x.arc", "sub/deeper/x.arc"},
      {"../up.arc", "../up.arc"},
      {"./sub/../x.arc", "./sub/../x.arc"},
      {"sub/", "sub/"},
      {"/", "/"},
      {"/abs.arc", "/abs.arc"},
      // A second slash leads to no other host: it is one separator more.
      {"//other.example/t.arc", "/other.example/t.arc"},
      {"\\\\other\\t.arc", "\\\\other\\t.arc"},
      {"\xC3\xA9t\xC3\xA9.arc", "\xC3\xA9t\xC3\xA9.arc"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> served = served_name(c.typed);
    ASSERT_TRUE(served.has_value()) << c.typed;
    EXPECT_EQ(*served, c.served) << c.typed;
  }
}

TEST(ServedName, NamesTheViewerRefusesAreNotServed) {
  for (const std::string_view typed :
       {"", "   ", "http://other.example/t.arc", "javascript:alert(1)", "data:application/octet-stream,x",
        "a?b.arc", "a*b.arc", "a\"b.arc", "a<b>.arc", "a\nb.arc"}) {
    EXPECT_EQ(served_name(typed), std::nullopt) << typed;
  }
  // The length counts from the first character that is not a blank.
  EXPECT_NE(served_name("  " + std::string(129, 'a')), std::nullopt);
  EXPECT_EQ(served_name(std::string(130, 'a')), std::nullopt);
}

}  // namespace
}  // namespace egaview
