// Opens the message dialog with a two-line question, for a screenshot; with
// --panel PATH OUT.png draws the item panel of PATH into a picture instead.
#include <QImage>
#include <cstdio>
#include <cstring>

#include "foundation/FileDescription.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "system/locations.h"

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  gBrambletideGlobals1::Global_SetSeparators();
  if (argc == 4 && std::strcmp(argv[1], "--panel") == 0) {
    fw::Picture panel(520, 140);
    gBrambletideGlobals1::FS_DrawData(sys::GetFolderItem(argv[2]), panel.GetGraphics(), 0);
    return panel.Image().save(argv[3]) ? 0 : 1;
  }
  const bool answer = gBrambletideGlobals1::Global_Dialog(
      "The recovery has stopped because the output disk is full. Do you want to choose "
      "another output folder and go on?",
      "Continue", "Cancel");
  std::printf("answer: %s\n", answer ? "true" : "false");
  return 0;
}
