#pragma once
// The user's protected credential store (the Secret Service). Items are
// keyed by fixed attributes: application "Gleanmaster" and an account name.
// Where no secret service runs the store is "unavailable" and nothing is
// kept anywhere else.

#include <string>
#include <string_view>

namespace sys {

enum class CredentialStatus {
  Ok,
  NotFound,     // read only: no item for this account
  Unavailable,  // no secret service (no session bus, or nothing provides it)
  Failed,       // the service refused (locked collection, dismissed prompt, ...)
};

// Replaces an earlier item of the account.
CredentialStatus StoreCredential(std::string_view account, std::string_view secret);
CredentialStatus ReadCredential(std::string_view account, std::string* secret);
// Ok also when there was nothing to remove.
CredentialStatus RemoveCredential(std::string_view account);
bool CredentialStoreAvailable();

}  // namespace sys
