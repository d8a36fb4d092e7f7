#include "game/screens/PushEffects.h"

#include <algorithm>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/app/App.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

namespace {

// The application's current step in seconds.
float step_seconds(const fw::App& app) { return static_cast<float>(app.step_ms()) / 1000.0f; }

// The whole image blitted at (0, 0) of the context's target, tinted white with the alpha.
void blit_faded(Pax::Graphics* g, Pax::Image* image, float level) {
  Pax::Image* target = g->GetDestImage();
  if (!target || !image) return;
  const int alpha = static_cast<int>(level * 255.0f + 0.5f);
  target->Blt(image, 0, 0, Pax::Rect(0, 0, image->GetWidth(), image->GetHeight()),
              Pax::Color(255, 255, 255, alpha), 0);
}

Pax::WidgetManager* widget_manager_of(fw::BasicScreen* screen, fw::App& app) {
  if (fw::ScreenSystem* system = screen ? screen->system() : nullptr)
    if (Pax::WidgetManager* manager = system->widget_manager()) return manager;
  return app.mWidgetManager;
}

}  // namespace

math::Point2<int> lerp_point(const math::Point2<int>& a, const math::Point2<int>& b, float t) {
  const float x = (1.0f - t) * static_cast<float>(a.x) + t * static_cast<float>(b.x);
  const float y = (1.0f - t) * static_cast<float>(a.y) + t * static_cast<float>(b.y);
  return math::Point2<int>(static_cast<int>(x), static_cast<int>(y));
}

// ---------------------------------------------------------------------------
// Cross-fade

struct NonModalFaderPushScreenEffect::Impl {
  fw::App* app = nullptr;
  float speed = 1.0f;
  float progress = 0.0f;
  boost::shared_ptr<Pax::MemoryImage> picture;
  boost::shared_ptr<Pax::MemoryImage> background;
  // Set while the widget tree is drawn into the background: the effect's
  // own control is part of that tree and draws nothing then.
  bool capturing = false;
};

NonModalFaderPushScreenEffect::NonModalFaderPushScreenEffect(fw::BasicScreen* owner, fw::App& app,
                                                             float duration)
    : fw::PushScreenEffect(owner), impl_(new Impl) {
  impl_->app = &app;
  impl_->speed = 1.0f / duration;
}

NonModalFaderPushScreenEffect::~NonModalFaderPushScreenEffect() { delete impl_; }

void NonModalFaderPushScreenEffect::on_start() {
  Impl& d = *impl_;
  d.progress = 0.0f;
  d.picture = fw::create_screen_image(screen());
  const int w = d.app->GetWidth(), h = d.app->GetHeight();
  d.background.reset(new Pax::MemoryImage(Pax::GetApp()));
  d.background->Create(w, h);
  d.background->Clear();

  // What was shown: the screens below are in the tree with their drawing
  // switched off; they are drawn for this one picture. The new screen's own
  // control stays off, so the picture holds only what it replaces.
  Pax::WidgetManager* manager = widget_manager_of(screen(), *d.app);
  if (!manager) return;
  Pax::Widget* own = screen()->control()->widget();
  std::vector<Pax::Widget*> switched;
  for (Pax::Widget* w : manager->GetChildren()) {
    if (w == own || !(w->mWidgetFlagsMod.mRemoveFlags & Pax::WidgetFlags::DRAW)) continue;
    w->mWidgetFlagsMod.mRemoveFlags &= ~Pax::WidgetFlags::DRAW;
    switched.push_back(w);
  }
  d.capturing = true;
  {
    Pax::Graphics g(d.background.get());
    manager->DrawWidgetsTo(&g);
  }
  d.capturing = false;
  for (Pax::Widget* w : switched) w->mWidgetFlagsMod.mRemoveFlags |= Pax::WidgetFlags::DRAW;
  d.background->OnBitsChanged();
}

bool NonModalFaderPushScreenEffect::in_progress() { return impl_->progress < 1.0f; }

void NonModalFaderPushScreenEffect::on_calculate(float dt) {
  Impl& d = *impl_;
  // Every update step moves the fade on, drawn or not: which steps are drawn
  // depends on the machine's speed, and play must not.
  if (d.progress >= 1.0f) return;
  d.progress = std::min(1.0f, d.progress + d.speed * dt);
  if (control()) control()->mark_dirty();
}

void NonModalFaderPushScreenEffect::on_draw(Pax::Graphics* g) {
  Impl& d = *impl_;
  if (d.capturing) return;
  g->DrawImage(d.background.get(), 0, 0);
  blit_faded(g, d.picture.get(), d.progress);
}

// ---------------------------------------------------------------------------
// Arrival from outside

struct ArriveOutsidePushScreenEffect::Impl {
  fw::App* app = nullptr;
  float last_step = 0.0f;
  boost::shared_ptr<Pax::MemoryImage> picture;
  float duration = 0.3f;
  int direction = 4;
  float elapsed = 0.0f;
  math::Point2<int> start, end, current;
};

ArriveOutsidePushScreenEffect::ArriveOutsidePushScreenEffect(fw::BasicScreen* owner, fw::App& app, int direction)
    : fw::PushScreenEffect(owner), impl_(new Impl) {
  impl_->app = &app;
  impl_->direction = direction;
}

ArriveOutsidePushScreenEffect::~ArriveOutsidePushScreenEffect() { delete impl_; }

void ArriveOutsidePushScreenEffect::on_start() {
  Impl& d = *impl_;
  // The picture holds the popup alone, without the darkening a modal screen
  // puts over what lies below it.
  fw::ScreenControl* control = screen()->control();
  const bool modal = control->is_modal();
  control->clear_modal();
  try {
    d.picture = fw::create_screen_image(screen());
  } catch (...) {
    control->set_modal(modal);
    throw;
  }
  control->set_modal(modal);

  const int pw = d.picture->GetWidth(), ph = d.picture->GetHeight();
  d.end = math::Point2<int>(d.app->GetWidth() / 2 - pw / 2, d.app->GetHeight() / 2 - ph / 2);
  const int direction = d.direction == 4 ? corva::rand() % 4 : d.direction;
  switch (direction) {
    case 0: d.start = math::Point2<int>(-pw, d.end.y); break;
    case 1: d.start = math::Point2<int>(pw, d.end.y); break;
    case 2: d.start = math::Point2<int>(d.end.x, -ph); break;
    case 3: d.start = math::Point2<int>(d.end.x, ph); break;
    default: d.start = d.end; break;
  }
  d.elapsed = 0.0f;
  d.current = d.start;
  play_game_sound("/screen/modal_screen_arrive");
}

bool ArriveOutsidePushScreenEffect::in_progress() {
  Impl& d = *impl_;
  // The application's step, not the frame's dt: the arrival also runs while
  // nothing is drawn.
  const float step = step_seconds(*d.app);
  d.last_step = step;
  d.elapsed += step;
  if (d.elapsed >= d.duration) return false;
  d.current = lerp_point(d.start, d.end, d.elapsed / d.duration);
  return true;
}

void ArriveOutsidePushScreenEffect::on_calculate(float) {}

void ArriveOutsidePushScreenEffect::on_draw(Pax::Graphics* g) {
  Impl& d = *impl_;
  const float t = std::min(1.0f, d.elapsed / d.duration);
  const Pax::Color saved = g->GetColor();
  g->SetColor(Pax::Color(0, 0, 0, static_cast<int>(t * 0.5f * 255.0f + 0.5f)));
  g->FillRect(0, 0, d.app->GetWidth(), d.app->GetHeight());
  g->SetColor(saved);
  g->DrawImage(d.picture.get(), d.current.x, d.current.y);
}

// ---------------------------------------------------------------------------
// Zoom into the map, then fade in the level

struct AdventureStartLevelPushScreenEffect::Impl {
  fw::App* app = nullptr;
  float zoom_speed = 1.3333334f;
  float fade_speed = 1.3333334f;
  float zoom = 0.0f;
  float fade = 0.0f;
  math::Point2<int> target{0, 0};
  math::Point2<float> view_origin{0.0f, 0.0f};
  float scale = 1.5f;
  boost::shared_ptr<Pax::MemoryImage> picture;
  boost::shared_ptr<Pax::MemoryImage> map;
};

AdventureStartLevelPushScreenEffect::AdventureStartLevelPushScreenEffect(fw::BasicScreen* owner, fw::App& app)
    : fw::PushScreenEffect(owner), impl_(new Impl) {
  impl_->app = &app;
}

AdventureStartLevelPushScreenEffect::~AdventureStartLevelPushScreenEffect() { delete impl_; }

void AdventureStartLevelPushScreenEffect::on_start() {
  impl_->zoom = 0.0f;
  impl_->fade = 0.0f;
  impl_->picture = fw::create_screen_image(screen());
}

bool AdventureStartLevelPushScreenEffect::in_progress() { return impl_->fade < 1.0f; }

void AdventureStartLevelPushScreenEffect::on_calculate(float dt) {
  Impl& d = *impl_;
  // Every update step moves the zoom on, drawn or not (see the cross-fade).
  if (d.fade >= 1.0f) return;
  if (control()) control()->mark_dirty();
  if (d.zoom < 1.0f) d.zoom = std::min(1.0f, d.zoom + d.zoom_speed * dt);
  if (d.zoom >= 0.75f) d.fade = std::min(1.0f, d.fade + d.fade_speed * dt);
}

void AdventureStartLevelPushScreenEffect::on_draw(Pax::Graphics* g) {
  Impl& d = *impl_;
  const int w = d.app->GetWidth(), h = d.app->GetHeight();
  if (d.map) {
    const float s = (d.scale - 1.0f) * d.zoom + 1.0f;
    const int sw = static_cast<int>(static_cast<float>(w) / s + 0.5f);
    const int sh = static_cast<int>(static_cast<float>(h) / s + 0.5f);
    const float tx = static_cast<float>(d.target.x), ty = static_cast<float>(d.target.y);
    // The screen-sized window centred on the target, reached from the view.
    const float ax = tx - static_cast<float>(w) * 0.5f, ay = ty - static_cast<float>(h) * 0.5f;
    const float bx = d.view_origin.x + d.zoom * (ax - d.view_origin.x);
    const float by = d.view_origin.y + d.zoom * (ay - d.view_origin.y);
    const float f = 1.0f - static_cast<float>(sw) / static_cast<float>(w);
    int x = static_cast<int>(bx + (tx - bx) * f + 0.5f);
    int y = static_cast<int>(by + (ty - by) * f + 0.5f);
    // A window that would reach past the map's edge (a location near it) is
    // moved back inside: the blit draws nothing of a rectangle that leaves
    // its image.
    x = std::max(0, std::min(x, d.map->GetWidth() - sw));
    y = std::max(0, std::min(y, d.map->GetHeight() - sh));
    g->DrawImage(d.map.get(), Pax::Rect(0, 0, w, h), Pax::Rect(x, y, sw, sh));
  }
  if (d.fade > 0.0f) blit_faded(g, d.picture.get(), d.fade);
}

void AdventureStartLevelPushScreenEffect::set_map_image(const boost::shared_ptr<Pax::MemoryImage>& image) {
  impl_->map = image;
}

const boost::shared_ptr<Pax::MemoryImage>& AdventureStartLevelPushScreenEffect::map_image() const {
  return impl_->map;
}

void AdventureStartLevelPushScreenEffect::set_scale(float scale) { impl_->scale = scale; }

void AdventureStartLevelPushScreenEffect::set_target(const math::Point2<int>& target) { impl_->target = target; }

void AdventureStartLevelPushScreenEffect::set_view_origin(const math::Point2<float>& origin) {
  impl_->view_origin = origin;
}

}  // namespace lumbrel
}  // namespace corva
