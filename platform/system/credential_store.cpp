/*
 * Stores, reads and removes one secret per account in the desktop's Secret Service through
 * libsecret's synchronous calls. Each of the three operations first asks CredentialStoreAvailable,
 * so a missing service is reported as Unavailable before any item is touched. All three pass the
 * same schema and the same two attributes, which is how a read or removal finds what a store
 * wrote. Errors from libsecret go through FromError, which turns them into a status and frees
 * them. The calls block the calling thread, and storing or reading may wait for the user to answer
 * a prompt.
 */
#include "system/credential_store.h"

// libsecret's headers use "signals" as an identifier, which Qt defines.
#undef signals
#include <libsecret/secret.h>

#include <cstdlib>

namespace sys {
namespace {

const SecretSchema* Schema() {
  // Static because libsecret gets a pointer to it. With SECRET_SCHEMA_NONE the schema name takes
  // part in matching, so changing the name or an attribute would leave existing items unfound.
  static const SecretSchema schema = {"app.gleanmaster.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

constexpr const char* kApplication = "Gleanmaster";

// No session bus means no service; checked first so that GLib never tries
// to autolaunch a bus of its own.
bool HaveSessionBus() {
  // The address variable is taken at its word; without it, a socket named "bus" in the runtime
  // folder counts as a session bus.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::string socket = std::string(runtime) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

// Takes ownership of a non-null error. Bus, I/O and process start errors mean the service could
// not be reached; other domains count as a refusal.
CredentialStatus FromError(GError* error) {
  CredentialStatus status = CredentialStatus::Failed;
  if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
      error->domain == G_SPAWN_ERROR)
    status = CredentialStatus::Unavailable;
  g_error_free(error);
  return status;
}

}  // namespace

bool CredentialStoreAvailable() {
  if (!HaveSessionBus()) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return false;
  }
  // The bus may answer while nothing owns or can start the service.
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  // Null when no process owns the service's name at the moment, which is still fine if the bus can
  // start one on request.
  gchar* owner = g_dbus_proxy_get_name_owner(proxy);
  bool ok = owner != nullptr;
  if (!ok) {
    GDBusConnection* bus = g_dbus_proxy_get_connection(proxy);
    // Waits up to 10000 ms. A reply of either kind, started now or already running, means the
    // service is there; an error gives a null reply and leaves ok false.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "StartServiceByName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (reply) {
      ok = true;
      g_variant_unref(reply);
    }
  }
  g_free(owner);
  // proxy is the same object under another type, so this one unref covers both.
  g_object_unref(service);
  return ok;
}

CredentialStatus StoreCredential(std::string_view account, std::string_view secret) {
  if (!CredentialStoreAvailable()) return CredentialStatus::Unavailable;
  // The C interface needs NUL-terminated strings, which a string_view does not promise.
  std::string a(account), s(secret);
  std::string label = std::string(kApplication) + " (" + a + ")";
  GError* error = nullptr;
  // The attributes are name and value pairs ended by nullptr; the names must match those in
  // Schema.
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           s.c_str(), nullptr, &error, "application", kApplication,
                                           "account", a.c_str(), nullptr);
  if (!ok) return error ? FromError(error) : CredentialStatus::Failed;
  return CredentialStatus::Ok;
}

CredentialStatus ReadCredential(std::string_view account, std::string* secret) {
  // Cleared before anything can fail, so the caller never finds an old secret beside a status
  // other than Ok.
  if (secret) secret->clear();
  if (!CredentialStoreAvailable()) return CredentialStatus::Unavailable;
  std::string a(account);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "application", kApplication,
                                             "account", a.c_str(), nullptr);
  if (error) {
    if (value) secret_password_free(value);
    return FromError(error);
  }
  // Null without an error is libsecret's way of saying that no item matched.
  if (!value) return CredentialStatus::NotFound;
  if (secret) secret->assign(value);
  // Wipes the memory before freeing it, which g_free would not do.
  secret_password_free(value);
  return CredentialStatus::Ok;
}

CredentialStatus RemoveCredential(std::string_view account) {
  if (!CredentialStoreAvailable()) return CredentialStatus::Unavailable;
  std::string a(account);
  GError* error = nullptr;
  // The result is ignored because it is also false when nothing matched; only error marks a real
  // failure.
  secret_password_clear_sync(Schema(), nullptr, &error, "application", kApplication, "account",
                             a.c_str(), nullptr);
  if (error) return FromError(error);
  return CredentialStatus::Ok;
}

}  // namespace sys
