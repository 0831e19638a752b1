#pragma once
// Registers the application's menu commands with the application object.

// "HelpMenu", "AppleAbout", "ApplekCaptionInstall", "HelpVisitWebsite",
// "HelpVisitGleanmasterPage" and "FileWebCheck", in that order.
void _ApplicationAddMenuHandlers();
