// Services the shared UI code calls that have nothing behind them on a Linux
// desktop: the operating system's autofill of the phone builds and the
// detection of installed browsers. Their fixed answers keep the screens
// that read them unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

struct AutoFillState {
  bool enabled = false;
  friend bool operator==(const AutoFillState&, const AutoFillState&) = default;
};

// The system autofill of the phone builds.
class AutoFillService {
 public:
  virtual ~AutoFillService() = default;
  virtual Task<AutoFillState> state() = 0;
  // Asks the system to use the product for autofill; whether it does now.
  virtual Task<bool> enable() = 0;
  // Called when local data is erased.
  virtual void clear() = 0;
};

// This platform has no system autofill that could use the product.
class NoopAutoFillService final : public AutoFillService {
 public:
  Task<AutoFillState> state() override { return Task<AutoFillState>::ready(AutoFillState{}); }
  Task<bool> enable() override { return Task<bool>::ready(false); }
  void clear() override {}
};

extern const state::ServiceProvider<AutoFillService> auto_fill_service_provider;

extern const state::AsyncProvider<AutoFillState, ServiceError> auto_fill_state_provider;

// One browser and the extension's state in it.
struct BrowserStatus {
  bool installed = false;
  std::string browser;
  bool extension_installed = false;
  friend bool operator==(const BrowserStatus&, const BrowserStatus&) = default;
};

// The browsers found on this computer. The guide that lists them was
// written for another system's browsers, so none is reported here.
class BrowserDetectionService {
 public:
  Task<std::vector<BrowserStatus>> detect_all() { return Task<std::vector<BrowserStatus>>::ready({}); }
};

extern const state::AsyncProvider<std::vector<BrowserStatus>, ServiceError> browser_statuses_provider;

}  // namespace app_core::services
