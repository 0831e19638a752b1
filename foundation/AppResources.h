#pragma once
// The application's pictures, sounds and cursor. Each accessor bears the
// resource's name and returns the framework's object, or null when the
// resource file has no resource of that type and number. Pictures and sounds
// are loaded once and shared; a missing one is asked for again on every call.
// The cursor is loaded anew on every call. The resource file is the bundle's
// Resources/Artwork folder (files "picture_168.png", "sound_169.wav",
// "cursor_168.png"), registered on the first call; when that folder cannot be
// reached the accessors raise fw::NilObjectException.

#include <filesystem>
#include <memory>
#include <vector>

namespace fw {
class Picture;
class Sound;
class MouseCursor;
}  // namespace fw

namespace AppResources {

#define GLM_PICTURE(name, number) std::shared_ptr<fw::Picture> name();
#define GLM_SOUND(name, number) std::shared_ptr<fw::Sound> name();
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND

// Cursor 168: the pointing hand.
std::shared_ptr<fw::MouseCursor> Hand();

// The folder name under Resources that holds the artwork files.
inline constexpr const char* kArtworkFolder = "Artwork";

// Registers the artwork files of `folder` in the framework's resource file
// (done from Resources/Artwork on the first accessor call otherwise).
void RegisterArtwork(const std::filesystem::path& folder);

// Forgets the registration, so that the next accessor call registers the
// Resources folder's artwork again (after the Resources folder changed).
void ForgetArtwork();

// Releases every kept sound, then every kept picture (process end).
void ReleaseAll();

struct Entry {
  const char* name;
  int number;
};
// Every picture and sound with its number (for listings and checks).
const std::vector<Entry>& AllPictures();
const std::vector<Entry>& AllSounds();

}  // namespace AppResources
