/*
 * Keeps the user's custom formats in two parallel lists, name and body, and moves them between
 * memory and one enciphered file. Loading deciphers the file, cuts it into entries and refills
 * both lists; saving joins the lists again, enciphers the text and swaps the new file into place.
 * A state recorded beside the lists tells a missing store from an unreadable one. Load before
 * saving, since a save writes the lists as they stand and merges nothing from disk.
 */
#include "formats/RetroveFormatChoices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "carvetell/custom_formats.h"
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
// Must match the opening that Retrove_EncodeCustomTypes writes for an entry, because decoding
// splits on it and ReadPlain takes its absence as a failed decipher.
const fw::Text kSeparator = "filetype:\rname:";

fw::Text FormatsKey() {
  return sys::InstallationSetting("FormatsKey");
}

// Reads and deciphers the file as the scanner would. An empty file is the
// empty store; anything the scanner would refuse is refused.
StoreState ReadPlain(const sys::FolderItemPtr& file, fw::Text* plain) {
  plain->clear();
  // Missing is kept apart from Refused because a save may go ahead over a missing file but not
  // over a refused one.
  if (!file || !file->Exists()) return StoreState::Missing;
  if (file->Directory()) return StoreState::Refused;
  // The size is checked before the whole file is read into memory.
  if (file->Length() > static_cast<std::int64_t>(carvetell::kMaxCustomFile))
    return StoreState::Refused;
  std::ifstream in(file->Path(), std::ios::binary);
  if (!in) return StoreState::Refused;
  const fw::Text data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return StoreState::Refused;
  if (data.empty()) return StoreState::Read;
  *plain = cipher::AESDecode(data, FormatsKey());
  // Another key or damage: nothing deciphers, or no entry frame is there.
  if (plain->empty() || plain->find(kSeparator) == fw::Text::npos) {
    // Text that failed the check must not reach the decoder, which runs whatever state is
    // returned.
    plain->clear();
    return StoreState::Refused;
  }
  return StoreState::Read;
}

}  // namespace

// Returns null when the support folder or its subfolder is absent. A non-null result doesn't mean
// the file exists, so ReadPlain tests that itself.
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
  // Only complete pairs are written; with three names and two bodies, the third name is left out.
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
  // Starts at 1 because piece 0 is whatever came before the first separator, normally nothing.
  for (std::size_t p = 1; p < parts.size(); ++p) {
    fw::Text x;
    x.reserve(parts[p].size());
    for (char c : parts[p])
      if (c != '\0') x += c;
    fw::Text name, body;
    auto cr = x.find(kCR);
    // An entry without a CR has no name line, so all of it becomes the body and the name stays
    // empty.
    if (cr == fw::Text::npos) {
      body = x;
    } else {
      name = x.substr(0, cr);
      body = x.substr(cr + 1);
    }
    while (body.find("\r\r") != fw::Text::npos) body = fw::ReplaceAll(body, "\r\r", "\r");
    // Entries with equal bodies collapse to the latest, whatever their names: bodies A, B, A end
    // as B, A, with the last name kept for A. The index stays put after an erase because the next
    // entry has moved into that slot.
    for (std::size_t i = 0; i < bodies->size();) {
      if (fw::Equals((*bodies)[i], body)) {
        bodies->erase(bodies->begin() + static_cast<std::ptrdiff_t>(i));
        names->erase(names->begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    bodies->push_back(body);
    names->push_back(Retrove_CleanName(name));
    gBrambletideGlobals1::Global_LoopYield();
  }
}

fw::Text Retrove_CleanName(const fw::Text& name) {
  return fw::DefineASCII(carvetell::CustomFormatName(name));
}

void Retrove_GetCustomTypesData() {
  fw::CatchAll([] {
    fw::Text plain;
    // Both lists are replaced even when the store is missing or refused, which leaves them empty.
    Retrove_StoreState = ReadPlain(FS_GetPatternTypes(), &plain);
    Retrove_DecodeCustomTypes(plain, &Retrove_CustomTypesName, &Retrove_CustomTypesData);
  });
}

StoreWrite Retrove_PutCustomTypesData() {
  return fw::CatchAll([]() -> StoreWrite {
    // A file that could not be read holds formats we do not know: never
    // replace it.
    fw::Text current;
    // The file is read afresh here, so the decision rests on its present condition and not on the
    // state recorded at the last load.
    if (ReadPlain(FS_GetPatternTypes(), &current) == StoreState::Refused) {
      Retrove_StoreState = StoreState::Refused;
      return StoreWrite::Refused;
    }
    fw::Text plain = Retrove_EncodeCustomTypes(Retrove_CustomTypesName, Retrove_CustomTypesData);
    fw::Text sealed = cipher::AESEncode(plain, FormatsKey());
    // The scanner would ignore the whole file.
    if (plain.size() > carvetell::kMaxCustomFile || sealed.size() > carvetell::kMaxCustomFile ||
        std::min(Retrove_CustomTypesName.size(), Retrove_CustomTypesData.size()) >
            carvetell::kMaxCustomEntries)
      return StoreWrite::TooLarge;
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
    if (!file) return StoreWrite::Failed;
    // Written beside the file and renamed over it, so a failed write never
    // loses the stored formats.
    auto temp = file->Parent() ? file->Parent()->Child(".CarvelightMotifKinds.new") : nullptr;
    if (!temp) return StoreWrite::Failed;
    {
      std::ofstream out(temp->Path(), std::ios::binary | std::ios::trunc);
      if (!out) return StoreWrite::Failed;
      out.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
      out.flush();
      // The flush before this test brings out buffered write errors, such as a full disk, while
      // the old file is still untouched.
      if (!out) {
        out.close();
        temp->Delete();
        return StoreWrite::Failed;
      }
    }
    if (std::rename(temp->Path().c_str(), file->Path().c_str()) != 0) {
      temp->Delete();
      return StoreWrite::Failed;
    }
    return StoreWrite::Written;
  });
}

// An empty choice list means no restriction, so every name is kept; otherwise the name must equal
// one of the entries.
bool Retrove_FormatIsKept(const fw::Text& name) {
  if (retroveformats.empty()) return true;
  return std::any_of(retroveformats.begin(), retroveformats.end(),
                     [&](const fw::Text& kept) { return fw::Equals(kept, name); });
}

}  // namespace DriveRetroveFunctions
