#include "platform/screens/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace egaview {
namespace {

TEST(WindowTitle, KeepsUtf8AndReplacesEveryByteOfWhatIsNot) {
  struct Case {
    std::string bytes;
    std::string title;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"egaview - DEMO.ARC - 1/6 - 320\xC3\x97"
       "200",
       "egaview - DEMO.ARC - 1/6 - 320\xC3\x97"
       "200"},
      {"GR\xC3\x96\xC3\x9F"
       "E \xE2\x82\xAC \xF0\x9F\x98\x80",
       "GR\xC3\x96\xC3\x9F"
       "E \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"GR\xD6SSE.ARC", "GR" + fffd + "SSE.ARC"},  // Latin-1
      {"\x80\xBF", fffd + fffd},                   // continuation bytes alone
      {"A\xC3", "A" + fffd},                       // cut at the end
      {"\xE2\x82"
       "A",
       fffd + fffd + "A"},                                         // cut before another character
      {"\xC0\xAF", fffd + fffd},                                   // overlong '/'
      {"\xE0\x80\xAF", fffd + fffd + fffd},                        // overlong '/' in three bytes
      {"\xED\xA0\x80", fffd + fffd + fffd},                        // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},             // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},  // no code point starts so
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(as_utf8_title(c.bytes), c.title) << c.bytes;
}

}  // namespace
}  // namespace egaview
