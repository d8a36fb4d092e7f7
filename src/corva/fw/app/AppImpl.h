#pragma once
// The private part of the application class, seen by the class itself, its
// hidden widget and the tests of its timing.

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "c/g/d3d/Stopwatch.h"
#include "corva/fw/app/AppConfig.h"
#include "framework/widgets/Widget.h"

namespace corva {
namespace screens {
class ScreenSystem;
}
namespace fw {

class App;
class App_Impl_;
class FwVisualHoldersManager;
class ResourceManager;

// The way in for the per-update step: updated once in every framework update
// of the widget tree, it runs App_Impl_::calculate.
class DummyWidget : public Pax::Widget {
 public:
  explicit DummyWidget(App_Impl_* impl) : impl_(impl) {}
  void Update() override;

 private:
  App_Impl_* impl_;
};

class App_Impl_ {
 public:
  explicit App_Impl_(App* app);
  ~App_Impl_();
  App_Impl_(const App_Impl_&) = delete;
  App_Impl_& operator=(const App_Impl_&) = delete;

  // The per-update step.
  void calculate();
  // The inactivity throttle after each update; true when it slept.
  bool throttle(bool active);
  // An exception escaped the update step: logged, shown once, and the
  // application shut down so that its normal teardown runs.
  void update_failed(const std::string& what);

  App* app;
  // Owned; null until Init has asked for it.
  screens::ScreenSystem* screen_system = nullptr;
  // Owned and deleted by the framework.
  ResourceManager* resource_manager = nullptr;
  boost::shared_ptr<FwVisualHoldersManager> visual_holders;
  // Since when the application is inactive, on the window system's clock
  // (the main loop's): a headless run, whose clock only sleeping moves,
  // then throttles at the same point of every run, however fast it runs.
  bool idle = false;
  uint32_t idle_since_ms = 0;
  int64_t step_ms = 10;
  bool dt_fixed = true;
  // The settings and publisher files, the user-data folder.
  AppConfig config;
  std::string common_properties_file = "xml/properties.xml";
  std::string lang_properties_file;
  DummyWidget* dummy_widget = nullptr;
  bool window_hooked = false;
  bool error_shown = false;
  bool ended_by_error = false;
};

}  // namespace fw
}  // namespace corva
