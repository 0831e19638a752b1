// Pictures, masks and text drawing, checked on pixels.
#include "framework/graphics.h"

#include <gtest/gtest.h>

#include <QImage>

#include "framework/imageeffects.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "fw_test_support.h"

namespace {

// Paints small pictures through their Graphics and reads single pixels back, so that colours, mask
// opacity, text position and effects are compared as numbers. The mask tests share one path: paint
// a source, paint its mask, draw the source onto a target and look at the target. The text tests
// measure the font first and derive the expected positions from it. The last test uses the shared
// resource table instead of pixels and clears it before and after.
int Grey(const fw::Picture& p, int x, int y) {
  return qGray(p.Image().pixel(x, y));
}
// Drops the alpha byte so that results compare with plain RRGGBB values: opaque red reads as
// 0xFFFF0000 and becomes 0xFF0000.
QRgb Rgb(const fw::Picture& p, int x, int y) {
  return p.Image().pixel(x, y) & 0xFFFFFF;
}

TEST(Pictures, NewPictureIsWhiteAndAnUntouchedMaskDrawsOpaque) {
  fw::Picture red(4, 4);
  EXPECT_EQ(Rgb(red, 0, 0), 0xFFFFFFu);
  red.GetGraphics().ForeColor(fw::RGB(255, 0, 0));
  red.GetGraphics().FillRect(0, 0, 4, 4);
  fw::Picture target(4, 4);
  target.GetGraphics().DrawPicture(red, 0, 0);
  EXPECT_EQ(Rgb(target, 2, 2), 0xFF0000u);
  // Checked after the draw, so drawing a picture must not give it a mask as a side effect.
  EXPECT_FALSE(red.HasMask());
}

TEST(Pictures, MaskGreyIsOpacity) {
  fw::Picture pic(3, 1);
  auto& g = pic.GetGraphics();
  g.ForeColor(fw::RGB(0, 0, 0));
  g.FillRect(0, 0, 3, 1);
  // The mask is created white (transparent); paint opaque, half and clear.
  auto& m = pic.Mask().GetGraphics();
  m.ForeColor(fw::RGB(0, 0, 0));
  m.FillRect(0, 0, 1, 1);
  m.ForeColor(fw::RGB(128, 128, 128));
  m.FillRect(1, 0, 1, 1);
  fw::Picture target(3, 1);
  target.GetGraphics().DrawPicture(pic, 0, 0);
  EXPECT_EQ(Grey(target, 0, 0), 0);
  // Black ink over the white target at mask grey 128 gives 255 * 128 / 255 = 128; the 3 leaves
  // room for rounding.
  EXPECT_NEAR(Grey(target, 1, 0), 128, 3);
  EXPECT_EQ(Grey(target, 2, 0), 255);
}

TEST(Pictures, MaskDrawnIntoAPicturesMaskShapesIt) {
  // As the icons are composed: a mask picture drawn into a new picture's Mask.
  fw::Picture maskSource(2, 2);
  maskSource.GetGraphics().ForeColor(fw::RGB(0, 0, 0));
  maskSource.GetGraphics().FillRect(0, 0, 1, 2);  // left half opaque
  fw::Picture icon(2, 2);
  icon.GetGraphics().ForeColor(fw::RGB(0, 0, 255));
  icon.GetGraphics().FillRect(0, 0, 2, 2);
  fw::Picture composed(2, 2);
  // The source is drawn as an ordinary picture: its black column lands in the mask as opaque, its
  // untouched white column as transparent.
  composed.Mask().GetGraphics().DrawPicture(maskSource, 0, 0);
  composed.GetGraphics().DrawPicture(icon, 0, 0);
  fw::Picture target(2, 2);
  // Green rather than the default white, so a transparent pixel can be told from one painted
  // white.
  target.GetGraphics().ForeColor(fw::RGB(0, 255, 0));
  target.GetGraphics().FillRect(0, 0, 2, 2);
  target.GetGraphics().DrawPicture(composed, 0, 0);
  EXPECT_EQ(Rgb(target, 0, 1), 0x0000FFu);
  EXPECT_EQ(Rgb(target, 1, 1), 0x00FF00u);
}

TEST(Pictures, ScaledAndSourceRectangleForms) {
  fw::Picture src(4, 4);
  src.GetGraphics().ForeColor(fw::RGB(0, 0, 0));
  src.GetGraphics().FillRect(2, 2, 2, 2);  // bottom-right quarter black
  fw::Picture target(8, 8);
  // Destination rectangle first, then source rectangle. Two source pixels cover eight, so both far
  // corners are black only if the white quarters stay out.
  target.GetGraphics().DrawPicture(src, 0, 0, 8, 8, 2, 2, 2, 2);  // the quarter, scaled up
  EXPECT_EQ(Grey(target, 0, 0), 0);
  EXPECT_EQ(Grey(target, 7, 7), 0);
  fw::Picture whole(8, 8);
  whole.GetGraphics().DrawPicture(src, 0, 0, 8, 8);
  // Doubling puts the edge of the black quarter at 4; the samples at 1 and 6 keep clear of it.
  EXPECT_EQ(Grey(whole, 1, 1), 255);
  EXPECT_EQ(Grey(whole, 6, 6), 0);
}

// Rows of the picture that hold any dark pixel.
std::vector<int> InkRows(const fw::Picture& p) {
  std::vector<int> rows;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (Grey(p, x, y) < 128) {
        // The break leaves only the inner loop, so each row is listed once and in rising order:
        // front() is the top of the ink and back() the bottom.
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST(Text, DrawStringYIsTheBaselineAndCarriageReturnsStartLines) {
  fw::Picture pic(200, 120);
  auto& g = pic.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  int h = g.TextHeight();
  ASSERT_GT(h, 0);
  g.DrawString("H", 10, 30);
  auto rows = InkRows(pic);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back(), 29, 1);  // a capital sits on the baseline
  // If y were the top of the text, the ink would start at 30 or lower and this would fail.
  EXPECT_LT(rows.front(), 30 - h / 3);

  fw::Picture two(200, 120);
  two.GetGraphics().TextFont("SmallSystem");
  two.GetGraphics().DrawString("H\rH", 10, 30);
  auto rows2 = InkRows(two);
  ASSERT_FALSE(rows2.empty());
  EXPECT_NEAR(rows2.back(), 29 + h, 1);  // second line one text height lower
  // The width of a text with several lines is that of its widest line, not the sum.
  EXPECT_EQ(g.StringWidth("H\rHH"), g.StringWidth("HH"));
}

TEST(Text, WrapWidthBreaksBetweenWords) {
  fw::Picture pic(300, 200);
  auto& g = pic.GetGraphics();
  int oneWord = g.StringWidth("word");
  // The limit fits one word but not two, so three words need baselines at 20, 20 + h and 20 + 2h,
  // h being the text height. The half line allowed below still rules out a result of only two
  // lines.
  g.DrawString("word word word", 0, 20, oneWord + 2);
  auto rows = InkRows(pic);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.back(), 20 + 2 * g.TextHeight() - g.TextHeight() / 2);
}

TEST(Text, CondensedLineIsSqueezedToTheWidth) {
  fw::Picture pic(400, 60);
  auto& g = pic.GetGraphics();
  std::string text = "Condensed caption text";
  int w = g.StringWidth(text);
  g.DrawString(text, 0, 30, w / 2, true);
  int rightmost = -1;
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x)
      if (Grey(pic, x, y) < 128) rightmost = std::max(rightmost, x);
  // The lower bound shows that the text was squeezed, not cut down to a few letters.
  EXPECT_GT(rightmost, w / 4);
  EXPECT_LE(rightmost, w / 2 + 1);
  EXPECT_EQ(InkRows(pic).back() <= 31, true);  // one line only
}

TEST(Effects, FlipAndBilinearScale) {
  fw::Picture src(2, 4);
  src.GetGraphics().ForeColor(fw::RGB(0, 0, 0));
  src.GetGraphics().FillRect(0, 0, 2, 1);  // top row black
  src.Mask().GetGraphics().ForeColor(fw::RGB(0, 0, 0));
  src.Mask().GetGraphics().FillRect(0, 0, 2, 2);
  auto flipped = fw::FlipEffect::ApplyVertical(src);
  EXPECT_EQ(Grey(*flipped, 0, 3), 0);
  EXPECT_EQ(Grey(*flipped, 0, 0), 255);
  // The mask has to turn over with the picture: its black rows 0 and 1 become rows 2 and 3.
  EXPECT_EQ(Grey(flipped->Mask(), 0, 3), 0);
  EXPECT_EQ(Grey(flipped->Mask(), 0, 0), 255);
  auto scaled = fw::ScaleEffect::BilinearScale(src, 4, 8);
  EXPECT_EQ(scaled->Width(), 4);
  EXPECT_EQ(scaled->Height(), 8);
  EXPECT_EQ(Grey(*scaled, 0, 7), 255);
}

TEST(Resources, PicturesSoundsAndCursorsAreSeparateByType) {
  auto& rf = fw::ResourceFile::Shared();
  rf.Clear();
  rf.AddPicture(168, [] { return std::make_shared<fw::Picture>(3, 5); });
  auto pic = rf.GetPicture(168);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Height(), 5);
  EXPECT_EQ(rf.GetSound(168), nullptr);
  EXPECT_EQ(rf.GetCursor(168), nullptr);
  EXPECT_EQ(rf.GetPicture(999), nullptr);
  // Only the picture lookup counts as a read; asking for a sound and a cursor under the same id
  // must not raise it.
  EXPECT_EQ(rf.ReadCount(fw::ResourceFile::Type::Picture, 168), 1);
  rf.Clear();
}

}  // namespace
