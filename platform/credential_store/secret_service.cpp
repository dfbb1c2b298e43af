// The Secret Service side of the credential store, through libsecret's
// synchronous calls (each runs its own main context, so any thread may
// make them). Entries live in the default collection, found by the
// application and entry attributes.
#include <libsecret/secret.h>

#include <cstring>
#include <string>

#include "platform/credential_store/secret_store.hpp"

namespace platform::credential_store {

namespace {

const SecretSchema& orbalen_schema() {
  static const SecretSchema schema = {
      schema_name.data(),
      SECRET_SCHEMA_NONE,
      {
          {application_attribute.data(), SECRET_SCHEMA_ATTRIBUTE_STRING},
          {entry_attribute.data(), SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return schema;
}

// Owns whatever a call left in its GError.
struct CallError {
  GError* error = nullptr;
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() {
    if (error != nullptr) g_error_free(error);
  }
  StoreError describe(std::string_view what) const {
    std::string message(what);
    if (error != nullptr && error->message != nullptr) message.append(": ").append(error->message);
    return StoreError{std::move(message)};
  }
};

// The attributes that name one entry; the texts are borrowed, not copied.
class EntryAttributes {
 public:
  explicit EntryAttributes(std::string_view name) : name_(name), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>(application_attribute.data()),
                        const_cast<char*>(application_value.data()));
    g_hash_table_insert(table_, const_cast<char*>(entry_attribute.data()), name_.data());
  }
  EntryAttributes(const EntryAttributes&) = delete;
  EntryAttributes& operator=(const EntryAttributes&) = delete;
  ~EntryAttributes() { g_hash_table_unref(table_); }
  GHashTable* get() const noexcept { return table_; }
  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;
  GHashTable* table_;
};

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(SecretService* service) : service_(service) {}
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;
  ~SecretServiceStore() override { g_object_unref(service_); }

  StoreResult<std::optional<base::SecretString>> read(std::string_view name) override {
    EntryAttributes attributes(name);
    CallError failure;
    // Non-pageable memory, wiped again by secret_password_free.
    gchar* found =
        secret_password_lookupv_nonpageable_sync(&orbalen_schema(), attributes.get(), nullptr, &failure.error);
    if (failure.error != nullptr) return std::unexpected(failure.describe("credential store read failed"));
    if (found == nullptr) return std::optional<base::SecretString>();
    std::optional<base::SecretString> value(base::SecretString(std::string_view(found, std::strlen(found))));
    secret_password_free(found);
    return value;
  }

  StoreResult<void> write(std::string_view name, const base::SecretString& value) override {
    // The Secret Service's password calls carry text: no NUL inside.
    if (value.view().find('\0') != std::string_view::npos) {
      return std::unexpected(StoreError{"credential store write failed: the value holds a NUL character"});
    }
    EntryAttributes attributes(name);
    const std::string label = "Orbalen " + attributes.name();
    CallError failure;
    const gboolean stored = secret_password_storev_sync(&orbalen_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), value.c_str(), nullptr, &failure.error);
    if (!stored) return std::unexpected(failure.describe("credential store write failed"));
    return {};
  }

  StoreResult<void> remove(std::string_view name) override {
    EntryAttributes attributes(name);
    CallError failure;
    // False without an error: nothing was stored under the name.
    (void)secret_password_clearv_sync(&orbalen_schema(), attributes.get(), nullptr, &failure.error);
    if (failure.error != nullptr) return std::unexpected(failure.describe("credential store remove failed"));
    return {};
  }

 private:
  SecretService* service_;
};

}  // namespace

StoreResult<std::unique_ptr<SecretStore>> connect_secret_service() {
  CallError failure;
  // Opening a session asks the service itself, so a bus without one fails here.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
  if (service == nullptr) return std::unexpected(failure.describe("no Secret Service"));
  return std::unique_ptr<SecretStore>(std::make_unique<SecretServiceStore>(service));
}

}  // namespace platform::credential_store
