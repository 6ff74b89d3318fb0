/*
 * Checks the terminal form of the dialect by comparing whole output strings, final newline
 * included. The cases share a width of 20 cells, small enough to count the wrapping by hand.
 */
#include "ui/plain_text.hpp"

#include <gtest/gtest.h>

using vrw::ui::markdownToPlainText;

TEST(PlainText, TheDialectAsATerminalShowsIt) {
  struct Case {
    const char* markdown;
    const char* text;
  };
  // Heading underlines are as long as their title: Quib gets four signs, Looking gets seven
  // dashes.
  const Case cases[] = {
      {"## Quib \n\nJumps *high*.", "Quib\n====\n\nJumps high.\n"},
      {"### Looking\ntext", "Looking\n-------\n\ntext\n"},
      {"one\ntwo", "one two\n"},
      {"one  \ntwo", "one\n\ntwo\n"},
      {"~~bold~~ and **loud**", "bold and loud\n"},
      {"\\*not emphasised\\*", "*not emphasised*\n"},
      {"![](texture-bag ?float-left&clear-left)The bag.", "The bag.\n"},
      {"![](texture-bag)\n\nAfter", "After\n"},
      {"- a\n- b", "• a\n• b\n"},
      {"1. a\n2. b", "1. a\n2. b\n"},
      {"> quoted *words*", "> quoted words\n"},
      {"see [it](http://e.o)", "see it <http://e.o>\n"},
      {"```\nscripts/play\n```", "    scripts/play\n"},
      {"above\n\n---\n\nbelow", "above\n\n--------------------\n\nbelow\n"},
      {"keep\u00a0together", "keep together\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markdownToPlainText(c.markdown, 20), c.text) << c.markdown;
  }
}

TEST(PlainText, WrapsToTheWidthWithListItemsHangingUnderTheirText) {
  EXPECT_EQ(markdownToPlainText("aaaa bbbb cccc dddd eeee", 20), "aaaa bbbb cccc dddd\neeee\n");
  // The marker takes two of the 20 cells. Without one, four words need 4 × 4 + 3 = 19 cells and
  // fit; with 18 left, the fourth word moves to the next line.
  EXPECT_EQ(markdownToPlainText("- aaaa bbbb cccc dddd eeee", 20),
            "• aaaa bbbb cccc\n  dddd eeee\n");
  EXPECT_EQ(markdownToPlainText("> aaaa bbbb cccc dddd eeee", 20),
            "> aaaa bbbb cccc\n> dddd eeee\n");
}
