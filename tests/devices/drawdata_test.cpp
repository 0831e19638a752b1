// The drive record's information panel, drawn headless into a picture and
// checked on pixels: the icon, the lines' places, their colour.

#include <gtest/gtest.h>

#include "devices/DrivePictures.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "devices_test_support.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "fw_test_support.h"

namespace {

namespace D = gDriveFunctions;
namespace R = AppResources;

constexpr int kWidth = 420, kHeight = 150, kTextX = 86;

struct Panel {
  std::unique_ptr<fw::Picture> picture = std::make_unique<fw::Picture>(kWidth, kHeight);
  // Darkest grey level in the rectangle (255: all white).
  int Darkest(int x0, int y0, int x1, int y1) const {
    int darkest = 255;
    for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
        darkest = std::min<int>(darkest, picture->Pixel(x, y) & 0xFF);
    return darkest;
  }
  // Rightmost and leftmost non-white column of the rows, -1 when none.
  int Rightmost(int y0, int y1) const {
    for (int x = kWidth - 1; x >= kTextX; --x)
      if (Darkest(x, y0, x + 1, y1) < 250) return x;
    return -1;
  }
  int Leftmost(int y0, int y1) const {
    for (int x = kTextX - 5; x < kWidth; ++x)
      if (Darkest(x, y0, x + 1, y1) < 250) return x;
    return -1;
  }
};

class DrawData : public ::testing::Test {
 protected:
  devtest::DeviceEnvironment env{{"# no fixture disks"}};
  int height = 0, ascent = 0;

  void SetUp() override {
    fw::Picture probe(10, 10);
    auto& g = probe.GetGraphics();
    g.TextFont("SmallSystem");
    g.TextSize(0);
    height = g.TextHeight();
    ascent = g.TextAscent();
    ASSERT_GT(height, 0);
  }
  std::shared_ptr<gDriveTypeValueClass> Record(const std::string& name, bool inTable = true) {
    auto r = std::make_shared<gDriveTypeValueClass>(name);
    r->SetProperty("Size", "78643200");
    r->SetProperty("Percentage", "45%");
    r->SetProperty("Drive Title", "Acme Stick");
    r->SetProperty("DisplayName", "CARD");
    r->SetProperty("IconImage", DrivePictures::BuiltInBytes(R::RemovableImage()));
    r->SetProperty("IconImageMask", DrivePictures::BuiltInBytes(R::RemovableMask()));
    if (inTable) D::gDrives->AddItem(r);
    return r;
  }
  Panel Draw(gDriveTypeValueClass& r) {
    Panel p;
    r.DrawData(p.picture->GetGraphics());
    return p;
  }
  // The rows of line n for the origin y.
  std::pair<int, int> Line(int y, int n) const {
    const int base = y + n * height;
    return {base - ascent + 1, base + 1};
  }
  bool LineInked(const Panel& p, int y, int n) const {
    const auto [y0, y1] = Line(y, n);
    return p.Darkest(kTextX, y0, kWidth, y1) < 200;
  }
};

TEST_F(DrawData, LinesStandWhereTheyBelong) {
  auto slice = Record("disk3s1");
  const Panel p = Draw(*slice);
  // Line 0 empty; 1 the volume name, 2 the device path, 3 the size, 4 the
  // model; no status line.
  const std::vector<bool> inked = {false, true, true, true, true, false};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(LineInked(p, 12, n), inked[n]) << "line " << n;
  for (int n = 1; n < 5; ++n) {
    const auto [y0, y1] = Line(12, n);
    const int left = p.Leftmost(y0, y1);
    EXPECT_GE(left, kTextX) << n;
    EXPECT_LE(left, kTextX + 3) << n;
  }
  // The icon at 64 x 64 from (8, 8), its reflection under it.
  EXPECT_LT(p.Darkest(8, 8, 72, 72), 200);
  EXPECT_LT(p.Darkest(8, 72, 72, 104), 250);
  EXPECT_EQ(p.Darkest(0, 0, 8, kHeight), 255);  // nothing left of the icon
  EXPECT_EQ(p.Darkest(8, 106, kTextX, kHeight), 255);

  // The same lines from the framework's own string drawing.
  fw::Picture ref(kWidth, kHeight);
  auto& g = ref.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  g.ForeColor(fw::RGB(128, 128, 128));
  g.DrawString("\r\r\r\rAcme Stick", kTextX, 12);
  const auto [y0, y1] = Line(12, 4);
  for (int y = y0; y < y1; ++y)
    for (int x = kTextX; x < kWidth; ++x)
      ASSERT_EQ(p.picture->Pixel(x, y), ref.Pixel(x, y)) << x << "," << y;
}

TEST_F(DrawData, UnmountedSliceGreyWholeDeviceBlack) {
  auto slice = Record("disk3s1");
  auto whole = Record("disk3");
  const Panel ps = Draw(*slice), pw = Draw(*whole);
  const int sliceInk = ps.Darkest(kTextX, 0, kWidth, kHeight);
  EXPECT_GE(sliceInk, 110);
  EXPECT_LE(sliceInk, 135);
  EXPECT_LT(pw.Darkest(kTextX, 0, kWidth, kHeight), 40);
  slice->SetProperty("Mounted", "TRUE");
  EXPECT_LT(Draw(*slice).Darkest(kTextX, 0, kWidth, kHeight), 40);

  // A whole device shows no percentage: its size line is shorter.
  const auto [y0, y1] = Line(12, 3);
  EXPECT_GT(ps.Rightmost(y0, y1), pw.Rightmost(y0, y1) + 10);
  // A whole device with no mounted volume has an empty line 1.
  EXPECT_FALSE(LineInked(pw, 12, 1));
  EXPECT_TRUE(LineInked(ps, 12, 1));  // the stored display name
}

TEST_F(DrawData, StatusMovesTheTextUp) {
  auto slice = Record("disk3s1");
  slice->SetProperty("SMART Status", "Verified");
  const Panel p = Draw(*slice);
  const std::vector<bool> inked = {false, true, true, true, true, true};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(LineInked(p, 7, n), inked[n]) << "line " << n;
}

TEST_F(DrawData, RecordOutsideTheTableShowsItsIconOnly) {
  auto loose = Record("disk4s1", false);
  const Panel p = Draw(*loose);
  EXPECT_EQ(p.Darkest(kTextX, 0, kWidth, kHeight), 255);
  EXPECT_LT(p.Darkest(8, 8, 72, 72), 200);
}

TEST_F(DrawData, MissingIconDataShowsTheUnmountedPicture) {
  auto none = Record("disk5s1");
  none->SetProperty("IconImageMask", "not a picture");
  auto fallback = Record("disk6s1");
  fallback->SetProperty("IconImage", DrivePictures::BuiltInBytes(R::UnMountedImage()));
  fallback->SetProperty("IconImageMask", DrivePictures::BuiltInBytes(R::ExternalMask()));
  const Panel a = Draw(*none), b = Draw(*fallback);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kTextX - 4; ++x)
      ASSERT_EQ(a.picture->Pixel(x, y), b.picture->Pixel(x, y)) << x << "," << y;
}

}  // namespace
