/*
 * Keeps one secret for the process, dropping the old one before a new one is examined, so a
 * refused secret leaves nothing held.
 */
#include "privileged/SessionPassword.h"

SessionPassword& SessionPassword::Shared() {
  static SessionPassword holder;
  return holder;
}

SessionPassword::SessionPassword() = default;
SessionPassword::~SessionPassword() = default;

void SessionPassword::Set(std::string_view secret) {
  Clear();
  // 4095 bytes is the longest secret kept.
  if (secret.size() >= kCapacity) return;
  secret_ = secret;
  // Without locked memory nothing is kept: the user is asked again.
  if (!secret_.Locked()) Clear();
}

bool SessionPassword::Get(std::string* out) const {
  if (secret_.empty()) return false;
  out->assign(secret_.View());
  return true;
}

void SessionPassword::Clear() {
  secret_.clear();
}
