/*
 * Looks up each text afresh on every call and keeps nothing. The lookup key repeats the function's
 * name as a plain string, so renaming a function does not rename its key.
 */
#include "app/SubAppGlobals.h"

#include "framework/localized.h"

namespace SubAppGlobals {

fw::Text kApplication_Name() {
  return fw::SystemGetLocalizedString("SubAppGlobals.kApplication_Name", "Gleanmaster");
}

fw::Text kApplication_URLforVersion() {
  return fw::SystemGetLocalizedString("SubAppGlobals.kApplication_URLforVersion",
                                      "/GleanmasterVersion.txt");
}

fw::Text kApplication_URLforUpgrade() {
  return fw::SystemGetLocalizedString("SubAppGlobals.kApplication_URLforUpgrade",
                                      "/OSX_Software/Undelete/Data_Recovery/Gleanmaster");
}

}  // namespace SubAppGlobals
