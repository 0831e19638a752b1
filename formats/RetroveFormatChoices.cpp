#include "formats/RetroveFormatChoices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cipher/aes.h"
#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "system/BinaryStream.h"
#include "system/locations.h"

namespace DriveRetroveFunctions {

namespace {

constexpr char kCR = '\r';
const fw::Text kSeparator = "filetype:\rname:";
// The scanner refuses larger files; a store never grows near this.
constexpr std::int64_t kMaxFileBytes = 4 << 20;

fw::Text FormatsKey() {
  return sys::InstallationSetting("FormatsKey");
}

fw::Text ReadWhole(const sys::FolderItemPtr& file) {
  if (!file || !file->Exists() || file->Directory()) return {};
  if (file->Length() > kMaxFileBytes) return {};
  std::ifstream in(file->Path(), std::ios::binary);
  if (!in) return {};
  return fw::Text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

sys::FolderItemPtr FS_GetPatternTypes() {
  return fw::CatchAll([]() -> sys::FolderItemPtr {
    auto support = sys::SpecialFolder(sys::Location::ApplicationSupport);
    if (!support) return nullptr;
    auto staging = support->Child("Brambletide");
    if (!staging || !staging->Directory()) return nullptr;
    return staging->Child("CarvelightMotifKinds");
  });
}

fw::Text Retrove_EncodeCustomTypes(const std::vector<fw::Text>& names,
                                   const std::vector<fw::Text>& bodies) {
  fw::Text plain;
  const std::size_t n = std::min(names.size(), bodies.size());
  for (std::size_t i = 0; i < n; ++i) {
    plain += "filetype:";
    plain += kCR;
    plain += "name:";
    plain += names[i].empty() ? gBrambletideLanguageStrings::kCaption_Unknown() : names[i];
    plain += kCR;
    plain += bodies[i];
    plain += kCR;
    gBrambletideGlobals1::Global_LoopYield();
  }
  return plain;
}

void Retrove_DecodeCustomTypes(const fw::Text& plain, std::vector<fw::Text>* names,
                               std::vector<fw::Text>* bodies) {
  names->clear();
  bodies->clear();
  if (plain.empty()) return;
  std::vector<fw::Text> parts = fw::Split(plain, kSeparator);
  for (std::size_t p = 1; p < parts.size(); ++p) {
    fw::Text x;
    x.reserve(parts[p].size());
    for (char c : parts[p])
      if (c != '\0') x += c;
    fw::Text name, body;
    auto cr = x.find(kCR);
    if (cr == fw::Text::npos) {
      body = x;
    } else {
      name = x.substr(0, cr);
      body = x.substr(cr + 1);
    }
    while (body.find("\r\r") != fw::Text::npos) body = fw::ReplaceAll(body, "\r\r", "\r");
    for (std::size_t i = 0; i < bodies->size();) {
      if (fw::Equals((*bodies)[i], body)) {
        bodies->erase(bodies->begin() + static_cast<std::ptrdiff_t>(i));
        names->erase(names->begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    bodies->push_back(body);
    names->push_back(gBrambletideGlobals1::Str_Asciify(name));
    gBrambletideGlobals1::Global_LoopYield();
  }
}

void Retrove_GetCustomTypesData() {
  fw::CatchAll([] {
    fw::Text data = ReadWhole(FS_GetPatternTypes());
    fw::Text plain = data.empty() ? fw::Text() : cipher::AESDecode(data, FormatsKey());
    Retrove_DecodeCustomTypes(plain, &Retrove_CustomTypesName, &Retrove_CustomTypesData);
  });
}

void Retrove_PutCustomTypesData() {
  fw::CatchAll([] {
    fw::Text plain = Retrove_EncodeCustomTypes(Retrove_CustomTypesName, Retrove_CustomTypesData);
    fw::Text sealed = cipher::AESEncode(plain, FormatsKey());
    auto file = FS_GetPatternTypes();
    if (!file) {
      // Nothing installed yet (as root nothing ever is): the folder is made
      // here, or a learned format would be lost at the next read.
      if (auto support = sys::SpecialFolder(sys::Location::ApplicationSupport)) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(support->Path()) / "Brambletide",
                                            ec);
      }
      file = FS_GetPatternTypes();
    }
    if (!file) return;
    // Written beside the file and renamed over it, so a failed write never
    // loses the stored formats.
    auto temp = file->Parent() ? file->Parent()->Child(".CarvelightMotifKinds.new") : nullptr;
    if (!temp) return;
    {
      std::ofstream out(temp->Path(), std::ios::binary | std::ios::trunc);
      if (!out) return;
      out.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
      out.flush();
      if (!out) {
        out.close();
        temp->Delete();
        return;
      }
    }
    if (std::rename(temp->Path().c_str(), file->Path().c_str()) != 0) temp->Delete();
  });
}

bool Retrove_FormatIsKept(const fw::Text& name) {
  if (retroveformats.empty()) return true;
  return std::any_of(retroveformats.begin(), retroveformats.end(),
                     [&](const fw::Text& kept) { return fw::Equals(kept, name); });
}

}  // namespace DriveRetroveFunctions
