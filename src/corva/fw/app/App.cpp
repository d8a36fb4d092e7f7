#include "corva/fw/app/App.h"

#include <unistd.h>

#include <climits>
#include <exception>

#include "animation/TextureCache.h"
#include "corva/Log.h"
#include "corva/Profiler.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/LanguageText.h"
#include "corva/fw/UserPath.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/app/ResourceManager.h"
#include "corva/fw/app/WindowShell.h"
#include "corva/fw/app/WebStatistics.h"
#include "corva/fw/gui/DropTarget.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/DeveloperWindows.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/media/Sound.h"
#include "framework/raster/SoftRaster.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/Files.h"
#include "resources/GroupResourceManager.h"

namespace corva {
namespace fw {

namespace {

platform::WindowSystem& ws() { return platform::window_system(); }

// Message-box flags: an OK button and the error icon.
constexpr uint32_t kErrorBoxFlags = 0x00000010u;

}  // namespace

resources::GroupResourceManager* get_resource_manager() {
  Pax::PaxAppBase* app = Pax::GetApp();
  return app ? dynamic_cast<resources::GroupResourceManager*>(app->mTypedResourceManager) : nullptr;
}

// ---------------------------------------------------------------------------
// App_Impl_

void DummyWidget::Update() { impl_->calculate(); }

App_Impl_::App_Impl_(App* owner) : app(owner), visual_holders(FwVisualHoldersManager::create()) {
  // No thread pinning here: on Linux every thread made later would inherit it.
}

App_Impl_::~App_Impl_() {
  if (boost::shared_ptr<PropertyManagerSelecter> selecter = PropertyManagerSelecter::instance()) {
    selecter->unregister_property_manager(common_property_manager_id);
    selecter->unregister_property_manager(lang_property_manager_id);
  }
  PropertyManagerSelecter::set_instance(boost::shared_ptr<PropertyManagerSelecter>());
  FwVisualHoldersManager::set_instance(nullptr);
  set_heatmap_recorder(HeatmapRecorder());
  delete dummy_widget;
  dummy_widget = nullptr;
  visual_holders.reset();
  delete screen_system;
  screen_system = nullptr;
}

void App_Impl_::calculate() {
  step_ms = app->mUpdateDelta;
  if (screen_system) screen_system->calculate();
  if (app->quit_requested()) app->Shutdown();
}

bool App_Impl_::throttle(bool active) {
  if (active) {
    idle = false;
    return false;
  }
  const uint32_t now = ws().time_ms();
  if (!idle) {
    // A new inactive stretch is timed from 0.
    idle = true;
    idle_since_ms = now;
  }
  if (now - idle_since_ms <= 5000) return false;
  ProfileScope scope("sleep");
  ws().sleep_ms(10);
  return true;
}

void App_Impl_::update_failed(const std::string& what) {
  log_text(error_channel, "Exception in the update step: ") << what << std::endl;
  ended_by_error = true;
  if (!error_shown) {
    error_shown = true;
    app->ShowMessageBox(what, app->mProductName, kErrorBoxFlags);
  }
  app->Shutdown();
}

// ---------------------------------------------------------------------------
// App

App::App() : m_(new App_Impl_(this)) {
  // Relative data paths are found from the executable's folder.
  const std::string exe = platform::executable_path();
  const size_t cut = exe.rfind('/');
  if (cut != std::string::npos) {
    const std::string folder = exe.substr(0, cut + 1);
    if (chdir(folder.c_str()) != 0) {
      // The current folder stays as it was.
    }
  }
  mCompanyName = "Corvanta71";
  // The framework deletes its resource manager; this one is the same object.
  delete mResourceManager;
  m_->resource_manager = new ResourceManager(this);
  mResourceManager = m_->resource_manager;
  delete m_->dummy_widget;
  m_->dummy_widget = new DummyWidget(m_);
  mWidgetManager->AddWidget(m_->dummy_widget);
}

App::~App() {
  ProfileScope scope("fw::~App");
  log_text(info_channel, "fw::~App()") << std::endl;
  if (m_->screen_system) {
    m_->screen_system->clear();
    delete m_->screen_system;
    m_->screen_system = nullptr;
  }
  if (m_->dummy_widget) {
    mWidgetManager->RemoveWidget(m_->dummy_widget);
    delete m_->dummy_widget;
    m_->dummy_widget = nullptr;
  }
  const platform::WindowId window = mMainWindow.load();
  if (config_save_window_pos() && PropertyWnd::instance().is_open() && mIsWindowed && window)
    save_window_position(window, IsWideAspect());
  PropertyWndInfoHolder::destroy_instance();
  shutdown_drop_target();
  sys_font_cache().clear();
  PropertyWnd::destroy_instance();
  if (m_->window_hooked) {
    ws().set_event_hook(nullptr);
    ws().set_message_hook(nullptr);
    m_->window_hooked = false;
  }
  // Dialogs are deleted by the framework from its dialog list: out of the
  // tree first, so that removing every widget below does not delete them
  // a second time.
  for (auto& entry : mDialogMap) {
    Pax::Dialog* dialog = entry.second;
    if (dialog && dialog->mParent) dialog->mParent->RemoveWidget(dialog);
  }
  mWidgetManager->RemoveAllWidgets(true, true);
  if (m_->config.config_loaded) {
    // Nothing is left to tell the player with: a failure is only logged.
    m_->config.settings_not_saved = nullptr;
    m_->config.save_user_config();
  }
  a3d::clear_texture_cache();
  if (resources::GroupResourceManager* groups = get_resource_manager()) {
    groups->report();
    groups->save_groups_file();
    groups->shutdown();
  }
  {
    ProfileScope reset("m.reset");
    delete m_;
    m_ = nullptr;
  }
  LanguageText::close_all();
}

bool App::DoUpdateFrames() { return PaxAppBase::DoUpdateFrames(); }

void App::CreateMainWindow() {
  PaxAppBase::CreateMainWindow();
  if (mShutdown.load()) return;
  if (auto* gui = dynamic_cast<ScreenSystem*>(m_->screen_system)) gui->place_screens();
  const platform::WindowId window = mMainWindow.load();
  if (!window) return;
  DeveloperKeys keys;
  keys.property_window = [this] {
    PropertyWindowToggle toggle;
    toggle.window = mMainWindow.load();
    toggle.windowed = mIsWindowed;
    toggle.save_window_pos = config_save_window_pos();
    toggle.wide = IsWideAspect();
    toggle.switch_to_windowed = [this] { SwitchScreenMode(true, true, false); };
    toggle.save_property_files = [] {
      if (properties::PropertyManager* common = common_property_manager()) common->save();
      if (properties::PropertyManager* lang = lang_property_manager()) lang->save();
    };
    toggle_property_window(toggle);
  };
  keys.profile = [] {
    profile_dump(1.0f);
    profile_reset_all();
    log_text(info_channel, "profile.log updated") << std::endl;
  };
  keys.visual_holders = [] { toggle_visual_holders(); };
  keys.reload = [] {
    if (resources::GroupResourceManager* groups = get_resource_manager()) groups->check_and_reload();
  };
  keys.memory = [] {
    resources::GroupResourceManager* groups = get_resource_manager();
    if (!groups) return;
    resources::MemoryTotals totals;
    groups->memory_totals(totals);
    log_text(info_channel, "Total resources memory: ") << totals.total << std::endl;
    log_text(info_channel, "Using resources memory: ") << totals.in_use << std::endl;
  };
  keys.groups = [] {
    if (resources::GroupResourceManager* groups = get_resource_manager()) groups->report();
  };
  keys.faster = [this] { mUpdateMultiplier *= 2.0; };
  keys.slower = [this] { mUpdateMultiplier /= 2.0; };
  install_window_hook(ws(), window, [this] { return can_close(); }, [] { return config_developer_tools(); },
                      keys);
  // Every message of the main window also goes to the screen system.
  ws().set_message_hook([this, window](const platform::Message& m) {
    if (m.window != window || !m_) return;
    if (auto* gui = dynamic_cast<ScreenSystem*>(m_->screen_system))
      gui->on_window_message(static_cast<uint32_t>(m.msg), m.wparam, static_cast<uint64_t>(m.lparam));
  });
  m_->window_hooked = true;
  // Hover and leave notices of the main window, at the system's own hover time.
  ws().track_hover(window, -1);
  if (mIsWindowed) {
    if (config_save_window_pos() && PropertyWnd::instance().is_open())
      load_window_position(window, IsWideAspect());
    else
      fit_window(window);
  }
}

void App::CreateResourceManager() {
  delete mTypedResourceManager;
  auto* groups = new resources::GroupResourceManager;
  mTypedResourceManager = groups;
  groups->set_worker_count(4);
  // With "app/@grm_create" the shipped state in the data folder is kept up
  // to date; otherwise the user's copy is read first and written back.
  if (config_grm_create())
    groups->start("data/grm.dat", std::string(), 0);
  else
    groups->start(user_path("grm.dat"), "data/grm.dat", 0);
}

void App::RegisterResourceLoaders() {
  // The framework's own registration brings the image, font, animation and
  // sound loaders.
  const std::string& language = Skin::language();
  if (mTypedResourceManager && !language.empty())
    mTypedResourceManager->set_path_localizer(std::unique_ptr<resources::PathLocalizer>(new PathLocalizer(language)));
  PaxAppBase::RegisterResourceLoaders();
}

void App::Init() {
  PropertyWnd::instance().set_wide_aspect_query([this] { return IsWideAspect(); });
  PropertyManagerSelecter::set_instance(create_property_manager_selecter());
  AppConfig& config = m_->config;
  config.company = mCompanyName;
  config.product = mProductName;
  config.language = Skin::language();
  config.start_web_statistics = [this] { start_web_statistics(); };
  config.tell_player = [this](const std::string& text) {
    ShowMessageBox(text, mProductName, platform::box::icon_warning);
  };
  config.settings_not_saved = [this](const std::string& file, const std::string& reason) {
    settings_not_saved(file, reason);
  };
  config.load_config();
  if (Skin::language().empty()) Skin::set_language(config.language.c_str());

  mRegKey = mCompanyName + "\\" + mProductName;

  PaxAppBase::Init();

  // The step is read once the framework has started its demo: a recording
  // stores "app/@dt" and "app/@dt_fixed", and a playback runs with the
  // stored ones. A zero or negative "app/@dt" would stop or reverse time: at
  // least 1 ms; and at most 1 s.
  m_->step_ms = frame_step_ms(config_dt());
  m_->dt_fixed = config_dt_fixed();
  mAllowSleep = config_allow_sleep();
  mFrameTime = static_cast<int>(m_->step_ms < INT_MAX ? m_->step_ms : INT_MAX);
  mUnfixedStep = !m_->dt_fixed;
  // The window's timer ticks once a frame.
  if (const platform::WindowId window = mMainWindow.load()) ws().set_timer(window, 100, static_cast<uint32_t>(mFrameTime));

  screens::ScreenSystem* made = create_screen_system();
  if (made != m_->screen_system) {
    delete m_->screen_system;
    m_->screen_system = made;
  }
  FwVisualHoldersManager::set_instance(config_use_visual_property_holders() ? m_->visual_holders.get() : nullptr);
  // Left presses on screens that ask for heatmaps go to the usage statistics.
  set_heatmap_recorder([](const std::string& group, const std::string& location, int x, int y) {
    WebStatistics::instance().on_heatmap(group, location, x, y);
  });
  if (boost::shared_ptr<PropertyManagerSelecter> selecter = PropertyManagerSelecter::instance()) {
    selecter->register_property_manager(common_property_manager_id, m_->common_properties_file);
    selecter->register_property_manager(lang_property_manager_id, m_->lang_properties_file);
  }
  if (mSoundManager) mSoundManager->SetCacheFolder(user_path("cached"));
  Pax::SoftRaster::InitFillTable();
}

void App::SwitchScreenMode(bool windowed, bool is_3d, bool force) {
  const platform::WindowId window = mMainWindow.load();
  if (config_save_window_pos() && mIsWindowed && PropertyWnd::instance().is_open() && window)
    save_window_position(window, IsWideAspect());
  PaxAppBase::SwitchScreenMode(windowed, is_3d, force);
}

void App::RunMainLoop() { PaxAppBase::RunMainLoop(); }

bool App::UpdateApp() {
  ProfileScope scope("App::UpdateApp()");
  // An exception escaping the update (a loading screen that cannot load its
  // resources) ends the run through the normal teardown, so the settings and
  // the resource state are still saved.
  try {
    ProfileScope base("Base::UpdateApp()");
    PaxAppBase::UpdateApp();
  } catch (const std::exception& e) {
    m_->update_failed(e.what());
    return true;
  } catch (const char* text) {
    // The game throws some of its errors as plain texts.
    m_->update_failed(text ? text : "unknown exception");
    return true;
  } catch (...) {
    m_->update_failed("unknown exception");
    return true;
  }
  m_->throttle(mActive);
  return true;
}

boost::shared_ptr<PropertyManagerSelecter> App::create_property_manager_selecter() {
  return boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter);
}

void App::start_web_statistics() {}

bool App::can_close() { return true; }

screens::ScreenSystem* App::screen_system() const { return m_ ? m_->screen_system : nullptr; }

int64_t App::step_ms() const { return m_ ? m_->step_ms : 0; }

const std::string& App::publisher() const {
  static const std::string none;
  return m_ ? m_->config.publisher : none;
}

void App::set_common_properties_file(const std::string& file) { m_->common_properties_file = file; }

void App::set_lang_properties_file(const std::string& file) { m_->lang_properties_file = file; }

ResourceManager* App::fw_resource_manager() const { return m_ ? m_->resource_manager : nullptr; }

void App::settings_not_saved(const std::string&, const std::string&) {}

bool App::ended_by_error() const { return m_ && m_->ended_by_error; }

}  // namespace fw
}  // namespace corva
