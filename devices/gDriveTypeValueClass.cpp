/*
 * Holds what is known about one device and paints it. The constructor looks for a mounted volume
 * of that name and stores the first properties; the drive list build adds the others later.
 * DrawData takes the icon from this object but the size, title and status texts from the record
 * gDrives holds under the same name, and it reads the volume names afresh at each paint.
 */
#include "devices/gDriveTypeValueClass.h"

#include "devices/DrivePictures.h"
#include "devices/gDriveFunctions.h"
#include "foundation/AppResources.h"
#include "foundation/FileDescription.h"
#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/macroman.h"
#include "framework/picture.h"
#include "system/mbs_kit.h"
#include "system/volumes.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using namespace gDriveFunctions;

gDriveTypeValueClass::gDriveTypeValueClass(const fw::Text& name_) : gTypeValueClass() {
  fw::CatchAll([&] {
    // Trimmed before the look-up, which compares whole names. An empty name finds no volume, so
    // the record is stored as not mounted.
    name = fw::Trim(name_);
    const auto volume = Drive_FindVolume(name);
    if (volume) {
      SetProperty("IconImage", DrivePictures::VolumeIconBytes(volume));
      SetProperty("IconImageMask", DrivePictures::VolumeMaskBytes(volume));
      SetProperty("DisplayName", volume->DisplayName());
      SetProperty("Mounted", "true");
    } else {
      SetProperty("Mounted", "false");
    }
  });
}

void gDriveTypeValueClass::RecordIcon(std::shared_ptr<fw::Picture>& icon,
                                      std::shared_ptr<fw::Picture>& mask) const {
  icon = DrivePictures::FromBytes(GetProperty("IconImage"));
  mask = DrivePictures::FromBytes(GetProperty("IconImageMask"));
  // The pair is replaced as a whole, so a stored icon is never combined with the mask of another
  // picture.
  if (!icon || !mask) {
    icon = AppResources::UnMountedImage();
    mask = AppResources::ExternalMask();
  }
}

void gDriveTypeValueClass::DrawData(fw::Graphics& g) {
  fw::CatchAll([&] {
    const bool whole = Drive_IsWhole(name);
    // Whole disks are drawn in black even when not mounted; grey is left to unmounted slices.
    const bool black = fw::Equals(GetProperty("Mounted"), "true") || whole;
    g.ForeColor(black ? fw::Color{0, 0, 0} : fw::Color{128, 128, 128});
    g.TextSize(0);
    g.TextFont("SmallSystem");

    std::shared_ptr<fw::Picture> icon, mask;
    RecordIcon(icon, mask);
    // The mask has to be copied into the icon before the icon is drawn.
    if (icon && mask) icon->Mask().GetGraphics().DrawPicture(*mask, 0, 0);
    g::Graphics_DrawReflectedIcon(g, icon, mask, 8, 8, 128, 128);

    const auto record = gDrives ? gDrives->GetItem(name) : nullptr;
    // A device that has left the table still shows its icon, but no text.
    if (!record) return;
    const fw::Text smart = record->GetProperty("SMART Status");
    const fw::Text size = record->GetProperty("Size");
    const fw::Text percentage = record->GetProperty("Percentage");
    const fw::Text title = record->GetProperty("Drive Title");

    const int x = 86;
    // Without a status line the text is one line shorter and starts 5 lower.
    const int y = smart.empty() ? 12 : 7;
    const fw::Text& cr = g::cr;

    // Each text is drawn from the same point and moved down by line ends in front of it, three for
    // the size. A missing line therefore leaves a gap and does not shift the others.
    if (!size.empty()) {
      fw::Text line =
          cr + cr + cr + L::kCaption_TotalSize() + " " + g::Str_FormatByteCount(fw::Val(size));
      if (!whole && !percentage.empty()) {
        const fw::TextEncoding encoding = g::Local_GetUnicodeStringEncoding(percentage);
        // A percentage whose encoding cannot be told is left out, and the size is still drawn.
        if (encoding != fw::TextEncoding::None) {
          const fw::Text converted =
              fw::ConvertEncoding(percentage, fw::TextEncoding::MacRoman, encoding);
          if (!converted.empty()) line += " " + converted;
        }
      }
      g.DrawString(line, x, y);
    }
    if (!name.empty()) g.DrawString(cr + cr + "/dev/" + name + cr, x, y);
    if (!title.empty() && g::Local_GetUnicodeStringEncoding(title) != fw::TextEncoding::None)
      g.DrawString(cr + cr + cr + cr + title, x, y);
    if (!smart.empty())
      g.DrawString(cr + cr + cr + cr + cr + L::kCaption_SMART() + " " + smart, x, y);

    // The volumes of this device: a whole disk lists those on any of its
    // slices; a slice the one of its own name, else its stored name.
    std::vector<fw::Text> names;
    const int count = sys::VolumeCount();
    for (int i = 0; i < count; ++i) {
      const auto volume = sys::Volume(i);
      const fw::Text bsd = volume ? sys::DarwinVolumeNameMBS(volume) : fw::Text();
      if (!bsd.empty()) {
        // Drive_BelongsTo keeps the volumes of "disk10" off the panel of "disk1", which a plain
        // prefix test would not.
        if (whole && Drive_BelongsTo(bsd, name)) {
          names.push_back(volume->DisplayName());
        } else if (!whole && fw::Equals(bsd, name)) {
          names.push_back(volume->DisplayName());
          break;
        }
      }
      g::Global_LoopYield();
    }
    fw::Text volumes = fw::Join(names, g::comma);
    if (!whole && names.empty()) volumes = GetProperty("DisplayName");
    g.DrawString(cr + volumes, x, y);
  });
}
