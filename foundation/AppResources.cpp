/*
 * Loads the application's artwork on demand and keeps it for later calls. AppResources.inc lists
 * the resources, and each inclusion expands that list through other definitions of GLM_PICTURE and
 * GLM_SOUND: into slots, accessors, releases and name tables, so one new entry there reaches them
 * all. An accessor with an empty slot goes through ResourceFile(), which registers the artwork
 * folder while gRegistered is false; a filled slot answers without it.
 */
#include "foundation/AppResources.h"

#include <filesystem>
#include <system_error>

#include "foundation/ShellPaths.h"
#include "framework/errors.h"
#include "framework/mousecursor.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "framework/sound.h"

namespace AppResources {
namespace {

bool gRegistered = false;

// The resource file, with the bundle's artwork registered on first use.
fw::ResourceFile& ResourceFile() {
  if (!gRegistered) {
    auto resources = gBrambletideGlobals1::FS_GetResourcesFolder();
    if (!resources) throw fw::NilObjectException("the resource file cannot be reached");
    std::filesystem::path folder =
        std::filesystem::path(resources->AbsolutePath()) / kArtworkFolder;
    // With the error code a failed lookup counts as no folder, so the caller gets the
    // NilObjectException instead of a filesystem_error.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw fw::NilObjectException("the resource file cannot be reached");
    RegisterArtwork(folder);
  }
  return fw::ResourceFile::Shared();
}

template <class T>
struct Slot {
  std::shared_ptr<T> object;
};

#define GLM_PICTURE(name, number) Slot<fw::Picture> slot_##name;
#define GLM_SOUND(name, number) Slot<fw::Sound> slot_##name;
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND

}  // namespace

namespace {
// Empties the slots at process end, sounds first, before the slots themselves go.
struct Finaliser {
  // Static objects of one source file are destroyed in reverse order of definition, so gFinaliser
  // has to stay below the slots.
  ~Finaliser() { ReleaseAll(); }
} gFinaliser;
}  // namespace

void RegisterArtwork(const std::filesystem::path& folder) {
  fw::ResourceFile::Shared().AddFolder(folder);
  // Set last: if AddFolder throws, the next accessor call that needs the resource file tries
  // again.
  gRegistered = true;
}

void ForgetArtwork() {
  // Filled slots keep their objects, so pictures and sounds already loaded stay the old ones until
  // ReleaseAll empties them.
  gRegistered = false;
}

// Accessors never yield, so the test-then-fill needs no lock.
#define GLM_PICTURE(name, number)                                                    \
  std::shared_ptr<fw::Picture> name() {                                              \
    if (!slot_##name.object) slot_##name.object = ResourceFile().GetPicture(number); \
    return slot_##name.object;                                                       \
  }
#define GLM_SOUND(name, number)                                                    \
  std::shared_ptr<fw::Sound> name() {                                              \
    if (!slot_##name.object) slot_##name.object = ResourceFile().GetSound(number); \
    return slot_##name.object;                                                     \
  }
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND

std::shared_ptr<fw::MouseCursor> Hand() {
  return ResourceFile().GetCursor(168);
}

void ReleaseAll() {
// The empty definition drops the pictures from this pass; the second pass does the reverse, which
// gives the order sounds, then pictures.
#define GLM_PICTURE(name, number)
#define GLM_SOUND(name, number) slot_##name.object.reset();
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND
#define GLM_PICTURE(name, number) slot_##name.object.reset();
#define GLM_SOUND(name, number)
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND
}

const std::vector<Entry>& AllPictures() {
  static const std::vector<Entry> all = {
#define GLM_PICTURE(name, number) {#name, number},
#define GLM_SOUND(name, number)
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND
  };
  return all;
}

const std::vector<Entry>& AllSounds() {
  static const std::vector<Entry> all = {
#define GLM_PICTURE(name, number)
#define GLM_SOUND(name, number) {#name, number},
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND
  };
  return all;
}

}  // namespace AppResources
