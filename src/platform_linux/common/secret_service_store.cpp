/*
 * Keeps credentials in the desktop's Secret Service through libsecret's blocking calls, each
 * bounded by a time limit. An operation builds a table of attributes that identifies the item,
 * starts a `CallDeadline` whose watchdog thread cancels the call when time runs out, and turns a
 * failure into text in the returned value. The guard must live until that text is made, because it
 * tells a timeout from a refusal.
 */
#include "platform_linux/common/secret_service_store.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <thread>
#include <utility>

namespace quillory {
namespace {

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};
struct ObjectUnref {
    void operator()(GCancellable* cancellable) const { g_object_unref(cancellable); }
};

using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Password = std::unique_ptr<gchar, PasswordFree>;

// Cancels the call it guards when it has not ended within the time limit.
class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds limit)
        : _cancellable(g_cancellable_new()), _watchdog([this, limit] { _watch(limit); }) {}
    ~CallDeadline() {
        {
            std::lock_guard lock(_mutex);
            // Set under the mutex so that the change cannot fall between the watchdog's check and
            // its sleep, where the notification would be lost and the join would last until the
            // limit.
            _finished = true;
        }
        _wakeup.notify_one();
        // The watchdog uses the members of this object, so it must have ended before they are
        // destroyed.
        _watchdog.join();
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* cancellable() const { return _cancellable.get(); }
    // Stays true once the limit has passed, even if the call ended at about the same moment.
    bool expired() const { return g_cancellable_is_cancelled(_cancellable.get()) != FALSE; }

private:
    void _watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(_mutex);
        // The predicate form copes with spurious wake-ups and with a call that ended before this
        // thread began to wait. It yields false only when the limit has passed and the call is
        // still unfinished.
        if (!_wakeup.wait_for(lock, limit, [this] { return _finished; })) {
            g_cancellable_cancel(_cancellable.get());
        }
    }

    std::unique_ptr<GCancellable, ObjectUnref> _cancellable;
    std::mutex _mutex;
    std::condition_variable _wakeup;
    bool _finished = false;
    std::thread _watchdog;  // last: starts once everything above exists
};

// GLib's tables take non-const pointers; the cast only satisfies that signature, and the table has
// no function that would free or change the text.
gpointer as_pointer(const std::string& text) { return const_cast<char*>(text.c_str()); }

HashTable attributes(const std::string& service, const std::string& account) {
    // Keys and values are borrowed from the caller's strings, which outlive the table.
    HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
    // Static because the returned table keeps pointers to their characters after this function has
    // ended.
    static const std::string kService = "service";
    static const std::string kAccount = "account";
    g_hash_table_insert(table.get(), as_pointer(kService), as_pointer(service));
    g_hash_table_insert(table.get(), as_pointer(kAccount), as_pointer(account));
    return table;
}

std::string describe(const GError* error, const CallDeadline& deadline,
                     std::chrono::milliseconds limit) {
    // Checked first because a cancelled call also sets an error, whose text would speak only of a
    // cancellation. The limit is cut to whole seconds: 2500 ms reads as "2 s".
    if (deadline.expired()) {
        return "the Secret Service did not answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
    }
    return error && error->message ? error->message : "the Secret Service refused the request";
}

}  // namespace

struct SecretServiceStore::Schema {
    // The variable arguments are pairs of attribute name and type, closed by the null pointer. The
    // names must agree with the keys that `attributes` puts in the table.
    explicit Schema(const std::string& name)
        : schema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, "service",
                                   SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
                                   SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}
    ~Schema() { secret_schema_unref(schema); }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    SecretSchema* schema;
};

SecretServiceStore::SecretServiceStore(std::string service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout), _schema(std::make_unique<Schema>(_service)) {}

// Defined here because destroying the `unique_ptr` needs the complete `Schema` type.
SecretServiceStore::~SecretServiceStore() = default;

CredentialRead SecretServiceStore::get(const std::string& account) {
    // Borrows the text of `_service` and `account`, so both must stay unchanged until the call is
    // over.
    const HashTable query = attributes(_service, account);
    GError* raw_error = nullptr;
    CredentialRead read;
    {
        const CallDeadline deadline(_timeout);
        const Password password(
            secret_password_lookupv_sync(_schema->schema, query.get(), deadline.cancellable(), &raw_error));
        // Takes ownership straight after the call, so the error is freed on each path; null is
        // fine when there is none.
        const Error error(raw_error);
        if (password) {
            // Copied, because libsecret's own buffer is released at the end of this block.
            read.secret = std::string(password.get());
        } else if (error) {
            read.error = describe(error.get(), deadline, _timeout);
        }  // neither: the item simply does not exist
    }
    return read;
}

CredentialOutcome SecretServiceStore::set(const std::string& account, const std::string& secret) {
    const HashTable item = attributes(_service, account);
    // The label is what keyring programs show to the user; lookups go by the attributes instead.
    const std::string label = _service + " " + account;
    GError* raw_error = nullptr;
    CredentialOutcome outcome;
    {
        const CallDeadline deadline(_timeout);
        const gboolean stored =
            secret_password_storev_sync(_schema->schema, item.get(), SECRET_COLLECTION_DEFAULT,
                                        label.c_str(), secret.c_str(), deadline.cancellable(), &raw_error);
        const Error error(raw_error);
        if (!stored) outcome.error = describe(error.get(), deadline, _timeout);
    }
    return outcome;
}

CredentialOutcome SecretServiceStore::remove(const std::string& account) {
    const HashTable item = attributes(_service, account);
    GError* raw_error = nullptr;
    CredentialOutcome outcome;
    {
        const CallDeadline deadline(_timeout);
        // FALSE without an error means there was nothing to remove, which is fine.
        secret_password_clearv_sync(_schema->schema, item.get(), deadline.cancellable(), &raw_error);
        const Error error(raw_error);
        // The error decides here, not the return value, so removing an account that is not stored
        // counts as success.
        if (error) outcome.error = describe(error.get(), deadline, _timeout);
    }
    return outcome;
}

}  // namespace quillory
