#pragma once
// The main window's welcome text and the hooks through which the shared code
// reaches what is particular to this product. Only Application_Completed
// does something here; the others are empty or return an empty value.

#include <cstdint>
#include <memory>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace fw {
class Picture;
}

namespace Globals {

using fw::Text;

// Four paragraphs separated by an empty line; "#kApplication_Name" is left
// for the caller to replace.
Text kApplication_MainWindowText();

void Application_CheckPrefs(const Text& key, const Text& value);
void Application_DefaultPrefs();
Text Application_WritePrefs();
void Application_CullInstallData();
void Application_UpgradePrefs();
void Menu_SetWindows();
// Plays EndGong, then shows "Completed" in the one-button message dialog.
void Application_Completed(const Text& a, const Text& b);
void Application_SetCLIPaths();
void Database_Chronology_Add(const Text& subject, const Text& event, const Text& detail);
std::int32_t Database_Retroves_Add(const std::shared_ptr<fw::Picture>& icon,
                                   const std::shared_ptr<fw::Picture>& iconMask,
                                   const Text& summary, const Text& description);
void Database_Retroves_Result_Add(std::int32_t record, const Text& a, double x, double y,
                                  const Text& b, const Text& kind);
Text FS_GetSummaryText(const Text& deviceName);
Text FS_GetSummaryText(const sys::FolderItemPtr& item);

}  // namespace Globals
