/*
 * Shows the adventure and survival score tables in one popup and marks the result of a finished
 * game. The constructor fills an Impl with layout values taken from the skin, and property
 * updaters go on writing to the same fields afterwards. Attaching the screen makes the in-progress
 * badges from those values, so the properties have to be read before that. Drawing fetches both
 * tables again and lays them out from the first line's position. Badges and rows are placed by
 * separate loops that share the same start and step, so a change to the row layout has to be made
 * in both.
 */
#include "game/screens/HighScoresScreen.h"

#include "corva/Lookups.h"
#include <boost/bind/bind.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

#include "corva/Strings.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/App.h"
#include "game/screens/PushEffects.h"
#include "game/state/HighScores.h"

namespace corva {
namespace lumbrel {

namespace {

const std::string scores_path = "root/highscores";
// The two mode names serve twice: they select a table in high_score_table, and on_draw compares
// them with the constructor's mode to find the side to highlight.
const char* const adventure = "adventure";
const char* const survival = "survival";

}  // namespace

// Keeps the popup's state and layout. Its updaters and button handler hold plain pointers into
// this object, so it must stay at one address until the screen deletes it.
struct HighScoresScreen::Impl {
  Impl(HighScoresScreen* screen_, App& app_, const std::string& mode_, int place_, int points_)
      : screen(screen_),
        app(&app_),
        mode(mode_),
        ok(screen_->control(), scores_path + "/ok", "root/button_styles/normal",
           boost::shared_ptr<fw::StringButtonFontLoader>()),
        place(place_),
        points(points_),
        push_effect(screen_, app_, 4),
        holder(scores_path, fw::lang_property_manager_id) {}

  void close() { app->screen_system()->pop_current_screen(); }
  void read_properties();
  void make_header(fw::StringSpot& spot, const char* text_key, const std::string& skin_key,
                   const std::string& property);
  void draw_table(Pax::Graphics* g, const math::Point2<int>& pos, int dx, const std::string& table_mode,
                  int highlighted, int result_points);
  void make_badges(int dx, const std::string& table_mode);
  int ascent() const { return font ? font->GetAscent() : 0; }

  HighScoresScreen* screen;
  App* app;
  std::string mode;
  fw::StringButton ok;
  // Row index counted from zero, so 0 is the first line; -1 highlights no row.
  int place;
  // Drawn under the table just when place is -1; with a highlighted row the number comes from the
  // table entry instead.
  int points;
  boost::shared_ptr<Pax::Font> font;
  Pax::Color font_color, selected_color;
  // The first is the top left corner of the first row, the second that of the line for a score
  // outside the table. Both are for the left table; draw_table adds dx for the right one.
  math::Point2<int> first_line_pos, out_line_pos;
  std::string out_line_text;
  // y is the step from one row to the next; x is the distance from the left edge of the names to
  // the right edge of the points.
  math::Vector2<int> offset;
  // How far the survival table, its extra line and its badges are shifted to the right of the
  // adventure ones.
  int right_side_x_offset = 0;
  ArriveOutsidePushScreenEffect push_effect;
  fw::StringSpot adventure_header, survival_header;
  std::list<boost::shared_ptr<fw::StaticImage>> badges;
  bool badges_made = false;
  // Declared last and so destroyed first, while the fields and headers its updaters write to still
  // exist.
  fw::FwPropertyHolder holder;
};

// Registers the layout values with the holder, with the skin's values as defaults for most of
// them. The updaters write straight into the Impl, so on_draw picks up an edited value at its next
// call. The badges are placed once and do not follow later edits.
void HighScoresScreen::Impl::read_properties() {
  using properties::make_property_value_updater;
  fw::Skin* skin = fw::skin();
  Impl* self = this;
  fw::ScreenControl* control = screen->control();
  // The properties mirror the skin's values (looked up on their own) so the
  // layout can be edited; they are not data of their own.
  QuietLookups mirrors(LookupKind::property);

  // The popup takes the size of its background picture; 800 by 600 stands in when the control has
  // none.
  math::Dimensions2<int> size(800, 600);
  if (const boost::shared_ptr<Pax::Image>& back = control->background_image())
    size = math::Dimensions2<int>(back->GetWidth(), back->GetHeight());
  holder.get_dimensions("dimensions", size,
                        make_property_value_updater<math::Dimensions2<int>>(
                            [control](const math::Dimensions2<int>& d) { control->set_dimensions(d); }));
  holder.property("font", scores_path + "/font",
                  make_property_value_updater<std::string>([self](const std::string& id) {
                    // The property holds a font id, not a font, so it is looked up again at each
                    // change. Without a skin the font becomes null, and draw_table then leaves out
                    // the text but still steps through the rows.
                    fw::Skin* s = fw::skin();
                    self->font = s ? s->find_font(id) : boost::shared_ptr<Pax::Font>();
                  }));
  holder.get_color("font_color", skin->color(scores_path + "/line"),
                   make_property_value_updater<Pax::Color>([self](const Pax::Color& c) { self->font_color = c; }));
  holder.get_color("selected_color", skin->color(scores_path + "/selected_line"),
                   make_property_value_updater<Pax::Color>(
                       [self](const Pax::Color& c) { self->selected_color = c; }));
  holder.get_position("first_line_pos", skin->position(scores_path + "/first_line"),
                      make_property_value_updater<math::Point2<int>>(
                          [self](const math::Point2<int>& p) { self->first_line_pos = p; }));
  holder.get_position("out_line_pos", skin->position(scores_path + "/out_line"),
                      make_property_value_updater<math::Point2<int>>(
                          [self](const math::Point2<int>& p) { self->out_line_pos = p; }));
  // Asked from the same skin key as the first line's position, but as an offset.
  holder.get_offset("offset", skin->offset(scores_path + "/first_line"),
                    make_property_value_updater<math::Vector2<int>>(
                        [self](const math::Vector2<int>& v) { self->offset = v; }));
  // Both tables start from the same first_line_pos, so this property is what separates them; at
  // the default 0 they would share one place.
  holder.get_int("right_side_x_offset", 0,
                 make_property_value_updater<int>([self](int x) { self->right_side_x_offset = x; }));
}

// A white one-line header whose skin position is the centre of its top
// edge; a position property moves it later.
void HighScoresScreen::Impl::make_header(fw::StringSpot& spot, const char* text_key, const std::string& skin_key,
                                         const std::string& property) {
  using properties::make_property_value_updater;
  fw::Skin* skin = fw::skin();
  spot.set_font(skin->font("root/header/font"));
  spot.set_color(Pax::Color(255, 255, 255, 255));
  spot.set_text(skin->text(text_key));
  // The size is measured from the text, so the font and the text have to be set before it, and the
  // centring below has to come after it.
  spot.set_dimensions(spot.text_dimensions());
  math::Point2<int> at = skin->position(scores_path + skin_key);
  // Turns the centre into a left edge: a skin x of 400 and a header 120 wide give 340.
  at.x -= spot.dimensions().width / 2;
  spot.set_position(at);
  fw::StringSpot* target = &spot;
  // The default is the already shifted point, so the property stands for the header's top left
  // corner and an edited value is not centred again.
  holder.get_position(property, at,
                      make_property_value_updater<math::Point2<int>>(
                          [target](const math::Point2<int>& p) { target->set_position(p); }));
}

// Draws one table from pos, shifted right by dx. highlighted is a row index or -1, and
// result_points is -1 when there is no score to tell about.
void HighScoresScreen::Impl::draw_table(Pax::Graphics* g, const math::Point2<int>& pos, int dx,
                                        const std::string& table_mode, int highlighted, int result_points) {
  const HighScoreTable& table = high_score_table(table_mode);
  const int x = pos.x + dx;
  int y = pos.y;
  for (int i = 0; i < table.size(); ++i) {
    const HighScoreEntry& entry = table.entry(i);
    const Pax::Color& color = i == highlighted ? selected_color : font_color;
    if (font) {
      // The row's y is its top edge; adding the ascent gives the baseline the text is drawn on.
      font->DrawString(g, x, y + font->GetAscent(), widen(entry.name), color, Pax::Rect());
      const std::wstring number = std::to_wstring(entry.points);
      // Points are aligned on their right edge: with x 100, offset.x 200 and a number 35 wide,
      // drawing starts at 265 and ends at 300.
      font->DrawString(g, x + offset.x - font->StringWidth(number), y + font->GetAscent(), number, color,
                       Pax::Rect());
    }
    y += offset.y;
  }
  // The extra line needs a score without a row. A highlighted row already shows the points, and a
  // popup opened just to look at the tables passes -1 for both.
  if (highlighted == -1 && result_points != -1 && font) {
    const int base = out_line_pos.y + font->GetAscent();
    font->DrawString(g, dx + out_line_pos.x, base, widen(out_line_text), selected_color, Pax::Rect());
    const std::wstring number = std::to_wstring(result_points);
    font->DrawString(g, dx + out_line_pos.x + offset.x - font->StringWidth(number), base, number, selected_color,
                     Pax::Rect());
  }
}

// A badge with its tooltip left of every entry in progress, centred on the
// entry's line: the same lines draw_table lays out.
void HighScoresScreen::Impl::make_badges(int dx, const std::string& table_mode) {
  fw::Skin* skin = fw::skin();
  const HighScoreTable& table = high_score_table(table_mode);
  const int x = first_line_pos.x + dx;
  int y = first_line_pos.y;
  const int font_height = font ? font->GetHeight() : 0;
  for (int i = 0; i < table.size(); ++i) {
    if (table.entry(i).in_progress) {
      boost::shared_ptr<fw::StaticImage> badge(new fw::StaticImage(screen->control()));
      badge->set_image(skin->image("root/highscores/in_game"));
      const math::Dimensions2<int> size = badge->image_dimensions();
      // Leaves a gap of 7 pixels before the name and centres on the font's height: a badge 24 high
      // beside a font 16 high starts 4 pixels above the row and ends 4 below it.
      badge->set_position(math::Point2<int>(x - size.width - 7, y - (size.height - font_height) / 2));
      badge->set_tooltip(fw::make_text_tooltip("root/tooltips/tooltip", skin->text("root/tooltips/@in_game")));
      badges.push_back(badge);
    }
    // Moves on for entries without a badge too, otherwise later badges would sit beside the wrong
    // rows.
    y += offset.y;
  }
}

const std::string& HighScoresScreen::highlighted_mode() const { return impl_->mode; }

int HighScoresScreen::highlighted_place() const { return impl_->place; }
const fw::StringSpot& HighScoresScreen::adventure_header() const { return impl_->adventure_header; }
const fw::StringSpot& HighScoresScreen::survival_header() const { return impl_->survival_header; }

HighScoresScreen::HighScoresScreen(App& app, const std::string& mode, int place, int points)
    : fw::BasicScreen(dynamic_cast<fw::ScreenSystem*>(app.screen_system()), scores_path),
      impl_(new Impl(this, app, mode, place, points)) {
  Impl& d = *impl_;
  fw::Skin* skin = fw::skin();
  d.ok.set_text(skin->text("root/buttons/ok/@label"));
  // Kept narrow like the entries' names; draw_table widens both when it draws them.
  d.out_line_text = narrow(skin->text(scores_path + "/@out_line"));
  d.read_properties();
  d.ok.set_pressed_handler(boost::bind(&Impl::close, impl_));
  // The one in read_properties ended with that method, and make_header looks up mirrored
  // properties as well.
  QuietLookups mirrors(LookupKind::property);
  d.make_header(d.adventure_header, "root/headers/@adventure_header", "/adventure_header", "adventure_header_pos");
  d.make_header(d.survival_header, "root/headers/@survival_header", "/survival_header", "survival_header_pos");
}

HighScoresScreen::~HighScoresScreen() { delete impl_; }

void HighScoresScreen::on_escape() { impl_->close(); }
void HighScoresScreen::on_enter() { impl_->close(); }

void HighScoresScreen::on_attach() {
  fw::BasicScreen::on_attach();
  Impl& d = *impl_;
  // The screen may be attached more than once; the flag keeps a second set of badges from being
  // laid over the first.
  if (d.badges_made) return;
  d.badges_made = true;
  d.make_badges(0, adventure);
  d.make_badges(d.right_side_x_offset, survival);
}

void HighScoresScreen::on_draw(Pax::Graphics* g) {
  Impl& d = *impl_;
  // At most one side matches, and an empty mode matches neither. With mode "survival" and place 2
  // the left table gets -1 and -1, while the right one highlights its third row.
  const bool left = d.mode == adventure, right = d.mode == survival;
  d.draw_table(g, d.first_line_pos, 0, adventure, left ? d.place : -1, left ? d.points : -1);
  d.draw_table(g, d.first_line_pos, d.right_side_x_offset, survival, right ? d.place : -1, right ? d.points : -1);
  d.adventure_header.draw(g);
  d.survival_header.draw(g);
}

// The effect is a member of the Impl, so the pointer stays valid as long as the screen and
// ownership stays here.
fw::ScreenEffect* HighScoresScreen::create_push_effect() { return &impl_->push_effect; }

}  // namespace lumbrel
}  // namespace corva
