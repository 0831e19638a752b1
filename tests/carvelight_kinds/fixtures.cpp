#include "fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "built_samples.h"

namespace carve::test {
namespace fs = std::filesystem;

std::size_t MemReader::read(std::uint64_t pos, void* buf, std::size_t n) {
  const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), cutAt_);
  if (pos >= end) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - pos));
  std::memcpy(buf, bytes_.data() + pos, n);
  return n;
}

std::string Junk(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::vector<Kind> ShippedKinds() {
  std::string error;
  return LoadKinds(std::string(GLM_SOURCE_DIR) + "/tools/carvelight/kinds/CarvelightKinds", &error);
}

namespace {

struct Recipe {
  Sample sample;
  // A shell command run in an empty scratch folder that leaves the sample
  // in "out", or a builder.
  std::string command;
  std::function<std::string()> build;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Tool-made samples. Commands are fixed texts; they write "out".
const std::vector<Recipe>& Recipes() {
  static const std::vector<Recipe> recipes = {
      {{"Jpeg", "JPEG", "JPEG", "convert"},
       "/usr/bin/convert -size 96x64 plasma:fractal -seed 1 jpg:out",
       nullptr},
      {{"JpegExifThumbnail", "JPEG", "JPEG", ""}, "", BuildJpegWithThumbnail},
      {{"JpegProgressive", "JPEG", "JPEG", "convert"},
       "/usr/bin/convert -seed 2 -size 80x80 plasma: -interlace Plane jpg:out",
       nullptr},
      {{"Png", "PNG", "PNG", "convert"},
       "/usr/bin/convert -seed 3 -size 64x48 plasma: png:out",
       nullptr},
  };
  return recipes;
}

}  // namespace

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> v;
    for (const Recipe& r : Recipes()) v.push_back(r.sample);
    return v;
  }();
  return samples;
}

std::string MakeSample(const Sample& s, std::string* why) {
  for (const Recipe& r : Recipes()) {
    if (r.sample.label != s.label) continue;
    if (r.build) return r.build();
    std::string tool = r.sample.tool;
    if (!HaveTool(tool)) {
      *why = "tool missing: " + tool;
      return {};
    }
    char tmpl[] = "/tmp/carvelight_kinds_XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no scratch folder";
      return {};
    }
    const fs::path dir = tmpl;
    const std::string cmd = "cd " + dir.string() + " && (" + r.command + ") >log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string bytes = ReadFile(dir / "out");
    if (rc != 0 || bytes.empty())
      *why = "command failed: " + r.command + "\n" + ReadFile(dir / "log");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc == 0 ? bytes : std::string{};
  }
  *why = "unknown sample";
  return {};
}

}  // namespace carve::test
