// The level-start tutorials: which one is due at a poll of the game screen,
// and the shaded picture each shows, with what it is about showing through.

#include <algorithm>
#include <string>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Skin.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/controls/BouquetsControl.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/levels/TutorialPictures.h"

namespace corva {
namespace lumbrel {

namespace {

typedef boost::shared_ptr<Pax::MemoryImage> Picture;

// The window shaded black at alpha 125.
Picture shaded_picture() {
  const math::Dimensions2<int> size = application_size();
  Picture picture(new Pax::MemoryImage);
  picture->Create(std::max(size.width, 0), std::max(size.height, 0));
  shade_image(*picture);
  return picture;
}

namespace level_tutorials_cpp {
// Without a skin the text is empty, so a tutorial can still be built.
std::string skin_text(const std::string& path) {
  fw::Skin* skin = fw::skin();
  return skin ? corva::narrow(skin->text(path)) : std::string();
}
}  // namespace level_tutorials_cpp

// The buyer's order balloon and picture show through; the balloon's tail
// points at the bottom centre of the balloon (at the buyer without one).
math::Point2<int> highlight_buyer(Pax::MemoryImage& picture, const BouquetsControl::BuyerLook& buyer) {
  // Starting value for a buyer without a balloon; replaced below when there is one.
  math::Point2<int> point = buyer.position;
  if (buyer.balloon) {
    fw::Control& balloon = *buyer.balloon;
    const math::Dimensions2<int> size = balloon.dimensions();
    const math::Point2<int> at = balloon.absolute_position();
    Pax::MemoryImage image;
    image.Create(std::max(size.width, 0), std::max(size.height, 0));
    image.Clear();
    {
      // The inner block ends the Graphics before the image it draws on is used for the cut-out.
      Pax::Graphics g(&image);
      balloon.draw_at(&g, 0, 0);
    }
    cut_out_image(picture, at, &image);
    // A balloon 80 wide and 40 high at (100, 50) gives the point (140, 90).
    point = math::Point2<int>(at.x + size.width / 2, at.y + size.height);
  }
  cut_out_image(picture, buyer.position, buyer.picture.get());
  return point;
}

// The cell shows through; the point is the centre of its picture.
math::Point2<int> highlight_cell(Pax::MemoryImage& picture, const BoardManager& manager,
                                 const CellSkin& skin, const CellIndex& at) {
  cut_out_cell(picture, manager, skin, at);
  // The view is dereferenced untested, so the index must be that of a cell that has a view.
  const CellView& view = *manager.views().view(at);
  const math::Vector2<int> p = view.position();
  const math::Vector2<int> origin = skin.origin();
  const CellView::ImagePtr image = view.image();
  const int w = image ? image->GetWidth() : 0, h = image ? image->GetHeight() : 0;
  // View positions count from the skin's origin, so it is added to reach window coordinates.
  // Origin (10, 20), position (30, 40) and a 50 x 50 picture give (65, 85); without a picture the
  // point is the view's own position.
  return math::Point2<int>(origin.x + p.x + w / 2, origin.y + p.y + h / 2);
}

}  // namespace

// Returns at most one screen a call, the first one due in the fixed order below. A return leaves
// the later tests and flags untouched, so what they wait for is taken up at a later poll. Without
// a session or its screens nothing is tested, and no waiting event is lost.
boost::shared_ptr<fw::BasicScreen> Level::make_tutorial(GameSession* session) {
  typedef boost::shared_ptr<fw::BasicScreen> Screen;
  TutorialScreens* screens = session ? session->tutorial_screens() : nullptr;
  if (!screens) return Screen();
  const auto shown = [session](const std::string& id) { return session->tutorial_shown(id); };

  // Settled at the first poll whatever the answer: the flag is set before the test, so a level
  // that doesn't qualify is not asked again.
  if (!first_screen_checked_) {
    first_screen_checked_ = true;
    if (!shown(tutorial_first_screen) && location_name_ == "fairy_wood" && index_ == 0)
      return screens->first_screen(session);
  }
  if (!buyers_order_checked_) {
    buyers_order_checked_ = true;
    if (!shown(tutorial_bouquets_buers_order) && location_name_ == "polyana_06" && index_ == 0)
      return screens->bouquets(session);
  }

  // The buyers' tests wait for a buyer who qualifies; without buyers, or
  // once shown, they are settled.
  struct BuyerTest {
    // A reference to the level's own flag, so that setting it through the table outlasts this
    // call.
    bool& checked;
    const std::string& id;
    const char* text;
    bool (BouquetsControl::*find)(BouquetsControl::BuyerLook&) const;
  };
  const BuyerTest buyer_tests[] = {
      {buyers_comb_checked_, tutorial_bouquets_buers_comb, "root/tutorial/@bouquets_buers_comb",
       &BouquetsControl::find_buyer_with_comb},
      {buyers_gold_checked_, tutorial_bouquets_gold, "root/tutorial/@bouquets_buers_gold",
       &BouquetsControl::find_buyer_with_reward},
  };
  for (const BuyerTest& test : buyer_tests) {
    if (test.checked) continue;
    // Setting the flag here ends the test for this level, even if a buyers' control were created
    // later.
    if (!bouquets_control_ || shown(test.id)) {
      test.checked = true;
      continue;
    }
    BouquetsControl::BuyerLook buyer;
    // No buyer qualifies yet: the flag stays clear and the next poll asks again.
    if (!((*bouquets_control_).*test.find)(buyer)) continue;
    // Set before the screen is made, because the key joins the shown set only when the balloon is
    // closed.
    test.checked = true;
    const Picture picture = shaded_picture();
    const math::Point2<int> point = highlight_buyer(*picture, buyer);
    return screens->simple(session, picture, level_tutorials_cpp::skin_text(test.text), point, test.id, false, true);
  }

  const CellSkin* skin = cell_skin();
  const BoardManager* manager = board_manager_.get();
  if (!last_comb_cells_.empty()) {
    // The cells and the comb stay until the key is in the shown set; a poll after that drops them,
    // along with any comb noted since.
    if (shown(tutorial_bouquets_first_comb)) {
      last_comb_cells_.clear();
      last_comb_.reset();
    } else {
      const math::Dimensions2<int> window = application_size();
      const Picture picture = shaded_picture();
      BouquetsControl::BuyerLook buyer;
      // A comb delivered before this poll has no buyer left to show.
      if (bouquets_control_ && bouquets_control_->find_buyer_of_comb(last_comb_, buyer))
        highlight_buyer(*picture, buyer);
      // The bounds start inside out, so the first cell sets all four. Cells 50 x 50 at (200, 100)
      // and (250, 130) end with left 200, top 100, right 300 and bottom 180, relative to the
      // skin's origin.
      int left = window.width, top = window.height, right = 0, bottom = 0;
      if (manager && skin)
        for (const CellIndex& at : last_comb_cells_) {
          cut_out_cell(*picture, *manager, *skin, at);
          const CellView& view = *manager->views().view(at);
          const math::Vector2<int> p = view.position();
          const CellView::ImagePtr image = view.image();
          left = std::min(left, p.x);
          top = std::min(top, p.y);
          right = std::max(right, p.x + (image ? image->GetWidth() : 0));
          bottom = std::max(bottom, p.y + (image ? image->GetHeight() : 0));
        }
      const math::Vector2<int> origin = skin ? skin->origin() : math::Vector2<int>(0, 0);
      // The middle of the comb's top edge, in window coordinates: with the bounds 200, 100, 300,
      // 180 and origin (100, 50) it is (350, 150).
      math::Point2<int> point(origin.x + left + (right - left) / 2, origin.y + top);
      const bool flip_horizontal = point.x < window.width / 2;
      const bool flip_vertical = point.y < window.height / 2;
      // In the upper half of the window the point moves to the comb's bottom edge. In an 800 x 600
      // window (350, 150) sets both flips and becomes (350, 230). The flips are decided before
      // this move, from the top edge.
      if (flip_vertical) point.y += bottom - top;
      return screens->simple(session, picture, level_tutorials_cpp::skin_text("root/tutorial/@bouquets_first_comb"), point,
                             tutorial_bouquets_first_comb, flip_horizontal, flip_vertical);
    }
  }

  // The waiting events: each flag is cleared when tested.
  struct CellEvent {
    bool& happened;
    const CellIndex& at;
    const std::string& id;
    const char* text;
  };
  const CellEvent events[] = {
      {ill_appeared_, ill_cell_, tutorial_ill_flower, "root/tutorial/@ill_flower"},
      {butterfly_appeared_, butterfly_cell_, tutorial_butterfly, "root/tutorial/@butterfly"},
  };
  for (const CellEvent& event : events) {
    if (!event.happened) continue;
    // Cleared before the shown test, so an event whose tutorial was already seen is used up and
    // the loop goes on to the next one.
    event.happened = false;
    if (shown(event.id)) continue;
    const Picture picture = shaded_picture();
    math::Point2<int> point(0, 0);
    // Without a board manager or skin the picture stays fully shaded and the point is (0, 0).
    if (manager && skin) point = highlight_cell(*picture, *manager, *skin, event.at);
    return screens->simple(session, picture, level_tutorials_cpp::skin_text(event.text), point, event.id, false, false);
  }
  if (cell_died_) {
    cell_died_ = false;
    if (!shown(tutorial_dead_flower)) {
      const Picture picture = shaded_picture();
      if (fw::Skin* s = fw::skin())
        cut_out_image(*picture, math::Point2<int>(50, 70), s->image("root/tutorial/dead_ctrl_fader").get());
      Substitutions substitutions;
      // The number of cells that may still die before the limit: a limit of 10 with 3 dead puts 7
      // into the text.
      substitutions.set(L"%left%", dead_limit_ - dead_count_);
      const std::string text =
          fw::skin() ? corva::narrow(fw::skin()->text_replaced("root/tutorial/@dead_flower", substitutions))
                     : std::string();
      return screens->simple(session, picture, text, math::Point2<int>(100, 200), tutorial_dead_flower,
                             true, true);
    }
  }
  return Screen();
}

}  // namespace lumbrel
}  // namespace corva
