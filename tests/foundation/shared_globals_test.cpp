/*
 * Checks that the shared globals can be set and cleared as a group, how a text standing for "no
 * password" is recognised, and the maker's default addresses. The globals keep their values
 * between tests, so the first test releases them before it starts as well as at the end.
 */
#include <gtest/gtest.h>

#include "foundation/ProductSettings.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"

namespace {

namespace g = gBrambletideGlobals1;

TEST(SharedGlobals, SeparatorsAndRelease) {
  g::Global_ReleaseGlobals();
  EXPECT_EQ(g::cr, "");
  g::Global_SetSeparators();
  EXPECT_EQ(g::colon, " : ");
  EXPECT_EQ(g::comma, ", ");
  EXPECT_EQ(g::space, " ");
  EXPECT_EQ(g::tab, "\t");
  EXPECT_EQ(g::cr, "\r");

  g::gRootPass = "secret";
  g::gInstallCLI = {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"};
  g::logfilestream = sys::FolderItem::FromPath("/tmp/log.txt");
  g::myurl = "Help.pdf";
  // Releasing clears texts, lists and the log file item together with the separators, so
  // Global_SetSeparators has to run again before the separators are used.
  g::Global_ReleaseGlobals();
  EXPECT_EQ(g::gRootPass, "");
  EXPECT_TRUE(g::gInstallCLI.empty());
  EXPECT_EQ(g::logfilestream, nullptr);
  EXPECT_EQ(g::myurl, "");
  EXPECT_EQ(g::colon, "");
}

TEST(SharedGlobals, NoPasswordSentinels) {
  EXPECT_STREQ(g::kNoPassword, "NoPasswordSupplied");
  for (const char* t :
       {"NoPasswordSupplied", "nopasswordsupplied", "YtVbqyndfxNkefersc", "YTVBQYNDFXNKEFERSC"})
    EXPECT_TRUE(g::Global_IsNoPassword(t)) << t;
  // The whole text has to match, apart from case: one trailing space is enough to make it an
  // ordinary password, and so is an empty text.
  for (const char* t : {"", "hunter2", "NoPasswordSupplied "})
    EXPECT_FALSE(g::Global_IsNoPassword(t)) << t;
}

TEST(ProductSettings, MakerAddressesDefaultUnderExampleCom) {
  const auto web = g::Global_MakerWebAddress();
  EXPECT_NE(web.find("example.com"), std::string::npos);
  // Whoever appends a path to this address has to bring the slash.
  EXPECT_NE(web.back(), '/');
  EXPECT_EQ(gBrambletideLanguageStrings::kCaption_BrambletideURL(), web);
  EXPECT_EQ(g::Global_SupportEmailAddress(), "support@example.com");
}

}  // namespace
