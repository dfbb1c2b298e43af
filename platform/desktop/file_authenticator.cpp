/*
 * Answers each user check from the first word of a file, read afresh on every call, so a test can
 * change the answer while the program runs. One check runs at a time, and a non-empty done_ marks
 * it as running. Verdicts from the file go out through the event loop, while cancel reports before
 * it returns.
 */
#include "platform/desktop/file_authenticator.hpp"

#include <fstream>
#include <string>
#include <utility>

#include <QObject>
#include <QTimer>

namespace platform::desktop::testing {

namespace {

class FileAuthenticator final : public QObject, public PlatformAuthenticator {
 public:
  explicit FileAuthenticator(std::filesystem::path answer_file) : answer_file_(std::move(answer_file)) {}

  void probe(ProbeDone done) override {
    const bool usable = !answer().empty();
    QTimer::singleShot(0, this, [done = std::move(done), usable] { done(usable); });
  }

  AuthenticatorKind kind() const override {
    return answer().empty() ? AuthenticatorKind::none : AuthenticatorKind::system;
  }

  void verify_user(const QString&, VerifyDone done) override {
    if (done_) {
      // A second check started while one runs is turned down as canceled; the first keeps its
      // callback.
      QTimer::singleShot(0, this, [done = std::move(done)] { done({VerifyOutcome::Status::canceled}); });
      return;
    }
    done_ = std::move(done);
    const std::string word = answer();
    // done_ stays set, so this check waits for cancel to end it.
    if (word == "hold") return;
    // Stays in force for any word not matched below, an empty answer included.
    VerifyOutcome outcome{VerifyOutcome::Status::error, verify_code_dbus_failure};
    if (word == "ok") outcome = {VerifyOutcome::Status::ok};
    if (word == "canceled") outcome = {VerifyOutcome::Status::canceled};
    QTimer::singleShot(0, this, [this, outcome] { finish(outcome); });
  }

  void cancel() override {
    if (done_) finish({VerifyOutcome::Status::canceled});
  }

 private:
  std::string answer() const {
    std::ifstream in(answer_file_);
    std::string word;
    in >> word;
    return word;
  }

  void finish(VerifyOutcome outcome) {
    if (!done_) return;
    // done_ is emptied before the call, so the callback may start the next check at once.
    VerifyDone done = std::exchange(done_, {});
    done(outcome);
  }

  std::filesystem::path answer_file_;
  VerifyDone done_;
};

}  // namespace

std::unique_ptr<PlatformAuthenticator> make_file_authenticator(std::filesystem::path answer_file) {
  return std::make_unique<FileAuthenticator>(std::move(answer_file));
}

}  // namespace platform::desktop::testing
