#pragma once
// The drive record: a property bag for one device or volume, named by its
// BSD name without "/dev/", that draws its own information panel.

#include <memory>

#include "foundation/gTypeValueClass.h"
#include "framework/text.h"

namespace fw {
class Graphics;
class Picture;
}  // namespace fw

class gDriveTypeValueClass : public gTypeValueClass {
 public:
  // Trims the name; a mounted volume gets its icon pair and "DisplayName",
  // and every record "Mounted" ("true" or "false").
  explicit gDriveTypeValueClass(const fw::Text& name);

  // The information panel: the reflected icon and up to five lines (volume
  // names, device path, total size, model name, S.M.A.R.T. status).
  void DrawData(fw::Graphics& g);

  // The stored icon and mask ("IconImage", "IconImageMask"), or the
  // unmounted picture and the external mask when either holds no picture.
  void RecordIcon(std::shared_ptr<fw::Picture>& icon, std::shared_ptr<fw::Picture>& mask) const;
};

using gDriveTypeValueClassPtr = std::shared_ptr<gDriveTypeValueClass>;
