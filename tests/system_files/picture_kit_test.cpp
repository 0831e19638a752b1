/*
 * Turns pictures into byte strings and back and copies them, comparing single pixels and whole
 * strings. Two strings being equal serves as proof that the pictures match, mask included.
 * Decoding yields null for anything that is not a full picture.
 */
#include "system/picture_kit.h"

#include <gtest/gtest.h>

#include <QImage>

namespace sys {
namespace {

TEST(PictureKitTest, ByteStringRoundTripKeepsPixelsAndMask) {
  fw::Picture picture(3, 2);
  picture.Image().setPixel(0, 0, qRgb(255, 0, 0));
  picture.Image().setPixel(1, 0, qRgb(0, 128, 255));
  std::string plain = PicturetoBinaryStringMBS(picture);
  ASSERT_FALSE(plain.empty());
  auto back = BinaryStringtoPictureMBS(plain);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 3);
  EXPECT_EQ(back->Height(), 2);
  EXPECT_FALSE(back->HasMask());
  EXPECT_EQ(back->Image().pixel(1, 0), qRgb(0, 128, 255));
  // Never set by the test, so it shows that a new picture starts out white.
  EXPECT_EQ(back->Image().pixel(2, 1), qRgb(255, 255, 255));
  EXPECT_EQ(PicturetoBinaryStringMBS(*back), plain);

  // With a mask: black opaque, white transparent.
  picture.Mask().Image().fill(qRgb(0, 0, 0));
  picture.Mask().Image().setPixel(2, 1, qRgb(255, 255, 255));
  // The first string was made before Mask() was called, hence no mask there; this one must carry
  // both images.
  auto masked = BinaryStringtoPictureMBS(PicturetoBinaryStringMBS(picture));
  ASSERT_NE(masked, nullptr);
  ASSERT_TRUE(masked->HasMask());
  EXPECT_EQ(qGray(masked->Mask().Image().pixel(0, 0)), 0);
  EXPECT_EQ(qGray(masked->Mask().Image().pixel(2, 1)), 255);
  EXPECT_EQ(masked->Image().pixel(0, 0), qRgb(255, 0, 0));
}

TEST(PictureKitTest, TextThatIsNoPictureGivesNil) {
  EXPECT_EQ(BinaryStringtoPictureMBS(""), nullptr);
  EXPECT_EQ(BinaryStringtoPictureMBS("Removable"), nullptr);
  // The bare eight-byte PNG signature: a right beginning with nothing behind it is not enough.
  EXPECT_EQ(BinaryStringtoPictureMBS(std::string("\x89PNG\r\n\x1a\n", 8)), nullptr);
}

TEST(PictureKitTest, BitmapIsAnIndependentCopy) {
  fw::Picture picture(2, 2);
  picture.Image().setPixel(0, 0, qRgb(1, 2, 3));
  picture.Mask().Image().fill(qRgb(0, 0, 0));
  auto copy = BitmapMBS(picture);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Image().pixel(0, 0), qRgb(1, 2, 3));
  ASSERT_TRUE(copy->HasMask());
  // Paint over the copy only; the source must keep its own colour.
  copy->Image().setPixel(0, 0, qRgb(9, 9, 9));
  EXPECT_EQ(picture.Image().pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(PicturetoBinaryStringMBS(*BitmapMBS(picture)), PicturetoBinaryStringMBS(picture));
}

}  // namespace
}  // namespace sys
