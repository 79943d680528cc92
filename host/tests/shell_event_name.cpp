// Which texts are event names: letters and digits of any script, "-", "/", ":" and "_".

#include <gtest/gtest.h>

#include <string>

#include "shell/event.hpp"

namespace {

TEST(EventName, LettersAndDigitsOfAnyScriptAndFourMarks) {
  // clang-format off
  const char* names[] = {
      "cursor", "feed", "wand", "settings", "refit", "quit", "Feed", "a-b/c:d_e", "__proto__", "x1",
      "밥",            // Hangul
      "고양이-꾸미기",  // Hangul with a mark
      "Ωmega",         // Greek
      "кот",           // Cyrillic
      "猫",            // Han
      "١٢٣",           // Arabic-Indic digits (Nd)
      "Ⅷ",             // a Roman numeral (Nl)
      "½",             // a vulgar fraction (No)
      "²",             // superscript two (No)
      "का",            // Devanagari ka with its vowel sign (Alphabetic mark)
      "ª",             // feminine ordinal (Lo)
  };
  // clang-format on
  for (const char* name : names) EXPECT_TRUE(shell::is_event_name(name)) << name;
}

TEST(EventName, AnythingElseIsRefused) {
  // clang-format off
  const std::string names[] = {
      "",
      "hello world",
      "feed!",
      "a.b",
      "tab\t",
      "new\nline",
      "quote\"",
      "<script>",
      "고양이 꾸미기…",   // blank and ellipsis
      "emoji😀",
      "€",                // a currency sign
      std::string("nul\0", 4),
      "\xff",             // not UTF-8
      "\xc0\xaf",         // overlong "/"
      "\xed\xa0\x80",     // a surrogate
      "cat\xe2\x80",      // cut short
  };
  // clang-format on
  for (const std::string& name : names) EXPECT_FALSE(shell::is_event_name(name)) << name;
}

}  // namespace
