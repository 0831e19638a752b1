/*
 * Checks that the build leaves a macOS-style app bundle whose Resources folder is the one
 * GLM_RESOURCES_DIR names.
 */
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(Bundle, ExecutableAndResourcesHaveTheBundleShape) {
  const fs::path bundle = fs::path(GLM_BUILD_DIR) / "Gleanmaster.app" / "Contents";
  EXPECT_TRUE(fs::is_regular_file(bundle / "MacOS" / "Gleanmaster"));
  EXPECT_TRUE(fs::is_directory(bundle / "Resources"));
  EXPECT_EQ(fs::path(GLM_RESOURCES_DIR), bundle / "Resources");
}
