/*
 * Sends message boxes and quit requests through hooks that can replace the defaults, and passes
 * log text on with the held password already replaced. Both logging routes end in the same log
 * call; only the one for fixed text skips the masking.
 */
#include "privileged/PrivilegedServices.h"

#include "foundation/LogModule.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/localized.h"

namespace PrivilegedServices {

void Global_Dialog(const Text& message) {
  if (MessageHook) {
    MessageHook(message);
    return;
  }
  gBrambletideGlobals1::Global_Dialog(message);
}

void QuitApplication() {
  if (QuitHook) {
    QuitHook();
    return;
  }
  fw::Quit();
}

Text kApplication_Name() {
  return fw::SystemGetLocalizedString("SubAppGlobals.kApplication_Name", "Gleanmaster");
}

Text MaskPassword(const Text& text) {
  const auto& held = gBrambletideGlobals1::gRootPass;
  // An empty password would match at every position without moving the search forward, so the loop
  // would never end.
  if (held.empty() || gBrambletideGlobals1::Global_IsNoPassword(held)) return text;
  const std::string_view pass = held.View();
  const std::string_view in(text);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    auto at = in.find(pass, from);
    if (at == std::string_view::npos) break;
    out.append(in.substr(from, at - from));
    out.append(kPasswordToken);
    // Resumes after the match: with "abc" held, "xabcabc" becomes "x[password][password]".
    from = at + pass.size();
  }
  out.append(in.substr(from));
  return out;
}

void Log(const Text& message) {
  LogModule::Application_Log(MaskPassword(message));
}

void LogUnmasked(std::string_view fixed) {
  LogModule::Application_Log(Text(fixed));
}

}  // namespace PrivilegedServices
