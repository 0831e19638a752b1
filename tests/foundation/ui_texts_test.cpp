/*
 * Pins the English wording of the interface texts, their number and unique names, the way
 * translations are found, and the helpers that join text. EnglishTexts is the reference table and
 * Lookup finds a getter by name in AllUITexts, so the table is compared with what the getters
 * really return. Translations are held process-wide, so tests that read texts clear them first,
 * and the test that sets some clears them again. A text that is added, removed or reworded usually
 * needs a matching change here, in the table or in the two counts.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/localized.h"

namespace {

namespace ls = gBrambletideLanguageStrings;

// Every text with a fixed English wording.
const std::map<std::string, std::string>& EnglishTexts() {
  // Keys are the constant names as AllUITexts lists them, and values are the texts as the getters
  // return them. Placeholders such as #kApplication_Name, XXX, YYY and 88 therefore stand here
  // unreplaced, and \r marks a line break inside a text. Unusual spelling and spacing, such as the
  // space before some question marks, belongs to the expected value, so tidying an entry here
  // makes the test fail. A map keeps the first of two entries with the same key and drops the
  // second without notice, so a name must be entered only once.
  static const std::map<std::string, std::string> texts = {
      {"kCaption_File", "File"},
      {"kCaption_Open", "Open"},
      {"kCaption_Close", "Close"},
      {"kCaption_Save", "Save"},
      {"kCaption_Rescan", "Rescan"},
      {"kCaption_AttachDiskImage", "Attach Disk Image ..."},
      {"kCaption_EnableWebCheck", "Enable Web Check"},
      {"kCaption_DisableWebCheck", "Disable Web Check"},
      {"kCaption_Quit", "Quit"},
      {"kCaption_Edit", "Edit"},
      {"kCaption_Undo", "Undo"},
      {"kCaption_Cut", "Cut"},
      {"kCaption_Copy", "Copy"},
      {"kCaption_Paste", "Paste"},
      {"kCaption_Clear", "Clear"},
      {"kCaption_SelectAll", "Select All"},
      {"kCaption_Help", "Help"},
      {"kCaption_ShowHelp", "Show Help"},
      {"kCaption_VisitWebsite", "Visit the Brambletide website"},
      {"kCaption_UnInstall", "Uninstall"},
      {"kCaption_About", "About #kApplication_Name"},
      {"kCaption_OK", "OK"},
      {"kCaption_Cancel", "Cancel"},
      {"kCaption_Continue", "Continue"},
      {"kCaption_ProcessFiles", "Process"},
      {"kCaption_Install", "Install"},
      {"kCaption_Stop", "Stop"},
      {"kCaption_Completed", "Completed"},
      {"kCaption_Areyousureyouwishtoquit", "Are you sure you wish to quit the program ?"},
      {"kCaption_Authenticate", "Authenticate"},
      {"kCaption_UserName", "Username"},
      {"kCaption_Password", "Password"},
      {"kCaption_Logs", "Logs"},
      {"kCaption_NotePad", "Notepad"},
      {"kCaption_NewVersion", "New Version"},
      {"kCaption_FileTypesToInclude", "File Types To Include"},
      {"kCaption_Undelete", "Undelete"},
      {"kCaption_Retrove", "Retrove"},
      {"kCaption_Expert", "Expert"},
      {"kCaption_RecoverDeletedFiles", "Recover Deleted Files"},
      {"kCaption_RetroveAllFiles", "Retrove All Files"},
      {"kCaption_ExploreADrive", "Explore A Drive"},
      {"kCaption_WelcomeToApplicationName", "Welcome to #kApplication_Name"},
      {"kCaption_NotMounted", "Not Mounted"},
      {"kCaption_Searching", "Searching"},
      {"kCaption_TotalSize", "Total Size"},
      {"kCaption_FreeSpace", "Free Space"},
      {"kCaption_Available", "Available"},
      {"kCaption_Device", "Device"},
      {"kCaption_Volume", "Volume"},
      {"kCaption_DiskImage", "Disk Image"},
      {"kCaption_SMART", "S.M.A.R.T."},
      {"kCaption_Serial", "Serial"},
      {"kCaption_Name", "Name"},
      {"kCaption_CreationDate", "Creation Date"},
      {"kCaption_ModificationDate", "Modification Date"},
      {"kCaption_Header", "Header"},
      {"kCaption_CRC", "CRC"},
      {"kCaption_DataSize", "Data Size"},
      {"kCaption_ResourceSize", "Resource Size"},
      {"kCaption_Owner", "Owner"},
      {"kCaption_MacCreator", "Mac Creator"},
      {"kCaption_MacType", "Mac Type"},
      {"kCaption_AbsolutePath", "Absolute Path"},
      {"kCaption_UID", "UID"},
      {"kCaption_GUID", "GUID"},
      {"kCaption_Permissions", "Permissions"},
      {"kCaption_FinderFlags", "Finder Flags"},
      {"kCaption_Bytes", "Bytes"},
      {"kCaption_KB", "KB"},
      {"kCaption_MB", "MB"},
      {"kCaption_GB", "GB"},
      {"kCaption_Description", "Description"},
      {"kCaption_Size", "Size"},
      {"kCaption_Index", "Index"},
      {"kCaption_Count", "Count"},
      {"kCaption_Offset", "Offset"},
      {"kCaption_Source", "Source"},
      {"kCaption_Destination", "Destination"},
      {"kCaption_Applications", "Applications"},
      {"kCaption_FreeSpaceOnly", "Free Space Only"},
      {"kCaption_SearchForEmbedded", "Search for embedded files"},
      {"kCaption_SupportFileFormats", "Supported File Formats..."},
      {"kCaption_StartNewScan", "Start a new scan"},
      {"kCaption_ImportPriorScan", "Import a prior scan"},
      {"kCaption_RetroveSelectedFiles", "Retrove selected files"},
      {"kCaption_Found", "Found"},
      {"kCaption_Options", "Options"},
      {"kCaption_Instructions", "Instructions"},
      {"kCaption_FileResult", "File"},
      {"kCaption_Preparing", "Preparing"},
      {"kCaption_Files", "Files"},
      {"kCaption_BadBlocks", "Bad Blocks"},
      {"kCaption_Processing", "Processing"},
      {"kCaption_Analyze", "Analyze"},
      {"kCaption_WindowOpened", "Window Opened"},
      {"kCaption_WindowClosed", "Window Closed"},
      {"kCaption_ButtonPressed", "Button Pressed"},
      {"kCaption_Start", "Start"},
      {"kCaption_MenuUsed", "Menu Used"},
      {"kCaption_BuiltIn", "Built in"},
      {"kCaption_CustomTypes", "Custom types"},
      {"kCaption_Unknown", "Unknown"},
      {"kText_UnableToContinueDueToAnUnexpectedError",
       "Unable to continue due to an unexpected error."},
      {"kText_InsufficientSpaceOnThisDisk", "Insufficient space on this volume."},
      {"kText_DiskFull", "The disk is full."},
      {"kText_CannotSaveToRetrovedDisk",
       "Cannot save to the disk that is being retroved. Please select another drive or partition."},
      {"kText_NoDevicesAvailable",
       "There are no suitable devices detected. Please check  your device is connected. Apple "
       "iPods must have \"disk use\" enabled in order for this program to use them."},
      {"kText_FileToLargeToPreview", "This file is too large to preview."},
      {"kText_UnableToDetermineCommonPattern",
       "Unable to find enough common information to create a database entry for this file type. It "
       "is suggested that you retry with a larger set of example files."},
      {"kText_CannotAddExtentionsMismatch",
       "Some files cannot be added because their file extension does not match the rest of the "
       "files in the list"},
      {"kText_CannotAddDuplicates",
       "Some files cannot be added because they are the same as the files already in the list."},
      {"kText_CannotAddSmallFiles",
       "Some files cannot be added because they are too small to be used. Files must be larger "
       "than 256 bytes in size."},
      {"kText_CannotAddUnreadableFiles",
       "Some files cannot be added because they cannot be read. Please check the permissions."},
      {"kText_RetroveFilesNotBundles",
       "The file type you are trying to add is a bundle (a folder that is made to look like a "
       "file) and cannot be added."},
      {"kText_RetroveWantToRename",
       "The retrove process is completed and the files have been saved to your selected "
       "destination. \r\rWould you like this software to attempt to rebuild filenames based on the "
       "content of these files ? This step is optional and does not affect the number of files "
       "that have been recovered, it may also be stopped at any time without the loss of data."},
      {"kText_RetroveSaveResults",
       "Would you like to save the results of this scan to a data file ? Saving this data file "
       "gives you a quick and easy way to return to your results without having to rescan for lost "
       "files."},
      {"kText_PreparingToProcess88Items", "Preparing to process 88 items."},
      {"kText_XXXofYYYFiles", "XXX of YYY files"},
      {"kText_AndXXXOthers", "- And XXX Others"},
      {"kText_88MoreFilesNeeded", "88 more files needed"},
      {"kText_Need10MoreFiles", "10 more files needed"},
      {"kText_FilesFound", "Number of files found: 0"},
      {"kText_RequiresPassphrase", "#kApplication_Name requires that you type your password."},
      {"kText_ButtonCancel", "Click here to cancel this action and close this window."},
      {"kText_ButtonStart", "Click here to start this procedure."},
      {"kText_ButtonRetroveScan", "Click here to begin a scan for files."},
      {"kText_ButtonUndelete",
       "Click here to undelete files from the drive selected in the popup menu."},
      {"kText_ButtonRetrove", "Click here to retrove all recognized files."},
      {"kText_ButtonExpertRetrove", "Click here to open the retrove window in expert mode."},
      {"kText_CheckBoxFreespace",
       "Click on this checkbox to select a full scan or a scan of freespace only."},
      {"kText_CheckboxEmbeddedFiles",
       "Select this option to search for files that have been embedded inside other files. This "
       "can significantly slow down the retrove process but will find more files."},
      {"kText_ButtonFileFormats",
       "Press this button to select and manage the file formats that will be scanned for."},
      {"kText_ButtonStartScan",
       "Press this button to begin a scan for files that may be retroved."},
      {"kText_ButtonImportScan",
       "Press this button to import the results that were saved by a prior scan."},
      {"kText_ButtonRetroveSelected",
       "Press this button to retrove the files that are selected in the list above"},
      {"kText_CheckboxDisableFutureChecks",
       "Use this checkbox to disable future checks for new versions."},
      {"kText_DescriptionRetroveFilter",
       "Select the file types you would like to include by clicking on the buttons above."},
      {"kText_InstallWindowBlurb",
       "Click on the \"Install\" button to install the files necessary to run this program."},
      {"kText_UnInstallWindowBlurb",
       "Click on the \"Uninstall\" button to remove the files that were installed by this "
       "program."},
      {"kText_NewVersion",
       "A new version of this software is available for download. Would you like to view the web "
       "page for the new version ?"},
      {"kText_DisableFutureChecksForNewVersions", "Disable future checks for new versions."},
      {"kText_DescriptionUndelete",
       "Use this mode if you have recently accidentally deleted a file and you would like retrieve "
       "that file. You will be given the choice of what type of files to search for then they will "
       "be recovered to another drive."},
      {"kText_DescriptionRetrove",
       "Use this mode if you have a drive that is not able to be mounted and you would like to "
       "recover all recognized file formats. All files found will be saved to another drive."},
      {"kText_DescriptionRetroveExpert",
       "Use this mode if you would like to explore a volume. You will be given the option of "
       "exploring free space or the entire volume. You can then select and preview which files you "
       "would like to save to another drive."},
      {"kText_SelectAFolderOnAnotherDrive",
       "Please select an output folder. This folder must be on a different drive."},
      {"kText_AddFilesToCreateTypeEntry",
       "To add a new file format drag 10 or more examples of the file type you want to add to this "
       "window or use the \"open\" menu (Ctrl+O)."},
      {"kText_RetroveSelectFileFormats",
       "Select the file formats you want to search for from the list above. Use the Shift key or "
       "Ctrl key to select multiple formats.\r\rIf you do not select any formats then ALL of "
       "the listed formats will be searched for."},
      {"kText_RetroveInstructions",
       "The retrove function is a multi-stage process. \r\rUse the scan button to search for files "
       "that can be recovered. The scan will create a list of files categorized by file type. "
       "\rOnce the scan is complete you can select a file or a group of files to retrove."},
  };
  // The table is built at the first call and lives until the program ends, so callers may keep the
  // reference and loop over it directly.
  return texts;
}

// Finds a text by the name of its constant, which lets tests work from lists of names. The getter
// is called at the moment of the lookup, so the result follows the translations in force just
// then.
std::string Lookup(const std::string& name) {
  // A plain search from the front. If a name stood in the list twice, the first entry would
  // answer, which is why the test below checks that names are unique.
  for (const auto& t : ls::AllUITexts())
    if (name == t.name) return t.getter();
  // Records a failure and carries on, so one unknown name does not keep the others from being
  // checked.
  ADD_FAILURE() << "no getter " << name;
  // The table holds no empty text, so the caller's own comparison fails as well and its message
  // shows the expected wording.
  return {};
}

// Works in both directions. The first loop walks the getters for doubled names and totals, and the
// loops after it walk known names and ask for their texts.
TEST(UITexts, EveryConstantHasItsEnglishText) {
  // A translation left in place would be returned instead of the English text.
  fw::ClearLocalizedStrings();
  // insert reports through second whether the name was new, so a name listed twice fails at its
  // second appearance.
  std::set<std::string> names;
  // A name that begins with kCaption_ counts as a caption and any other as a sentence. In the loop
  // the conditional selects one of these two variables and the ++ behind it raises that one.
  int captions = 0, sentences = 0;
  for (const auto& t : ls::AllUITexts()) {
    EXPECT_TRUE(names.insert(t.name).second) << "twice: " << t.name;
    (std::string(t.name).rfind("kCaption_", 0) == 0 ? captions : sentences)++;
  }
  // A new caption has to raise this number. The count notices a text that was added or lost even
  // when neither the table nor the list of names below mentions it.
  EXPECT_EQ(captions, 104);
  // The listed sentences and twenty-one of our own wording (failure messages).
  EXPECT_EQ(sentences, 48 + 21);
  // Runs from the table to the getters. A table name without a getter fails inside Lookup, whereas
  // a getter without a table entry goes unnoticed here and shows only in the counts above.
  for (const auto& [name, english] : EnglishTexts()) EXPECT_EQ(Lookup(name), english) << name;
  // Texts whose wording is ours: present and on one line.
  for (const char* name : {"kText_ButtonShowNewVersion",    "kText_BrambletideCopyright",
                           "kCaption_BrambletideURL",       "kText_DirectVolumeNotMapped",
                           "kText_DirectNoFreeSpace",       "kText_DirectDeviceUnreadable",
                           "kText_DirectScannerRefused",    "kText_DirectDeviceGone",
                           "kText_CustomFormatsUnreadable", "kText_CustomFormatsTooLarge",
                           "kText_InstallNoResources",      "kText_InstallFailed",
                           "kText_UninstallNothingRemoved", "kText_ArchiveSourcesRefused",
                           "kText_DeviceCouldNotBeRead",    "kText_DeviceGone",
                           "kText_DeviceReadUpTo",          "kText_OutputFolderNotCreated",
                           "kText_ResultsFileNotCreated",   "kText_ResultsSavedPartly",
                           "kText_RetroveNoneSaved",        "kText_HelpNotOpened",
                           "kText_ImageNotMounted"}) {
    // Lookup also returns empty text for an unknown name, so a misspelt or removed constant fails
    // here too.
    EXPECT_FALSE(Lookup(name).empty()) << name;
    // \r is the line break these texts use, as in kText_RetroveInstructions, so finding none means
    // the text is a single line.
    EXPECT_EQ(Lookup(name).find('\r'), std::string::npos) << name;
  }
  EXPECT_NE(ls::kText_BrambletideCopyright().find("Brambletide"), std::string::npos);
}

// Calls the getters directly and not through Lookup, so these texts are checked without the help
// of the AllUITexts list.
TEST(UITexts, WordingThatIsEasyToGetWrong) {
  fw::ClearLocalizedStrings();
  // This caption has a space before its three dots, while the one on the next line has none.
  EXPECT_EQ(ls::kCaption_AttachDiskImage(), "Attach Disk Image ...");
  EXPECT_EQ(ls::kCaption_SupportFileFormats(), "Supported File Formats...");
  // The constant's name runs the words together, but the text has normal spacing and a space
  // before the question mark.
  EXPECT_EQ(ls::kCaption_Areyousureyouwishtoquit(), "Are you sure you wish to quit the program ?");
  EXPECT_EQ(ls::kCaption_SMART(), "S.M.A.R.T.");
  // The placeholder comes back as it is stored; the getter does not put the application's name in.
  EXPECT_EQ(ls::kCaption_About(), "About #kApplication_Name");
  // Here and in the next two lines the capitals of the constant differ from those of the text:
  // NotePad, UserName and UnInstall give Notepad, Username and Uninstall. The text cannot be
  // derived from the name.
  EXPECT_EQ(ls::kCaption_NotePad(), "Notepad");
  EXPECT_EQ(ls::kCaption_UserName(), "Username");
  EXPECT_EQ(ls::kCaption_UnInstall(), "Uninstall");
  // The name mentions files but the text does not.
  EXPECT_EQ(ls::kCaption_ProcessFiles(), "Process");
  // Has the same English text as kCaption_File under a key of its own, so the two can be
  // translated differently. The next test relies on that.
  EXPECT_EQ(ls::kCaption_FileResult(), "File");
  // The 0 is part of the stored text and not a count worked out by the getter.
  EXPECT_EQ(ls::kText_FilesFound(), "Number of files found: 0");
  // The two spaces after "check" are expected. Only this fragment is compared, since the table
  // already covers the whole text.
  EXPECT_NE(ls::kText_NoDevicesAvailable().find("Please check  your device"), std::string::npos);
  // A space stands before the line breaks, both the double one and the single one. The pieces of
  // the literal are joined with nothing between them, so each piece that ends inside a sentence
  // carries its own trailing space.
  EXPECT_EQ(ls::kText_RetroveInstructions(),
            "The retrove function is a multi-stage process. \r\rUse the scan button to search "
            "for files that can be recovered. The scan will create a list of files categorized "
            "by file type. \rOnce the scan is complete you can select a file or a group of "
            "files to retrove.");
  // The quotation marks around Install are characters of the text; the backslashes only belong to
  // the source.
  EXPECT_EQ(ls::kText_InstallWindowBlurb(),
            "Click on the \"Install\" button to install the files necessary to run this program.");
}

// Shows that a translation is found by module name and constant name together, and not by the
// English wording.
TEST(UITexts, LookupUsesModuleKeyAndKeepsPlaceholders) {
  fw::ClearLocalizedStrings();
  // The key has to be written in full, with the module name, a dot and the constant. Only the
  // caption for results is translated here, while kCaption_File keeps its English text.
  fw::SetLocalizedString("gBrambletideLanguageStrings.kCaption_FileResult", "Fichier");
  fw::SetLocalizedString("gBrambletideLanguageStrings.kText_XXXofYYYFiles", "XXX sur YYY");
  // Both captions read "File" in English, so a lookup by wording would return "Fichier" here as
  // well.
  EXPECT_EQ(ls::kCaption_File(), "File");  // its own key
  EXPECT_EQ(ls::kCaption_FileResult(), "Fichier");
  // The translation keeps XXX and YYY, and the getter hands them on unreplaced, just as it does
  // with the English text.
  EXPECT_EQ(ls::kText_XXXofYYYFiles(), "XXX sur YYY");
  // Asking twice gives the same text, so a lookup uses nothing up.
  EXPECT_EQ(ls::kCaption_OK(), ls::kCaption_OK());
  // Removes the two translations so that they do not reach later tests. The key check after it
  // does not need them.
  fw::ClearLocalizedStrings();
  // LookupKey only builds the key by putting the module name and a dot in front. This is the form
  // that SetLocalizedString was given above.
  EXPECT_EQ(ls::LookupKey("kCaption_Cancel"), "gBrambletideLanguageStrings.kCaption_Cancel");
}

// Parts are joined in the order given with nothing added between them. Calls with two, three and
// five parts are covered.
TEST(UITexts, ConcatenateJoinsBytesUnchanged) {
  EXPECT_EQ(ls::concatenate("a", ""), "a");
  // Empty parts leave no trace, whether they stand at the front or at the end.
  EXPECT_EQ(ls::concatenate("", "/", ""), "/");
  // Spaces and dots have to be passed as parts of their own. The result has the form of the
  // numbered names that FS_GetUniqueFileName gives.
  EXPECT_EQ(ls::concatenate("report", " ", "1", ".", "txt"), "report 1.txt");
  // The two bytes are the halves of one UTF-8 letter and neither is valid alone, so the parts must
  // be joined without being checked or converted one by one.
  EXPECT_EQ(ls::concatenate("\xC3", "\xA9"), "\xC3\xA9");
  // Empty text stays empty, with no mark or terminator added.
  EXPECT_EQ(ls::MakeUTF(""), "");
}

}  // namespace
