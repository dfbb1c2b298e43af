/*
 * Keeps named values in memory and answers channel calls to store, look up, delete and release
 * them. Releasing a value, or a bare verify, first needs the platform authenticator to confirm the
 * user. At most one request waits in waiting_ while authenticator_busy_ tells whether the
 * authenticator is still running, possibly for an older request. start_check(), run_check() and
 * answer() pass control between the two, and the prompt count follows the waiting request.
 */
#include "desktop_host/bio_keychain.hpp"

#include <sodium.h>

#include <utility>

#include <QByteArray>
#include <QVariantMap>

namespace desktop_host {

namespace desktop = platform::desktop;

namespace {

QVariantMap keychain_status(const char* status) {
  return QVariantMap{{QStringLiteral("status"), QString::fromLatin1(status)}};
}

// An absent argument reads as empty text, which write() rejects and the other calls use as it is.
QString keychain_text(const QVariant& arguments, const char* key) {
  return desktop::ChannelArguments(arguments).text(QString::fromLatin1(key)).value_or(QString());
}

}  // namespace

BioKeychain::BioKeychain(std::unique_ptr<desktop::PlatformAuthenticator> authenticator,
                         std::function<void(int)> prompt_count_changed, QObject* parent)
    : QObject(parent),
      authenticator_(std::move(authenticator)),
      prompt_count_changed_(std::move(prompt_count_changed)) {}

BioKeychain::~BioKeychain() {
  // Handlers go first because they capture this; hubs already gone are skipped. The waiting caller
  // is then answered directly and not through answer(), so the prompt count callback is not called
  // during destruction.
  for (const auto& hub : hubs_) {
    if (hub) hub->remove_handler(desktop::ChannelEnd::host, channel_names::bio_keychain);
  }
  if (waiting_) waiting_->reply(keychain_status("canceled"));
  waiting_.reset();
  if (authenticator_busy_) authenticator_->cancel();
}

void BioKeychain::register_channel(desktop::ChannelHub& hub) {
  hub.set_deferred_handler(desktop::ChannelEnd::host, channel_names::bio_keychain,
                           [this](const QString& method, const QVariant& arguments,
                                  const desktop::ReplyCallback& reply) { on_call(method, arguments, reply); });
  // Remembered for the destructor. Calls from several hubs reach the same values and the same
  // single check.
  hubs_.emplace_back(&hub);
}

void BioKeychain::on_call(const QString& method, const QVariant& arguments, const desktop::ReplyCallback& reply) {
  if (method == QStringLiteral("available")) {
    return authenticator_->probe([reply](bool usable) { reply(QVariant(usable)); });
  }
  if (method == QStringLiteral("kind")) {
    return authenticator_->probe([this, reply](bool usable) {
      // An unusable authenticator is reported as an empty kind, not as an error.
      reply(QVariant(usable ? desktop::authenticator_kind_name(authenticator_->kind()) : QString()));
    });
  }
  if (method == QStringLiteral("write")) return reply(write(arguments));
  const QString name = keychain_text(arguments, "name");
  if (method == QStringLiteral("has")) return reply(QVariant(values_.contains(name)));
  if (method == QStringLiteral("read")) {
    // Nothing to release: no check, no prompt.
    if (!values_.contains(name)) return reply(keychain_status("not_found"));
    return start_check(Purpose::read, name, keychain_text(arguments, "prompt"), reply);
  }
  if (method == QStringLiteral("verify")) {
    return start_check(Purpose::verify, {}, keychain_text(arguments, "reason"), reply);
  }
  if (method == QStringLiteral("delete")) {
    // Deleting an unknown name is no error. A read whose check is still running then ends in
    // not_found.
    values_.erase(name);
    return reply(QVariant());
  }
  if (method == QStringLiteral("cancel")) {
    cancel_check();
    return reply(QVariant());
  }
  reply(desktop::NotImplemented{});
}

// Storing needs no check: the check guards release. Only a value that was
// stored in full replaces the earlier one.
desktop::ChannelReply BioKeychain::write(const QVariant& arguments) {
  const QString name = keychain_text(arguments, "name");
  const QString value = keychain_text(arguments, "value");
  if (name.isEmpty() || value.isEmpty()) {
    return desktop::ChannelError{QStringLiteral("bad_args"), QStringLiteral("expect {name, value}")};
  }
  // A working copy for LockedValue, wiped before the result is looked at so that the failure path
  // wipes it too.
  QByteArray bytes = value.toUtf8();
  auto locked = LockedValue::copy_of(std::as_bytes(std::span(bytes.data(), std::size_t(bytes.size()))));
  ::sodium_memzero(bytes.data(), std::size_t(bytes.size()));
  if (!locked) {
    QVariantMap failed = keychain_status("error");
    failed.insert(QStringLiteral("code"), qint64(-1));
    return QVariant(failed);
  }
  values_.insert_or_assign(name, std::move(*locked));
  return QVariant(keychain_status("ok"));
}

// Replies to the earlier caller with canceled before taking its place, so no request is left
// without an answer. The prompt count then goes 1, 0, 1.
void BioKeychain::start_check(Purpose purpose, const QString& name, const QString& reason,
                              const desktop::ReplyCallback& reply) {
  // One check at a time: a newer ask ends the one before it.
  if (waiting_) answer({desktop::VerifyOutcome::Status::canceled});
  // The fresh id lets a late outcome be told apart from one meant for this request.
  waiting_ = PendingCheck{++checks_, purpose, name, reply};
  waiting_reason_ = reason;
  change_prompt_count(+1);
  if (authenticator_busy_) return authenticator_->cancel();  // the newer one runs when it has ended
  run_check();
}

// Needs a waiting request and an idle authenticator. Suppose check 1 runs when request 2 arrives:
// 1 has been answered and cancelled, its outcome carries id 1 while 2 waits, so it is dropped and
// the check for 2 starts.
void BioKeychain::run_check() {
  // Set before the call, so an outcome delivered at once is not overwritten with true afterwards.
  authenticator_busy_ = true;
  const std::uint64_t id = waiting_->id;
  authenticator_->verify_user(waiting_reason_, [this, id](desktop::VerifyOutcome outcome) {
    authenticator_busy_ = false;
    if (waiting_ && waiting_->id == id) answer(outcome);
    // The reply inside answer() may have started a new check already; the busy flag then prevents
    // a second start.
    if (waiting_ && !authenticator_busy_) run_check();
  });
}

// Must be called with a request waiting. The request is moved out and cleared before the reply
// runs, so a reply that asks again finds the slot empty. A verify gets the status alone, a read
// also the value.
void BioKeychain::answer(const desktop::VerifyOutcome& outcome) {
  PendingCheck check = std::move(*waiting_);
  waiting_.reset();
  change_prompt_count(-1);
  QVariantMap result;
  switch (outcome.status) {
    case desktop::VerifyOutcome::Status::ok:
      result = keychain_status("ok");
      if (check.purpose == Purpose::read) {
        // Deleted while the check ran: nothing to hand out.
        const auto found = values_.find(check.name);
        if (found == values_.end()) {
          result = keychain_status("not_found");
          break;
        }
        const auto bytes = found->second.bytes();
        result.insert(QStringLiteral("value"),
                      QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
      }
      break;
    case desktop::VerifyOutcome::Status::canceled: result = keychain_status("canceled"); break;
    case desktop::VerifyOutcome::Status::error:
      result = keychain_status("error");
      result.insert(QStringLiteral("code"), qint64(outcome.code));
      break;
  }
  check.reply(QVariant(result));
}

void BioKeychain::cancel_check() {
  // Answers the caller without waiting for the authenticator, whose later outcome then finds no
  // request with its id.
  if (waiting_) answer({desktop::VerifyOutcome::Status::canceled});
  if (authenticator_busy_) authenticator_->cancel();
}

void BioKeychain::change_prompt_count(int by) {
  prompt_count_ = std::max(0, prompt_count_ + by);
  if (prompt_count_changed_) prompt_count_changed_(prompt_count_);
}

}  // namespace desktop_host
