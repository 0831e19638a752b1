#pragma once
// The maker's addresses: settings of the installation (installation.conf
// keys "MakerWebAddress" and "SupportEmail"), with defaults under example.com.

#include "framework/text.h"

namespace gBrambletideGlobals1 {

// The web site, without a trailing "/" (callers append paths).
fw::Text Global_MakerWebAddress();
fw::Text Global_SupportEmailAddress();

}  // namespace gBrambletideGlobals1
