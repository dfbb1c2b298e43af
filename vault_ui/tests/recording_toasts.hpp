// A toast presenter that keeps what it was asked to show, in order; an
// error is kept with "error: " before it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::testing {

class RecordingToasts final : public utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

}  // namespace vault_ui::testing
