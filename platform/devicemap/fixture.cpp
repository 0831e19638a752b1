// Fixture mode: fake disks backed by image files, for deterministic tests.
// GLM_DEVMAP_FIXTURE names a file of lines such as
//   disk 1 card.img model="Acme Card" serial=S1 removable
//   mount disk1s1 /tmp/x/CARD msdos
// Paths are relative to the file's folder. Flags: removable, usb, optical,
// readonly; blocksize=N.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "candidates.h"
#include "probe.h"
#include "seams/test_variable.h"

namespace devmap {

namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::string FixtureFile() {
  return seams::TestVariable("GLM_DEVMAP_FIXTURE");
}

std::vector<std::vector<std::string>> Lines() {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(FixtureFile());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto t = Tokens(line);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

std::string Resolve(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string f = FixtureFile();
  size_t s = f.rfind('/');
  return (s == std::string::npos ? std::string(".") : f.substr(0, s)) + "/" + path;
}

}  // namespace

bool FixtureMode() {
  return !FixtureFile().empty();
}

std::vector<Candidate> FixtureCandidates(std::string* error) {
  std::vector<Candidate> out;
  for (const auto& t : Lines()) {
    if (t[0] != "disk" || t.size() < 3) continue;
    int n = std::atoi(t[1].c_str());
    std::string path = Resolve(t[2]);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (error) *error = "fixture disk " + t[1] + ": no image " + path;
      continue;
    }
    Candidate c = FileCandidate(path, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino);
    c.identity = "fixture:" + std::to_string(n);
    c.fixedNumber = n;
    Media& w = c.whole;
    w.image = false;
    w.model = "Fixture Disk";
    w.icon = "Internal.icns";
    w.internal = true;
    w.ejectable = false;
    for (size_t i = 3; i < t.size(); ++i) {
      const std::string& a = t[i];
      if (a.rfind("model=", 0) == 0)
        w.model = CleanText(a.substr(6));
      else if (a.rfind("serial=", 0) == 0)
        w.serial = CleanText(a.substr(7));
      else if (a.rfind("blocksize=", 0) == 0)
        w.blockSize = static_cast<std::uint32_t>(std::atoi(a.c_str() + 10));
      else if (a == "readonly")
        w.writable = false;
      else if (a == "removable")
        w.icon = "Removable.icns", w.removable = w.ejectable = true, w.internal = false;
      else if (a == "usb")
        w.icon = "External.icns", w.ejectable = true, w.internal = false;
      else if (a == "optical")
        w.icon = "CD.icns", w.optical = w.removable = w.ejectable = true, w.internal = false;
    }
    w.objectName = w.model + " Media";
    for (Media& s : c.slices) {
      s.image = false;
      s.model = w.model;
      s.serial = w.serial;
      s.icon = w.icon;
      s.blockSize = w.blockSize;
      s.writable = w.writable;
      s.removable = w.removable;
      s.ejectable = w.ejectable;
      s.optical = w.optical;
      s.internal = w.internal;
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<FixtureMount> FixtureMounts() {
  std::vector<FixtureMount> out;
  if (!FixtureMode()) return out;
  for (const auto& t : Lines())
    if (t[0] == "mount" && t.size() >= 3)
      out.push_back({t[1], Resolve(t[2]), t.size() > 3 ? t[3] : "msdos"});
  return out;
}

}  // namespace devmap
