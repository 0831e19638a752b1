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

// Splits at blanks outside double quotes and drops the quotes, so model="Acme Card" becomes the
// one token model=Acme Card. A quote left open runs to the end of the line.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  // any records that a token has begun, which keeps an empty "" as a token while runs of blanks
  // give none.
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

// Reads the file anew on each call. Every line returned has at least one token, so callers may
// look at t[0] without a check.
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

// With the fixture file /t/fix.txt, "card.img" becomes /t/card.img; with a bare "fix.txt" it
// becomes ./card.img.
std::string Resolve(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string f = FixtureFile();
  size_t s = f.rfind('/');
  return (s == std::string::npos ? std::string(".") : f.substr(0, s)) + "/" + path;
}

// A fixture disk's description from its line's flags, the same on the disk
// and each of its slices.
void Describe(const std::vector<std::string>& t, Media& m) {
  // FileCandidate has marked the disk as an attached image; this and the lines below replace that
  // description with a plain internal disk, which the flags then adjust.
  m.image = false;
  m.model = "Fixture Disk";
  m.icon = "Internal.icns";
  m.internal = true;
  m.ejectable = false;
  // Tokens 0 to 2 are the keyword, the number and the image. Flags apply from left to right, so
  // the last of removable, usb and optical decides the icon; unknown ones are ignored.
  for (size_t i = 3; i < t.size(); ++i) {
    const std::string& a = t[i];
    if (a.rfind("model=", 0) == 0)
      m.model = CleanText(a.substr(6));
    else if (a.rfind("serial=", 0) == 0)
      m.serial = CleanText(a.substr(7));
    else if (a.rfind("blocksize=", 0) == 0)
      m.blockSize = static_cast<std::uint32_t>(std::atoi(a.c_str() + 10));
    else if (a == "readonly")
      m.writable = false;
    else if (a == "removable")
      m.icon = "Removable.icns", m.removable = m.ejectable = true, m.internal = false;
    else if (a == "usb")
      m.icon = "External.icns", m.ejectable = true, m.internal = false;
    else if (a == "optical")
      m.icon = "CD.icns", m.optical = m.removable = m.ejectable = true, m.internal = false;
  }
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
      // A missing image drops only its own disk. The others are still returned, and with several
      // missing the last message stays.
      if (error) *error = "fixture disk " + t[1] + ": no image " + path;
      continue;
    }
    Candidate c = FileCandidate(path, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino);
    // Replaces the file-based identity, so the key follows the disk number even when the line
    // names another image, and differs from that of the same file attached as an image.
    c.identity = "fixture:" + std::to_string(n);
    c.fixedNumber = n;
    Describe(t, c.whole);
    // The slices were copied from the disk before its flags were read, so each needs them applied
    // too.
    for (Media& s : c.slices) Describe(t, s);
    // Built after Describe, which may have changed the model.
    c.whole.objectName = c.whole.model + " Media";
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<FixtureMount> FixtureMounts() {
  std::vector<FixtureMount> out;
  // Outside fixture mode there is no file to read.
  if (!FixtureMode()) return out;
  for (const auto& t : Lines())
    if (t[0] == "mount" && t.size() >= 3)
      out.push_back({t[1], Resolve(t[2]), t.size() > 3 ? t[3] : "msdos"});
  return out;
}

}  // namespace devmap
