// The level screen of every level kind at 800 x 600 on one core, against the
// 10 ms frame budget, on the game's real data folder: the shipped skin,
// texts, layouts, pictures and fonts (resource group "Common"), the real
// level screen (GameScreen) over a plain screen standing for the map, and of
// each kind the adventure's level with the most places (survival: the
// survival game's first level), started late in the adventure so that every
// bonus button shows. The player has seen every hint and tutorial, so none
// holds the level; no sound plays.
//
// One frame is what the application does each step: the widget tree's
// update (the screen system, the level screen and the level, 0.01 s) and the
// whole tree drawn into an 800 x 600 memory image. Three states of each kind,
// 1,000 frames each, every state on a level started afresh whose board has
// arrived and come to rest:
//  - steady: the board at rest, the pointer moving over it every frame (the
//    move's dispatch is in the frame);
//  - chain: the player's moves and the frames that follow them. Whenever the
//    board stands still (no cell turns, falls, goes or arrives; the strings
//    and flights of earlier chains may still be up) and at least 20 frames
//    after the last move, the player turns the first triangle (the search
//    starts at another place of the selection after each move) whose turn
//    one step either way makes a chain by the game's own chain search, as
//    the left or right button would; the chain is gathered, its points and
//    praise float up and its flowers fly to their panel in the measured
//    frames. The other kinds' moves, at the same pace: shoot-flowers shoots
//    the front-most falling flower of a type the goal panel still wants (it
//    flies there), find-pairs opens a card that has a closed twin and then
//    the twin, and a puzzle, whose turns gather no chain, turns the first
//    group its (large) selection may turn. Finding the move and its click are
//    outside the timing; a level won or lost on the way is started again,
//    also outside it;
//  - salute: the level won (the level screen's forced win, which takes the
//    same way out as a played win), its controls gone and its salute running
//    under the press-any-key text: the darkening, the rockets, their trails
//    and bursts.
// Reported for each: the median and the worst frame in ms and the median as
// a fraction of the budget; the operator new calls per frame (a global
// replacement below counts them, during the timed frames only); and one
// frame of the state (for the chain, the 25th frame after the third move,
// while the strings and flights are up) drawn again 200 times by the game
// and composited 200 times by pixman from the layers recorded of that very
// drawing (every picture and fill, at its place, with its tint, stretch and
// draw mode): the medians and their ratio. Lines are not among the layers;
// their count is reported. A memory image's triangle fill draws the normal
// draw mode only: the additive particles are drawn in the normal mode, on
// both sides, so that their cost is in the frame.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/LayerFrame.h"
#include "bench/support/ScratchHome.h"
#include "corva/Log.h"
#include "corva/Rand.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/LanguageText.h"
#include "corva/fw/UserPath.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/xml/Document.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/raster/SoftRaster.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/App.h"
#include "game/app/RunGame.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/Cell.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSelection.h"
#include "game/board/ChainSearch.h"
#include "game/board/FindPairs.h"
#include "game/board/FindPairsSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/levels/FindPairsLevel.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/levels/ShootFlowersLevel.h"
#include "game/screens/GameScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "game/state/Users.h"
#include "platform/window/Headless.h"
#include "tests/support/AllocationWatch.h"
#include "bench/support/OneCore.h"

// Every operator new of the program is counted (tests/support/AllocationWatch).
using corva_test::allocation_count;

namespace {

using namespace corva::lumbrel;
using corva::math::Point2;
using corva::math::Vector2;
using Clock = std::chrono::steady_clock;

const int W = 800, H = 600;
const double budget_ms = 10.0;
const int measured_frames = 1000;
// A move waits for the board at rest and at least this many frames.
const int move_spacing = 20;
// The same state drawn again and composited by pixman, this many times each.
const int ratio_samples = 200;

enum State { steady, chain, salute };
const char* const state_names[] = {"steady", "chain", "salute"};

// The kinds in the order of the report, with the game each is played in.
struct Kind {
  const char* mode;
  const char* game;
};
const Kind kinds[] = {{"gather_flowers", "adventure"}, {"clear_web", "adventure"}, {"clear_weed", "adventure"},
                      {"shoot_flowers", "adventure"},  {"fairy", "adventure"},     {"puzzle", "adventure"},
                      {"find_pairs", "adventure"},     {"survival", "survival"}};

// What one kind and state measured.
struct Row {
  std::string kind, state;
  double median_ms = 0, worst_ms = 0, allocations_per_frame = 0, draw_ms = 0, pixman_ms = 0;
  int moves = 0, chains = 0, restarts = 0;
};
std::vector<Row> rows;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The places of a level's board, or its cards.
int places(const LevelRecord& r) {
  if (r.mode == "find_pairs") return r.board_dim_width * r.board_dim_height;
  return r.board.width * r.board.height;
}

// A memory image's triangle fill draws the normal draw mode only, and the
// particles (the salute's rockets and bursts, the sparkles of shots and
// chains) are additive: on the frame and on the recorder alike they are
// drawn in the normal mode, so that their cost is in the frame and pixman
// composites them as drawn.
template <class Base>
class PlainTriangles : public Base {
 public:
  using Base::Base;
  void BltThroughMatrix(Pax::Image* source, float x, float y, const Pax::Matrix3& matrix, const Pax::Rect& clip,
                        const Pax::Color& color, int drawMode, const Pax::Rect& srcRect, bool smooth) override {
    Base::BltThroughMatrix(source, x, y, matrix, clip, color, drawMode == 1 ? 0 : drawMode, srcRect, smooth);
  }
  void BltTexturedTriangles(Pax::Image* texture, const Pax::TriVertex* vertices, int triangleCount,
                            const Pax::Rect& clip, const Pax::Color& color, int drawMode, float offsetX,
                            float offsetY, bool smooth) override {
    Base::BltTexturedTriangles(texture, vertices, triangleCount, clip, color, drawMode == 1 ? 0 : drawMode, offsetX,
                               offsetY, smooth);
  }
};

// Chains gathered while listening.
struct ChainCount : GameEventsListener {
  int chains = 0;
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>&) override { ++chains; }
};

// The application without a window over the real data folder, its skin
// loaded as the game loads it at start-up, a session with a player who has
// seen every hint, and a plain screen standing for the map.
// The run's scratch folder (see main): everything the scene writes goes there.
std::string scratch_folder;

struct Scene {
  Scene() {
#ifndef KIND_FRAMES_GAME_DATA
    throw std::runtime_error("the content target is not part of this build: there is no data folder");
#else
    using namespace corva::fw;
    // Nothing is logged, as in the game's own run: no log file lands in the
    // data folder.
    corva::log_limit_levels(7, INT_MIN + 1);
    Pax::RegisterSoftwareTriangles();
    platform::set_window_system(&windows);
    set_game_sound_player([](const std::string&) {});
    // The player's saves and score tables go into the run's scratch folder.
    save_folder = scratch_folder + "/saves";
    std::filesystem::create_directories(save_folder);
    app.reset(new corva::lumbrel::App);
    // The application makes its program's folder current; the game reads its
    // data from the data folder.
    if (chdir(KIND_FRAMES_GAME_DATA) != 0) throw std::runtime_error("cannot enter " KIND_FRAMES_GAME_DATA);
    Pax::SoftRaster::InitFillTable();
    app->mWidth = W;
    app->mHeight = H;
    app->impl()->screen_system = new ScreenSystem(app->mWidgetManager, nullptr);
    app->impl()->step_ms = 10;
    app->mUpdateDelta = app->mFrameTime = 10;
    set_default_dt(0.01f);

    // The language's texts and layouts and the common properties, read only.
    const std::string language = language_id();
    if (language.empty()) throw std::runtime_error("the data folder names no language");
    selecter.reset(new PropertyManagerSelecter);
    selecter->set_read_only();
    selecter->register_property_manager(names::lang_property_manager_id,
                                        "xml/" + language + "/properties_" + language + ".xml");
    selecter->register_property_manager(names::common_property_manager_id, "xml/properties.xml");
    PropertyManagerSelecter::set_instance(selecter);
    Skin::set_language(language.c_str());
    // The loaders of pictures, fonts, animations and sounds, as the
    // application's start registers them.
    app->CreateResourceManager();
    app->RegisterResourceLoaders();
    Skin::set_skin_file(("xml/" + language + "/skin_" + language + ".xml").c_str());
    Skin::set_language_text_file(("xml/" + language + "/" + language + ".xml").c_str());
    Skin::set_resources_file("xml/resource.xml");
    Skin::set_design_size(W, H);
    Skin::create_and_load(app->mResourceManager, "Common");
    Skin::set_common_skin_file("xml/properties.xml");
    Skin::create_common(app->mResourceManager);
    LanguageText::set_save_enabled_all(false);

    // Every hint and tutorial already seen, the local bonuses' too.
    user = boost::make_shared<User>();
    user->name = "Bench";
    user->folder = save_folder;
    for (const std::string* id :
         {&tutorial_dialog_page, &tutorial_first_screen, &tutorial_bouquets_buers_order, &tutorial_bouquets_buers_comb,
          &tutorial_bouquets_first_comb, &tutorial_bouquets_gold, &tutorial_ill_flower, &tutorial_butterfly,
          &tutorial_dead_flower, &tutorial_clear_web, &tutorial_clear_weed, &tutorial_clear_weed_fairy,
          &tutorial_puzzle, &tutorial_shoot_flowers_mode, &tutorial_find_pairs_mode, &tutorial_cut_bonus,
          &tutorial_heal_all_bonus, &tutorial_whirl_bonus, &tutorial_snow, &tutorial_born_ice})
      user->shown_tutorials.insert(*id);
    xml::Document levels;
    if (!levels.load("xml/levels.xml")) throw std::runtime_error("cannot read xml/levels.xml");
    if (const boost::shared_ptr<xml::Node> bonuses = levels.node("root/bonuses"))
      for (const xml::Attribute& a : bonuses->attributes()) user->shown_tutorials.insert(bonus_hint_key(a.name()));
    user->enabled_modes.insert("survival");
    session.reset(new GameSession(*app));
    session->set_user(user);

    map = boost::make_shared<BasicScreen>(nullptr, "");
    canvas.Create(W, H);
    choose_levels();
#endif
  }
  corva::fw::ScreenSystem& system() { return *static_cast<corva::fw::ScreenSystem*>(app->screen_system()); }
  Game& game() { return *session->game(); }
  Level* level() { return session->has_game() ? game().level() : nullptr; }
  GameScreen::Impl& state() { return *screen->impl(); }

  // Of each kind the level with the most places; the first of the largest.
  void choose_levels() {
    for (const Kind& kind : kinds) {
      session->impl()->loader->new_game(kind.game);
      int best = -1;
      for (const auto& entry : game().levels().locations())
        for (const LevelRecord& record : entry.second.levels)
          if (record.mode == kind.mode && places(record) > best) {
            best = places(record);
            chosen[kind.mode] = {entry.first, record.index};
          }
    }
  }

  void frame(bool draw = true) {
    app->mWidgetManager->UpdateFrame();
    if (draw) draw_to(canvas);
  }
  void draw_to(Pax::MemoryImage& target) {
    Pax::Graphics g(&target);
    app->mWidgetManager->DrawWidgetsTo(&g);
  }

  // A new game late in the adventure, the kind's level started on the level
  // screen over the map, frames until the screen's fade is over and the
  // board has arrived and rests.
  void start(const Kind& kind) {
    system().clear();
    screen.reset();
    if (session->has_game()) game().drop_level();
    corva::srand(7);
    session->impl()->loader->new_game(kind.game);
    if (std::string(kind.game) == "adventure")
      for (const auto& location : game().levels().locations()) game().complete_location(location.first);
    const auto& where = chosen.at(kind.mode);
    if (!game().start_level(where.first, where.second))
      throw std::runtime_error(std::string("cannot start a level of ") + kind.mode);
    system().push_screen(map);
    frame(false);
    screen = boost::make_shared<GameScreen>(*session);
    system().push_screen(screen);
    // Only drawn frames move the screen's fade on.
    for (int i = 0; i < 1000 && (i == 0 || screen->effect_attached()); ++i) frame();
    for (int i = 0; i < 3000 && !at_rest(); ++i) frame(false);
    // A few drawn frames: the first drawing makes what it keeps.
    for (int i = 0; i < 20; ++i) frame();
    if (!screen->is_top() || screen->effect_attached() || !at_rest())
      throw std::runtime_error(std::string("the level screen of ") + kind.mode + " does not come to rest" +
                               (screen->is_top() ? "" : " (not on top)") +
                               (screen->effect_attached() ? " (its fade runs)" : "") + rest_state());
  }

  bool playing() {
    GameScreen::Impl& d = state();
    return d.running && !d.paused && !d.completing && !d.failing && !d.level_finished;
  }

  // The board (if any) has arrived and nothing moves on it.
  bool at_rest() {
    Level* lvl = level();
    if (!lvl || lvl->board_arriving()) return false;
    const boost::shared_ptr<BoardManager>& m = lvl->board_manager();
    if (!m) return true;
    return m->is_stable() && m->arrivals_pending() == 0 && m->falls_pending() == 0 && m->removals_pending() == 0 &&
           !m->has_running_effects();
  }

  // What keeps the board from rest, for the message of a failed start.
  std::string rest_state() {
    Level* lvl = level();
    if (!lvl) return " (no level)";
    if (lvl->board_arriving()) return " (the board arrives)";
    const boost::shared_ptr<BoardManager>& m = lvl->board_manager();
    if (!m) return "";
    return " (stable " + std::to_string(m->is_stable()) + ", arrivals " + std::to_string(m->arrivals_pending()) +
           ", falls " + std::to_string(m->falls_pending()) + ", removals " + std::to_string(m->removals_pending()) +
           ", effects " + std::to_string(m->has_running_effects()) + ")";
  }

  // Input through the screen system, in window coordinates.
  void point_at(int x, int y) {
    corva::fw::Input& input = system().input();
    const Vector2<int> move(x - pointer.x, y - pointer.y);
    pointer = Point2<int>(x, y);
    input.set_cursor(x, y);
    corva::fw::PositionEvent e(&input, move);
    system().dispatch_event(e);
  }
  void click(int x, int y, bool left = true) {
    point_at(x, y);
    corva::fw::Input& input = system().input();
    if (left) {
      corva::fw::SelectPressEvent press(&input);
      system().dispatch_event(press);
      corva::fw::SelectReleaseEvent release(&input);
      system().dispatch_event(release);
    } else {
      corva::fw::ContextPressEvent press(&input);
      system().dispatch_event(press);
      corva::fw::ContextReleaseEvent release(&input);
      system().dispatch_event(release);
    }
  }

  // A turn on the board: the first triangle whose turn one step either way
  // makes a chain by the game's chain search; without one (a puzzle, whose
  // flowers gather no chain, or a board with no such turn) the first
  // triangle that can be turned. False when no triangle can be turned now.
  bool turn() {
    Level* lvl = level();
    BoardControl* control = lvl ? lvl->board_control().get() : nullptr;
    BoardManager* manager = control ? control->board_manager() : nullptr;
    CellSelection* selection = control ? control->selection() : nullptr;
    if (!manager || !selection || !manager->board_level() || !selection->enabled() ||
        control->mode() != BoardControl::mode_normal || !manager->is_stable())
      return false;
    const CellOperationRules& rules = manager->board_level()->cell_operation_rules();
    const SelectionEntry* fallback = nullptr;
    const std::vector<SelectionEntry>& entries = selection->entries();
    for (size_t k = 0; k < entries.size(); ++k) {
      // Not always the same corner of the board.
      const SelectionEntry& entry = entries[(k + first_entry) % entries.size()];
      std::vector<CellIndex> group;
      entry_cells(entry, group);
      bool selectable = !group.empty();
      for (const CellIndex& at : group) selectable = selectable && rules.can_select(manager->views(), at);
      if (!selectable) continue;
      if (!fallback) fallback = &entry;
      // A large selection (the puzzle's) turns groups the search is not
      // tried on.
      if (selection->large()) break;
      for (const bool forward : {true, false}) {
        Board copy = manager->board();
        const size_t n = group.size();
        if (forward) {
          const Cell last = copy.cell(group[n - 1]);
          for (size_t i = n - 1; i >= 1; --i) copy.set_cell(group[i].x, group[i].y, copy.cell(group[i - 1]));
          copy.set_cell(group[0].x, group[0].y, last);
        } else {
          const Cell first = copy.cell(group[0]);
          for (size_t i = 0; i + 1 < n; ++i) copy.set_cell(group[i].x, group[i].y, copy.cell(group[i + 1]));
          copy.set_cell(group[n - 1].x, group[n - 1].y, first);
        }
        ChainSearch search(copy);
        for (const CellIndex& at : group) search.add_start(at);
        ChainLines lines;
        if (!search.find(lines)) continue;
        click(entry.position.x, entry.position.y, forward);
        first_entry += 37;
        return true;
      }
    }
    if (!fallback) return false;
    click(fallback->position.x, fallback->position.y, true);
    first_entry += 37;
    return true;
  }

  // A shot at a falling flower that the goal panel still wants, at its
  // middle, when it is the front-most flower there.
  bool shoot() {
    auto* lvl = dynamic_cast<ShootFlowersLevel*>(level());
    BoardControl* control = lvl ? lvl->board_control().get() : nullptr;
    ArriveCellForShootController* rain = control ? control->shoot_controller().get() : nullptr;
    if (!rain) return false;
    for (ArriveCellForShootController::FallingFlower& f : rain->flowers()) {
      if (!f.cell || !f.view || !f.controller || f.controller->is_done() || f.points) continue;
      if (!lvl->can_gather_shot(int(f.cell->type()))) continue;
      const Vector2<int> at = f.view->position();
      const int x = at.x + 20, y = at.y + 15;
      if (x < 0 || y < 0 || x >= W || y >= H || rain->flower_at(Point2<int>(x, y)) != &f) continue;
      click(x, y);
      return true;
    }
    return false;
  }

  // Opens a closed card that has a closed twin, or, with one card open,
  // its twin. The cards' rules take no click while a card turns or a shown
  // pair waits to close.
  bool open_card() {
    auto* lvl = dynamic_cast<FindPairsLevel*>(level());
    if (!lvl) return false;
    FindPairsLogic& logic = lvl->logic();
    if (logic.second()) return false;
    const FindPairsSpot* first = logic.first();
    FindPairsBoard& cards = lvl->spots();
    std::map<int, std::vector<Point2<int>>> closed;
    for (int y = 0; y < cards.height(); ++y)
      for (int x = 0; x < cards.width(); ++x) {
        const FindPairsSpot* card = cards.at(x, y);
        if (card && card != first && card->state == 0 && card->kind < 8 && !logic.found().count(cards.at(x, y)))
          closed[card->kind].push_back(Point2<int>(x, y));
      }
    for (const auto& face : closed) {
      if (first ? face.first != first->kind : face.second.size() < 2) continue;
      const FindPairsSkin& skin = lvl->find_pairs_skin();
      const BoardRecord& b = lvl->record().board;
      const Point2<int>& p = skin.position(face.second[0].x, face.second[0].y);
      click(b.position_x + p.x + skin.spot_size().width / 2, b.position_y + p.y + skin.spot_size().height / 2);
      return true;
    }
    return false;
  }

  // The player's move of the kind; false when none could be made.
  bool move(const std::string& mode) {
    if (mode == "shoot_flowers") return shoot();
    if (mode == "find_pairs") return open_card();
    return turn();
  }

  platform::HeadlessWindowSystem windows;
  std::unique_ptr<corva::lumbrel::App> app;
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
  boost::shared_ptr<User> user;
  std::unique_ptr<GameSession> session;
  std::string save_folder;
  std::map<std::string, std::pair<std::string, int>> chosen;  // kind: location, index
  boost::shared_ptr<corva::fw::BasicScreen> map;
  boost::shared_ptr<GameScreen> screen;
  PlainTriangles<Pax::MemoryImage> canvas{nullptr};
  Point2<int> pointer{0, 0};
  size_t first_entry = 0;
};

// Made once, by the first run, and kept to the end of the program.
Scene* made_scene = nullptr;
std::string scene_failure;
Scene& scene() {
  if (!scene_failure.empty()) throw std::runtime_error(scene_failure);
  if (!made_scene) try {
      made_scene = new Scene;
    } catch (const std::exception& e) {
      scene_failure = e.what();
      throw;
    }
  return *made_scene;
}

// The state's frame drawn again by the game and composited by pixman from
// the layers recorded of that drawing; the medians in ms.
void draw_against_pixman(Scene& s, Row& row, benchmark::State& state) {
  PlainTriangles<bench_support::LayerRecorder> recorder;
  recorder.Create(W, H);
  s.draw_to(recorder);
  bench_support::LayerFrame layers(recorder.layers, W, H);
  std::vector<double> ours, theirs;
  for (int i = 0; i < ratio_samples; ++i) {
    const Clock::time_point t0 = Clock::now();
    s.draw_to(s.canvas);
    benchmark::DoNotOptimize(s.canvas.GetBits());
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  for (int i = 0; i < ratio_samples; ++i) {
    const Clock::time_point t0 = Clock::now();
    layers.composite();
    benchmark::DoNotOptimize(layers.pixels());
    theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  row.draw_ms = median(ours);
  row.pixman_ms = median(theirs);
  state.counters["layers"] = double(layers.layer_count());
  state.counters["lines_left_out"] = double(recorder.unreplayed);
}

void kind_frames(benchmark::State& state, const Kind& kind, State which) {
  Row row;
  row.kind = kind.mode;
  row.state = state_names[which];
  Scene* made = nullptr;
  try {
    made = &scene();
    made->start(kind);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  Scene& s = *made;
  ChainCount count;
  s.game().listeners().add(&count);
  const std::string mode = kind.mode;
  if (which == salute) {
    s.state().forced_win = true;
    // Until the press-any-key text stands and the salute runs.
    for (int i = 0; i < 6000 && !(s.state().press_any_key && s.level() && s.level()->complete_effect() &&
                                  s.level()->complete_effect()->is_running());
         ++i)
      s.frame(false);
    if (!s.state().press_any_key) {
      s.game().listeners().remove(&count);
      state.SkipWithError("the won level shows no salute");
      return;
    }
    for (int i = 0; i < 20; ++i) s.frame();
  }
  // The pointer circles over the middle of the board.
  const LevelRecord& record = s.level()->record();
  const int cx = record.board.position_x + record.board.dimensions_width / 2;
  const int cy = record.board.position_y + record.board.dimensions_height / 2;
  std::vector<double> ms;
  ms.reserve(measured_frames);
  uint64_t allocated = 0;
  int since_move = move_spacing, frame_index = 0;
  bool compared = false;
  for (auto _ : state) {
    if (which == chain) {
      if (!s.playing()) {
        // Won or lost on the way: the same level again.
        s.game().listeners().remove(&count);
        s.start(kind);
        s.game().listeners().add(&count);
        ++row.restarts;
        since_move = move_spacing;
      }
      if (since_move >= move_spacing && s.move(mode)) {
        ++row.moves;
        since_move = 0;
      }
    }
    const double angle = 0.05 * frame_index;
    const uint64_t before = allocation_count.load(std::memory_order_relaxed);
    const Clock::time_point t0 = Clock::now();
    if (which == steady)
      s.point_at(cx + int(std::lround(120 * std::cos(angle))), cy + int(std::lround(90 * std::sin(angle))));
    s.frame();
    benchmark::DoNotOptimize(s.canvas.GetBits());
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    allocated += allocation_count.load(std::memory_order_relaxed) - before;
    state.SetIterationTime(elapsed);
    ms.push_back(elapsed * 1e3);
    ++frame_index;
    ++since_move;
    const bool compare_now = which == chain ? (row.moves >= 3 && since_move == 25) : frame_index == measured_frames / 2;
    if (!compared && compare_now) {
      draw_against_pixman(s, row, state);
      compared = true;
    }
  }
  s.game().listeners().remove(&count);
  if (which == salute && !(s.level() && s.level()->complete_effect() && s.level()->complete_effect()->is_running()))
    state.SkipWithError("the salute stopped within the frames");
  if (!compared) draw_against_pixman(s, row, state);
  row.chains = count.chains;
  row.median_ms = median(ms);
  row.worst_ms = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  row.allocations_per_frame = ms.empty() ? 0 : double(allocated) / double(ms.size());
  state.counters["median_ms"] = row.median_ms;
  state.counters["worst_ms"] = row.worst_ms;
  state.counters["of_budget"] = row.median_ms / budget_ms;
  state.counters["worst_of_budget"] = row.worst_ms / budget_ms;
  state.counters["allocs_per_frame"] = row.allocations_per_frame;
  state.counters["draw_ms"] = row.draw_ms;
  state.counters["pixman_ms"] = row.pixman_ms;
  state.counters["pixman_ratio"] = row.pixman_ms > 0 ? row.draw_ms / row.pixman_ms : 0;
  if (which == chain) {
    state.counters["moves"] = row.moves;
    state.counters["chains"] = row.chains;
    state.counters["restarts"] = row.restarts;
  }
  state.SetLabel(s.chosen.at(kind.mode).first + " " + std::to_string(s.chosen.at(kind.mode).second));
  rows.push_back(row);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The user's data folder, where the game keeps profiles and score tables,
  // is a folder of this run. Static: it is removed only after the score
  // tables' last save, which their own static objects make at exit.
  static bench_support::ScratchHome home("kind-frames");
  if (home.folder().empty()) {
    std::fprintf(stderr, "kind_frames_bench: no scratch folder could be made\n");
    return 1;
  }
  scratch_folder = home.folder();
  corva::fw::set_user_postfix("kind_frames");
  const bool one_core = bench_support::keep_one_core();
  for (const Kind& kind : kinds)
    for (State which : {steady, chain, salute})
      benchmark::RegisterBenchmark((std::string("BM_KindFrame/") + kind.mode + "/" + state_names[which]).c_str(),
                                   [&kind, which](benchmark::State& st) { kind_frames(st, kind, which); })
          ->Iterations(measured_frames)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%s; budget %.0f ms a frame\n", one_core ? "one core" : "NOT kept to one core", budget_ms);
  std::printf("%-16s %-7s %10s %10s %9s %12s %9s %9s %8s\n", "kind", "state", "median ms", "worst ms", "of budget",
              "allocs/frame", "draw ms", "pixman ms", "ratio");
  for (const Row& r : rows)
    std::printf("%-16s %-7s %10.3f %10.3f %9.3f %12.1f %9.3f %9.3f %8.2f\n", r.kind.c_str(), r.state.c_str(),
                r.median_ms, r.worst_ms, r.median_ms / budget_ms, r.allocations_per_frame, r.draw_ms, r.pixman_ms,
                r.pixman_ms > 0 ? r.draw_ms / r.pixman_ms : 0.0);
  benchmark::Shutdown();
  return 0;
}
