/*
 * Supplies the main window's welcome text and this product's side of the hooks for shared code.
 * The text is built in English and passed through the localisation lookup. Apart from
 * Application_Completed, the hooks ignore their arguments and return nothing, zero or an empty
 * text, so callers must cope with empty answers.
 */
#include "app/Globals.h"

#include "app/Neighbours.h"
#include "foundation/ProductSettings.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/localized.h"

namespace Globals {

Text kApplication_MainWindowText() {
  const Text cr = "\r";
  // The support address is filled in before the lookup, while #kApplication_Name goes through
  // unreplaced.
  Text english =
      "#kApplication_Name is your ultimate tool for recovering files from your digital media." +
      cr + cr +
      "There are three modes of operation available. Each can be selected from the buttons on "
      "the right side of this window. Please take the time to read about each one and make sure "
      "you have selected the right device from the popup menu before proceeding." +
      cr + cr +
      "Documentation for this program is available at all times by clicking on the \"Show "
      "Help\" button below this text." +
      cr + cr + "Online support is available by sending an email to " +
      gBrambletideGlobals1::Global_SupportEmailAddress() + ".";
  return fw::SystemGetLocalizedString("Globals.kApplication_MainWindowText", english);
}

// Does nothing, but shared code reaches the product through such hooks, so they have to stay
// defined.
void Application_CheckPrefs(const Text&, const Text&) {}
void Application_DefaultPrefs() {}
Text Application_WritePrefs() {
  return {};
}
void Application_CullInstallData() {}
void Application_UpgradePrefs() {}
void Menu_SetWindows() {}

void Application_Completed(const Text&, const Text&) {
  fw::CatchAll(
      [] {
        // The gong comes first; if playing it throws, the dialog is skipped.
        Neighbours::PlayEndGong();
        Neighbours::Global_Dialog(gBrambletideLanguageStrings::kCaption_Completed());
      },
      gBrambletideGlobals1::Global_DoNothing);
}

void Application_SetCLIPaths() {}
void Database_Chronology_Add(const Text&, const Text&, const Text&) {}
std::int32_t Database_Retroves_Add(const std::shared_ptr<fw::Picture>&,
                                   const std::shared_ptr<fw::Picture>&, const Text&, const Text&) {
  // No record is made; passing this 0 on to Database_Retroves_Result_Add is harmless, as that
  // ignores it.
  return 0;
}
void Database_Retroves_Result_Add(std::int32_t, const Text&, double, double, const Text&,
                                  const Text&) {}
Text FS_GetSummaryText(const Text&) {
  return {};
}
Text FS_GetSummaryText(const sys::FolderItemPtr&) {
  return {};
}

}  // namespace Globals
