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
  const Text& pass = gBrambletideGlobals1::gRootPass;
  if (pass.empty() || gBrambletideGlobals1::Global_IsNoPassword(pass)) return text;
  std::string out;
  std::size_t from = 0;
  for (;;) {
    auto at = text.find(pass, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(pass.size(), '*');
    from = at + pass.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

void Log(const Text& message) {
  LogModule::Application_Log(MaskPassword(message));
}

}  // namespace PrivilegedServices
