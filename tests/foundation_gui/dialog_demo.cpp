// Opens the message dialog with a two-line question, for a screenshot.
#include <cstdio>

#include "foundation/AppResources.h"
#include "foundation/MessageDialog.h"
#include "framework/application.h"
#include "system/locations.h"

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  const bool answer = gBrambletideGlobals1::Global_Dialog(
      "The recovery has stopped because the output disk is full. Do you want to choose "
      "another output folder and go on?",
      "Continue", "Cancel");
  std::printf("answer: %s\n", answer ? "true" : "false");
  return 0;
}
