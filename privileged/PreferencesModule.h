#pragma once
// The preferences file: "<product name> Prefs" in the user's preferences
// folder. Its first 16 bytes are the file key enciphered under the
// installation's key (setting PrefsKey); the rest is the body, PrefsLine
// records, enciphered under the file key. The administrator password lives
// in the credential store (or, where there is none, in locked memory for the
// session); the file's "gRootPass" record always holds the sentinel.

#include <cstdint>
#include <functional>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace PreferencesModule {

using fw::Text;

inline constexpr const char* kVersion = "6.1.5";

// The file item, whether or not the file exists; nil without a preferences folder.
sys::FolderItemPtr Global_GetPrefsFile();
// Rewrites the file from the current values (atomically, mode 0600). Always 0.
std::int32_t Global_WritePrefs();
// Reads the file into the shared values, writing defaults first when there is none.
void Global_CheckPrefs();
void Global_DefaultPrefs();

// The installation's 16-letter key for this file and the helpers' preferences;
// "" when the setting is missing or not 16 capital letters.
Text Global_PrefsKey();

// The credential item: application "Gleanmaster", account = this user's name.
Text Global_CredentialAccount();
// Removes the stored password (credential item and session copy); the
// uninstall calls it together with deleting the file.
void Global_RemoveStoredPassword();

// Product hooks (empty in this product).
inline std::function<void()> Application_DefaultPrefs;
inline std::function<void(const Text& key, const Text& value)> Application_CheckPrefs;
inline std::function<Text()> Application_WritePrefs;
inline std::function<void()> Application_UpgradePrefs;

// Test hook: when set, its result replaces the outcome of writing the new
// file's bytes (0 success, else an errno value such as ENOSPC).
inline std::function<int()> WriteFaultHook;

}  // namespace PreferencesModule
