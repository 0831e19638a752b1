// Text kinds: found by content where written text starts, ending at the
// first byte that is not text.

#include <gtest/gtest.h>

#include <random>

#include "carvelight/kinds/walk_text.h"
#include "fixtures.h"

namespace {

using carve::test::MemReader;
using carve::test::ShippedKinds;

// One row of the table below: a source is built as text plus tail, so the tail decides what the
// walker meets right after the text.
struct TextCase {
  const char* label;
  std::string text;    // at offset 0, followed by the tail
  std::string tail;    // bytes after it
  const char* as;      // kind reported; nullptr: no file
  std::size_t length;  // expected length (0: the text's size)
};

// The fixed seed yields the same bytes on each run. 0x21 plus 0 to 93 covers 0x21 to 0x7E, so the
// result has neither spaces nor line breaks: printable, but not written text.
std::string RandomPrintable(std::size_t n) {
  std::mt19937 rng(4);
  std::string s;
  while (s.size() < n) s += static_cast<char>(0x21 + rng() % 94);
  return s;
}

TEST(TextKinds, FoundByWhatTheFirstLinesTell) {
  std::string csv = "id,item,quantity\n";
  for (int i = 1; i <= 20; ++i) csv += std::to_string(i) + ",item " + std::to_string(i) + ",4\n";
  const std::string nul(8, '\0');
  // Accented text with a sequence of `seq` across byte 4096, where the
  // walker's first look ends.
  const auto across = [](const std::string& seq, std::size_t heldOfIt) {
    // The filler line is 37 bytes in UTF-8, so the loop stops at 109 lines, 4033 bytes, which
    // leaves room below 4096 for the dots.
    std::string s;
    while (s.size() < 4000) s += "Grüße aus Köln und café au lait.\n";
    // The dots place seq so that exactly heldOfIt of its bytes lie before 4096. With 1, 62 dots
    // follow the 4033 bytes and the sequence starts at 4095; with 2, 61 dots put it at 4094.
    s.append(4096 - heldOfIt - s.size(), '.');
    s += seq;
    while (s.size() < 9000) s += "Ça va très bien et merci.\n";
    return s;
  };
  // A length is given only where the file ends before the text does: in the cut sequence row, 48
  // plain bytes precede a lone 0xC3, whose continuation byte never comes because a NUL follows.
  const std::vector<TextCase> cases = {
      {"notes", "Shopping list\nmilk, eggs, bread\ncall the plumber about the tap\n", nul, "TXT",
       0},
      {"crlf and tabs", "Line one\r\n\tindented line two\r\nline three\r\n", nul, "TXT", 0},
      {"csv", csv, nul, "CSV", 0},
      {"semicolons", "a;b;c\n1;2;3\n4;5;6\n7;8;9\n", nul, "CSV", 0},
      {"log",
       "2026-12-27 01:02:03 started\n2026-12-27 01:02:04 mounted /media/card\n"
       "2026-12-27 01:02:09 stopped\n",
       nul, "LOG", 0},
      {"syslog",
       "Dec 27 01:02:03 host kernel: usb 1-1: new device\nDec 27 01:02:04 host "
       "kernel: sd 2:0:0:0: attached\nDec 27 01:02:05 host kernel: done\n",
       nul, "LOG", 0},
      {"utf-8", "Grüße aus Köln, café au lait, 東京の天気は晴れ\n", nul, "TXT", 0},
      {"two-byte letter across the first look", across("\xC3\xA9", 1), nul, "TXT", 0},
      {"four-byte sign across the first look", across("\xF0\x9F\x98\x80", 2), nul, "TXT", 0},
      {"ends at a cut sequence", "A line of plain text that ends in half a letter \xC3", nul, "TXT",
       48},
      {"ends at binary", "A line of plain text, then the slack of old data.\n",
       std::string("\x01\xFF\x93", 3), "TXT", 0},
      {"printable bytes by chance", RandomPrintable(300), nul, nullptr, 0},
      {"too short", "short note\n", nul, nullptr, 0},
      {"overlong sequence", "\xC0\xAF text after a bad start byte, long enough\n", nul, nullptr, 0},
  };
  const auto kinds = ShippedKinds();
  // All rows go through the TXT walker; CSV and LOG are reported by that same walker through
  // Found::as, not by kinds of their own.
  const carve::Kind* txt = carve::FindKind(kinds, "TXT");
  ASSERT_TRUE(txt);
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    MemReader r(c.text + c.tail);
    const carve::Found f = txt->walker(r, 0, *txt);
    if (!c.as) {
      EXPECT_EQ(f.length, 0u);
      continue;
    }
    EXPECT_EQ(f.length, c.length ? c.length : c.text.size());
    // Stops the test here if no kind was reported, since the next line dereferences it.
    ASSERT_TRUE(f.as);
    EXPECT_EQ(f.as->name, c.as);
    // Even an exact length stays unconfirmed.
    EXPECT_FALSE(f.confirmed);
  }
}

// TextStart takes the bytes at the candidate and their count, then the bytes just before it and
// their count; the same text is accepted or refused by what precedes it.
TEST(TextKinds, StartOnlyWhereTextBegins) {
  using carve::walk::TextStart;
  const std::string text = "Meeting notes from Tuesday: the budget was approved by everyone.\n";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::string zeros(64, '\0'), words(64, 'w');
  const auto* z = reinterpret_cast<const unsigned char*>(zeros.data());
  const auto* w = reinterpret_cast<const unsigned char*>(words.data());
  EXPECT_TRUE(TextStart(p, text.size(), z, 64));       // after slack
  EXPECT_TRUE(TextStart(p, text.size(), nullptr, 0));  // at the start of the range
  EXPECT_FALSE(TextStart(p, text.size(), w, 64));      // inside a text file
  // Zeros precede this run, as in the accepted case, so the refusal comes from the content: one
  // letter repeated 64 times.
  const std::string one(64, 'a');
  EXPECT_FALSE(TextStart(reinterpret_cast<const unsigned char*>(one.data()), 64, z, 64));
}

}  // namespace
