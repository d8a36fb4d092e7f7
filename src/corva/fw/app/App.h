#pragma once
// The application class between the framework and the game: start-up from
// the settings and publisher files, frame timing, the hidden widget that
// runs the per-update step, the main window's hook, the inactivity throttle
// and teardown in a fixed order.

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/app/PaxAppBase.h"

namespace corva {
namespace resources {
class GroupResourceManager;
}
namespace screens {
class ScreenSystem;
}
namespace fw {

class App_Impl_;
class PropertyManagerSelecter;
class ResourceManager;

class App : public Pax::PaxAppBase {
 public:
  App();
  ~App() override;

  bool DoUpdateFrames() override;
  void CreateMainWindow() override;
  void CreateResourceManager() override;
  void RegisterResourceLoaders() override;
  void Init() override;
  void SwitchScreenMode(bool windowed, bool is_3d, bool force) override;
  using PaxAppBase::SwitchScreenMode;
  void RunMainLoop() override;
  bool UpdateApp() override;

  virtual boost::shared_ptr<PropertyManagerSelecter> create_property_manager_selecter();
  // The game fills and starts the usage statistics here; called last by the
  // loading of the settings files.
  virtual void start_web_statistics();
  // True when the program is to end; asked after every per-update step.
  virtual bool quit_requested() = 0;
  // Makes the screen system over the widget manager (the application owns
  // it); null for none.
  virtual screens::ScreenSystem* create_screen_system() = 0;
  // False refuses a close request of the main window.
  virtual bool can_close();
  // The user settings file could not be written at start-up (it is logged
  // already); the game tells the player. Does nothing here.
  virtual void settings_not_saved(const std::string& file, const std::string& reason);

  screens::ScreenSystem* screen_system() const;
  // The duration of the current update in milliseconds.
  int64_t step_ms() const;
  const std::string& publisher() const;
  // The framework's resource-manifest manager made for this application.
  ResourceManager* fw_resource_manager() const;
  void set_common_properties_file(const std::string& file);
  void set_lang_properties_file(const std::string& file);
  // Whether the run ended because an exception escaped the update step.
  bool ended_by_error() const;

  App_Impl_* impl() { return m_; }

 private:
  App_Impl_* m_;
};

// The maker's resource manager held by the framework: the group resource
// manager the application made at start-up (null before, or without an
// application).
resources::GroupResourceManager* get_resource_manager();

}  // namespace fw
}  // namespace corva
