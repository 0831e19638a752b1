#include "support/sudo_driver_support.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/gTypeValueArray.h"
#include "foundation/gTypeValueClass.h"
#include "framework/cooperative.h"

namespace sudodriver {

void Say(const std::string& event) {
  std::cout << event << std::endl;
}

bool Wait(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ok = false;
  fw::WaitUntil([&] {
    ok = done();
    return ok || std::chrono::steady_clock::now() > end;
  });
  return ok;
}

std::string ReadSecret(const fs::path& work) {
  std::string secret = ReadFile(work / "secret");
  while (!secret.empty() && secret.back() == '\n') secret.pop_back();
  return secret;
}

std::string AttachAsDrive(const fs::path& image, const std::string& title) {
  std::string error;
  const auto names = devmap::AttachImage(image.string(), {}, &error);
  if (!names || names->empty()) {
    Say("ATTACH " + error);
    return {};
  }
  if (!gDriveFunctions::gDrives) gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  auto record = std::make_shared<gTypeValueClass>(names->front());
  record->SetProperty("Size", std::to_string(fs::file_size(image)));
  record->SetProperty("Preferred Block Size", "512");
  if (!title.empty()) record->SetProperty("Drive Title", title);
  gDriveFunctions::gDrives->AddItem(record);
  return names->front();
}

}  // namespace sudodriver
