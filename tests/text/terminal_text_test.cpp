#include "terminal_text.h"

#include <gtest/gtest.h>

namespace {

struct ShownCase {
  const char* what;
  // A string_view, so that an input can hold a NUL.
  std::string_view text;
  std::string_view shown;
};

// The NUL row gives its length of 4, as the literal would otherwise end at the NUL. U+00A0,
// U+200D, U+202F and U+2065 sit just outside the hidden ranges and are copied. A sequence cut
// short at the end cannot be decoded, so each of its bytes gets its own \x escape.
const ShownCase kShownCases[] = {
    {"plain ASCII is copied", "D:\\Support\\mail\\Berg, Anna.mvhwid", "D:\\Support\\mail\\Berg, Anna.mvhwid"},
    {"letters beyond ASCII are copied", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80",
     "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"cursor up, erase the line", "a\x1b[1A\x1b[2Kb", "a\\x1b[1A\\x1b[2Kb"},
    {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
    {"line breaks and tab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
    {"NUL and DEL", std::string_view("a\0b\x7f", 4), "a\\x00b\\x7f"},
    {"C1 CSI",
     "x\xC2\x9B"
     "2Jy",
     "x\\u009b2Jy"},
    {"C1 first and last", "\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
    {"right-to-left override", "invoice\xE2\x80\xAEtxt.exe", "invoice\\u202etxt.exe"},
    {"every bidi and invisible format character",
     "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81"
     "\xA8\xE2\x81\xA9",
     "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
    {"line and paragraph separators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9",
     "a\\u2028b\\u2029"},
    {"neighbours of the hidden ones are copied", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5",
     "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5"},
    {"a byte that is not UTF-8", "b\x80.mvhwid", "b\\x80.mvhwid"},
    {"an overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
    {"an encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
    {"a sequence cut short at the end", "ab\xE2\x82", "ab\\xe2\\x82"},
    {"an encoded C1 control cut short", "\xC2", "\\xc2"},
    {"empty", "", ""},
};

class ShownTextTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, EscapesWhatCouldSteerATerminal) {
  EXPECT_EQ(ShownText(GetParam().text), GetParam().shown) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, ShownTextTest, testing::ValuesIn(kShownCases));

TEST(ShownTextTest, AppendsAfterWhatIsThere) {
  std::string line = "path: ";
  AppendShownText(line, "\x1b");
  EXPECT_EQ(line, "path: \\x1b");
}

}  // namespace
