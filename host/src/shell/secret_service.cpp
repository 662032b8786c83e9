/*
 * Keeps one secret per service and account pair in the Secret Service. Loading and saving pass the
 * same schema and the same two attributes, so a load finds what a save stored. A load has three
 * outcomes: the bytes, an empty optional when no item matches, or an error text. Both calls are
 * synchronous and block the calling thread until the service answers.
 */
#include "shell/secret_service.h"

#include <libsecret/secret.h>

namespace orvane::host::shell {
namespace {

// Matched by attributes only, so an item written by other tools (secret-tool) is found too.
const SecretSchema* session_schema() {
  // Static, because callers get a pointer to it. The entry with a null name ends the attribute
  // list.
  static const SecretSchema schema = {"org.orvane.Session",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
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

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretServiceKeyring::load_credentials(
    std::string_view service, std::string_view account) {
  // A string_view need not end in a null byte, which the C calls below rely on, hence the copies.
  const std::string service_text(service), account_text(account);
  GError* error = nullptr;
  // The binary form, so data that is not UTF-8 reaches the parser (and is refused there)
  // instead of looking like a missing item.
  SecretValue* value = secret_password_lookup_binary_sync(session_schema(), nullptr, &error,
                                                          "service", service_text.c_str(),
                                                          "account", account_text.c_str(), nullptr);
  // A failed lookup also returns null, so the error has to be tested first or a failure would pass
  // for a missing item.
  if (error != nullptr) {
    g_error_free(error);
    return std::unexpected(std::string(kCannotReadKeyring));
  }
  if (value == nullptr) return std::optional<std::string>();
  gsize length = 0;
  // The bytes belong to the value, so they are copied by length, embedded null bytes included,
  // before the value is released.
  const gchar* bytes = secret_value_get(value, &length);
  std::string data(bytes, length);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(data));
}

std::expected<void, std::string> SecretServiceKeyring::save_credentials(std::string_view service,
                                                                        std::string_view account,
                                                                        std::string_view data) {
  const std::string service_text(service), account_text(account);
  // Only a display name: account "main" gives "Orvane session (main)". Lookups go by the
  // attributes.
  const std::string label = "Orvane session (" + account_text + ")";
  SecretValue* value =
      secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain");
  GError* error = nullptr;
  // Storing with the same attributes replaces the existing item's data.
  const gboolean stored = secret_password_store_binary_sync(
      session_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
      service_text.c_str(), "account", account_text.c_str(), nullptr);
  // Our reference is dropped whether or not the store succeeded.
  secret_value_unref(value);
  if (error != nullptr) g_error_free(error);
  if (!stored) return std::unexpected(std::string(kCannotSaveKeyring));
  return {};
}

}  // namespace orvane::host::shell
