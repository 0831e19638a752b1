// File types, product constants and hooks.
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/SubAppGlobals.h"
#include "app_fixture.h"
#include "framework/localized.h"
#include "framework/sound.h"

namespace {

using apptest::AppFixture;

// Uses no fixture, so the test fills the table itself and releases it at the end.
TEST(FileTypesTable, EightTypesWithTheirCodes) {
  FileTypes::_Initialize();
  // The extensions form one string joined with ";", compared as a whole, so their order matters.
  // An empty string means the type lists none.
  struct Row {
    const char* name;
    const char* ext;
    const char* type;
    const char* creator;
  } rows[] = {
      {"diskimage", ".dmg", "devi", "ddsk"},
      {"Result", ".btr", "past", "QkvR"},
      {"html", ".html", "", ""},
      {"TestFile", "", "", ""},
      {"text/plain",
       ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt", "TEXT",
       "????"},
      {"special/any", "", "????", "????"},
      {"Brambletide Volume Archive", ".dat", "volA", "vqZt"},
      {"any", "", "????", "????"},
  };
  for (const auto& r : rows) {
    auto t = FileTypes::Find(r.name);
    // Ends the test before a missing type is dereferenced; the streamed name tells which row
    // failed.
    ASSERT_TRUE(t) << r.name;
    EXPECT_EQ(t->Extensions, r.ext) << r.name;
    EXPECT_EQ(t->MacType, r.type) << r.name;
    EXPECT_EQ(t->MacCreator, r.creator) << r.name;
  }
  // Checks that the joined string is split into single entries: the text/plain row above lists 17,
  // from .asc to .txt.
  EXPECT_EQ(FileTypes::Filter("text/plain").Extensions.size(), 17u);
  // Covers the matching rules by example. "notes.TXT" passes although the list has ".txt", so case
  // is ignored. The types without extensions admit every name tried here, while "photo.jpg" and
  // "scan.txt" fail against types that list some.
  struct Offer {
    const char* type;
    const char* file;
    bool offered;
  } offers[] = {{"text/plain", "main.cpp", true},
                {"text/plain", "Makefile.mak", true},
                {"text/plain", "notes.TXT", true},
                {"text/plain", "photo.jpg", false},
                {"special/any", "disk.img", true},
                {"any", "whatever", true},
                {"Brambletide Volume Archive", "scan.dat", true},
                {"Brambletide Volume Archive", "scan.txt", false}};
  for (const auto& o : offers) EXPECT_EQ(FileTypes::Admits(o.type, o.file), o.offered) << o.file;
  FileTypes::_Release();
  // A type that was in the table above must no longer be found after the release.
  EXPECT_FALSE(FileTypes::Find("any"));
}

// Checks the English texts first, then one translated name, then the main window text with its
// placeholder.
TEST(ProductConstants, EnglishDefaultsAndTranslations) {
  EXPECT_EQ(SubAppGlobals::kApplication_Name(), "Gleanmaster");
  EXPECT_EQ(SubAppGlobals::kApplication_URLforVersion(), "/GleanmasterVersion.txt");
  EXPECT_EQ(SubAppGlobals::kApplication_URLforUpgrade(),
            "/OSX_Software/Undelete/Data_Recovery/Gleanmaster");
  // The next call already returns the new name, so the constant is looked up on each call and not
  // kept from the first one.
  fw::SetLocalizedString("SubAppGlobals.kApplication_Name", "Glanemeister");
  EXPECT_EQ(SubAppGlobals::kApplication_Name(), "Glanemeister");
  // Translations outlive the test unless cleared, and later tests in the same process expect
  // English.
  fw::ClearLocalizedStrings();

  // The placeholder stays for the main window to fill.
  EXPECT_EQ(Globals::kApplication_MainWindowText(),
            "#kApplication_Name is your ultimate tool for recovering files from your digital "
            "media.\r\rThere are three modes of operation available. Each can be selected from "
            "the buttons on the right side of this window. Please take the time to read about "
            "each one and make sure you have selected the right device from the popup menu "
            "before proceeding.\r\rDocumentation for this program is available at all times by "
            "clicking on the \"Show Help\" button below this text.\r\rOnline support is "
            "available by sending an email to support@example.com.");
}

class Hooks : public AppFixture {};

// Calls three hooks that return only defaults, then the one with visible effects: one more play of
// the gong and one dialog.
TEST_F(Hooks, OnlyCompletedDoesSomething) {
  EXPECT_EQ(Globals::Database_Retroves_Add(nullptr, nullptr, "a", "b"), 0);
  EXPECT_EQ(Globals::Application_WritePrefs(), "");
  EXPECT_EQ(Globals::FS_GetSummaryText(fw::Text("disk2")), "");
  auto gong = AppResources::EndGong();
  ASSERT_TRUE(gong);
  // Compared as a difference, because the gong is shared and may have played earlier in the
  // process.
  const int played = gong->PlayCount();
  Globals::Application_Completed("x", "y");
  EXPECT_EQ(gong->PlayCount(), played + 1);
  // Comparing the whole list also proves that the three earlier calls recorded no step. The
  // arguments "x" and "y" don't appear in the dialog's message.
  EXPECT_EQ(steps, (std::vector<std::string>{"dialog: Completed"}));
}

}  // namespace
