// The test-only environment variables steer the test build's programs and
// are ignored by the shipped ones (built without GLM_TEST_SEAMS).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Probe clears these before each run. A variable left out here would leak from the caller's
// environment into the plain output.
const char* const kVariables[] = {"GLM_LOCATIONS_ROOT", "GLM_BOOT_DISC", "GLM_DEVMAP_FIXTURE",
                                  "GLM_HELPER_TRACE"};

class TestSeams : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the Xs, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glm-seams-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    testfiles::WriteFile(dir / "fixture", "disk 1 card.img\n");
    testfiles::WriteFile(dir / "card.img", std::string(1 << 20, '\0'));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The probe's output with none of the variables set but `assignment`.
  static std::string Probe(const char* program, const std::string& assignment = "") {
    // The command goes through the shell unquoted, so assignment and program must hold no spaces
    // or shell characters. Error output is merged in and takes part in the comparisons.
    std::string cmd = "env";
    for (const char* v : kVariables) cmd += std::string(" -u ") + v;
    cmd += " " + assignment + " " + program + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[1024];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      // pclose waits for the probe to end, so a trace file it writes is complete when Probe
      // returns.
      pclose(p);
    }
    return out;
  }

  fs::path dir;
};

TEST_F(TestSeams, OnlyTheTestBuildFollowsTheTestVariables) {
  const std::string plain = Probe(GLM_SEAMS_PROBE_TEST);
  ASSERT_NE(plain.find("tool /opt/Brambletide\n"), std::string::npos) << plain;
  EXPECT_EQ(Probe(GLM_SEAMS_PROBE_SHIPPED), plain);

  // The value must differ from what the probe prints unaided, or following the variable would look
  // the same as ignoring it: 0 for root, 1 for other users.
  const std::string bootFlipped = ::geteuid() == 0 ? "0" : "1";
  const struct {
    std::string assignment, effect;
  } cases[] = {
      {"GLM_LOCATIONS_ROOT=" + dir.string(), "tool " + dir.string() + "/opt/Brambletide\n"},
      {"GLM_BOOT_DISC=" + bootFlipped, "boot " + bootFlipped + "\n"},
      {"GLM_DEVMAP_FIXTURE=" + (dir / "fixture").string(), "fixture 1\n"},
  };
  // Each variable has to show its effect in the test build and leave the shipped build's output
  // equal to the plain one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    const std::string test = Probe(GLM_SEAMS_PROBE_TEST, c.assignment);
    EXPECT_NE(test.find(c.effect), std::string::npos) << test;
    EXPECT_EQ(Probe(GLM_SEAMS_PROBE_SHIPPED, c.assignment), plain);
  }

  // The shipped probe goes first, because the test build's run creates the very file whose absence
  // is checked.
  const fs::path trace = dir / "trace";
  Probe(GLM_SEAMS_PROBE_SHIPPED, "GLM_HELPER_TRACE=" + trace.string());
  EXPECT_FALSE(fs::exists(trace)) << "the shipped helper wrote a trace";
  Probe(GLM_SEAMS_PROBE_TEST, "GLM_HELPER_TRACE=" + trace.string());
  EXPECT_EQ(testfiles::ReadFile(trace), "probe\n");
}

// Every test-only variable is read through the one reader that the shipped
// build replaces.
TEST(TestSeamSources, NoProgramReadsAGlmVariableDirectly) {
  // Matches a call with the name written in place, such as getenv("GLM_X") or
  // qEnvironmentVariableIntValue( "GLM_X").
  const std::regex direct(R"((getenv|qgetenv|qEnvironmentVariable\w*)\s*\(\s*"GLM_)");
  for (const char* top : {"app", "devices", "directrecovery", "formats", "foundation", "install",
                          "mainwindow", "platform", "privileged", "scan", "tools"}) {
    // The iterator throws on a folder that does not exist, so a renamed one fails the test instead
    // of being passed over.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(GLM_SOURCE_DIR) / top)) {
      const auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
      EXPECT_FALSE(std::regex_search(testfiles::ReadFile(e.path()), direct)) << e.path();
    }
  }
}

}  // namespace
