#pragma once
// Pieces shared by the button tests and by pictures of buttons: a main skin whose images are
// plain colour blocks by id and whose fonts are given by id, a font that paints every character
// as a full block, one button of each kind built on that skin, and the player's events that put
// a button into each of its four looks.

#include "tests/corva/fw/gui/SkinSupport.h"

#include "corva/fw/gui/BasicButton.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringPushButton.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace controls_test {

// Every character advances `advance` pixels and paints the box from `ascent` above the baseline
// down to the font's height; the clip argument is not used, as with the image fonts.
class BlockFont : public Pax::Font {
public:
    BlockFont(int advance_, int ascent, int height) : advance(advance_)
    {
        mAscent = ascent;
        mHeight = height;
    }
    Pax::Font* Clone() override { return new BlockFont(*this); }
    int StringWidth(const std::wstring& s) override { return advance * int(s.size()); }
    int CharWidth(wchar_t) override { return advance; }
    void DrawString(Pax::Graphics* g, int x, int y, const std::wstring& s, const Pax::Color& color,
                    const Pax::Rect&) override
    {
        ++draws;
        last_color = color;
        Pax::Image* dest = g ? g->GetDestImage() : nullptr;
        if (!dest)
            return;
        int pen = x + int(g->mTransX);
        const int top = y + int(g->mTransY) - mAscent;
        for (wchar_t c : s) {
            if (c != L' ')
                dest->FillRect(Pax::Rect(pen, top, advance, mHeight), color, 0);
            pen += advance;
        }
    }
    int advance;
    int draws = 0;
    Pax::Color last_color;
};

// A block of one colour.
struct ColourImage {
    int width, height;
    uint32_t argb;
};

// Images and fonts by id (and images by file path, for "back_image"); other ids are missing.
class ButtonLoaders : public corva::fw::SkinLoaders {
public:
    std::map<std::string, FontPtr> fonts;
    std::map<std::string, ColourImage> images;

    FontPtr font_by_id(Pax::ResourceManager*, const std::string& id, bool) override
    {
        auto it = fonts.find(id);
        return it == fonts.end() ? FontPtr() : it->second;
    }
    ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override { return image(id); }
    ImagePtr load_image(const std::string& path) override { return image(path); }

    ImagePtr image(const std::string& id)
    {
        auto it = images.find(id);
        if (it == images.end())
            return ImagePtr();
        auto done = made.find(id);
        if (done != made.end())
            return done->second;
        boost::shared_ptr<Pax::MemoryImage> block(new Pax::MemoryImage);
        block->Create(it->second.width, it->second.height);
        uint32_t* bits = block->GetBits();
        for (int i = 0; i < it->second.width * it->second.height; ++i)
            bits[i] = it->second.argb;
        block->OnBitsChanged();
        made[id] = block;
        return block;
    }
    std::map<std::string, ImagePtr> made;
};

// The paths of the test skin.
inline const std::string string_button_path = "root/buttons/string";
inline const std::string push_button_path = "root/buttons/push";
inline const std::string push_style_path = "root/button_styles/push";
inline const std::string image_button_path = "root/buttons/image";
inline const std::string check_button_path = "root/buttons/check";
inline const std::string string_style = "root/button_styles/normal";

// The main skin file of the buttons: the push button's place and its style's colours.
inline std::string button_skin_xml()
{
    return "<root><buttons><push position=\"0,0\"/></buttons>"
           "<button_styles><push><normal color=\"255,255,255\"/><active color=\"255,220,0\"/>"
           "<disabled color=\"128,128,128\"/></push></button_styles></root>";
}

// Colours of the image looks: one per look, the checked ones darker.
inline void add_button_images(ButtonLoaders& loaders)
{
    const char* looks[] = {"normal", "active", "selected", "disabled"};
    const uint32_t plain[] = {0xFF808080u, 0xFF3070F0u, 0xFF30C040u, 0xFF404040u};
    const uint32_t checked[] = {0xFF804040u, 0xFF2040A0u, 0xFF208030u, 0xFF302020u};
    for (int i = 0; i < 4; ++i) {
        loaders.images[image_button_path + "/" + looks[i]] = {60, 24, plain[i]};
        loaders.images[check_button_path + "/" + looks[i]] = {24, 24, plain[i]};
        loaders.images[check_button_path + "/checked-" + looks[i]] = {24, 24, checked[i]};
    }
}

// One button of each kind.
struct ButtonSet {
    std::unique_ptr<corva::fw::StringButton> string_button;
    std::unique_ptr<corva::fw::StringPushButton> push_button;
    std::unique_ptr<corva::fw::ImagePushButton> image_button;
    std::unique_ptr<corva::fw::ImageCheckButton> check_button;
};

// The buttons of the test skin, children of the parent, placed from `origin` down: a string
// button 120 by 30 labelled "String", a push button labelled "Push", an image button 60 by 24 and
// a check button 24 by 24. The main skin must have been made from `button_skin_xml` with
// `loaders` installed; the font is the label font of every state.
inline ButtonSet make_buttons(corva::fw::Control* parent, ButtonLoaders& loaders,
                              const boost::shared_ptr<Pax::Font>& font, corva::math::Point2<int> origin)
{
    using corva::math::Dimensions2;
    using corva::math::Point2;
    add_button_images(loaders);
    loaders.fonts[push_style_path + "/font"] = font;
    ButtonSet set;
    set.string_button.reset(new corva::fw::StringButton(parent, string_button_path, string_style,
                                                        boost::shared_ptr<corva::fw::StringButtonFontLoader>()));
    corva::fw::StringButton& s = *set.string_button;
    s.set_normal_font(font);
    s.set_active_font(font);
    s.set_disabled_font(font);
    s.set_normal_color(Pax::Color(255, 255, 255));
    s.set_active_color(Pax::Color(255, 220, 0));
    s.set_disabled_color(Pax::Color(128, 128, 128));
    s.set_align("center");
    s.set_text(L"String");
    s.set_position(origin);
    s.set_dimensions(Dimensions2<int>(120, 30));

    set.push_button.reset(new corva::fw::StringPushButton(parent, push_button_path, push_style_path));
    set.push_button->set_label(L"Push");
    set.push_button->set_position(Point2<int>(origin.x, origin.y + 40));

    set.image_button.reset(new corva::fw::ImagePushButton(parent, image_button_path,
                                                          corva::fw::names::lang_property_manager_id));
    set.image_button->set_position(Point2<int>(origin.x, origin.y + 80));
    set.image_button->set_dimensions(Dimensions2<int>(60, 24));

    set.check_button.reset(new corva::fw::ImageCheckButton(parent, check_button_path));
    set.check_button->set_position(Point2<int>(origin.x, origin.y + 110));
    set.check_button->set_dimensions(Dimensions2<int>(24, 24));
    return set;
}

// ARGB colours equal within 2 per channel: the framework's blending of opaque pixels may lose
// a step.
inline ::testing::AssertionResult near_argb(uint32_t expected, uint32_t got)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((expected >> shift) & 0xFF) - int((got >> shift) & 0xFF);
        if (d > 2 || d < -2)
            return ::testing::AssertionFailure() << std::hex << "expected " << expected << " got " << got;
    }
    return ::testing::AssertionSuccess();
}

// The centre of a control in window coordinates.
inline corva::math::Point2<int> centre(const corva::fw::Control& c)
{
    const corva::math::Point2<int> p = c.absolute_position();
    return corva::math::Point2<int>(p.x + c.dimensions().width / 2, p.y + c.dimensions().height / 2);
}

// Offers the button one cursor event at a window point, as the dispatch does for the first
// control that gets it.
template <class E>
corva::fw::EventHandled offer(corva::fw::BasicButton& b, corva::fw::Input& input, corva::math::Point2<int> p)
{
    input.set_cursor(p.x, p.y);
    E e(&input);
    return b.process_event(e);
}

inline corva::fw::EventHandled move_to(corva::fw::BasicButton& b, corva::fw::Input& input,
                                       corva::math::Point2<int> p)
{
    input.set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&input, corva::math::Vector2<int>(0, 0));
    return b.process_event(e);
}

// Puts a fresh button into a look by the player's events: 0 normal (nothing), 1 active (the
// cursor over it), 2 selected (pressed on it), 3 disabled.
inline void show_look(corva::fw::BasicButton& b, int look, corva::fw::Input& input)
{
    if (look == corva::fw::BasicButton::state_active || look == corva::fw::BasicButton::state_selected)
        move_to(b, input, centre(b));
    if (look == corva::fw::BasicButton::state_selected)
        offer<corva::fw::SelectPressEvent>(b, input, centre(b));
    if (look == corva::fw::BasicButton::state_disabled)
        b.disable();
}

// Draws a control through its widget with the context moved to the control's window position,
// as the widget tree hands it over.
inline void draw_control(corva::fw::Control& c, Pax::Graphics& g)
{
    const corva::math::Point2<int> p = c.absolute_position();
    g.PushState();
    g.Translate(p.x, p.y);
    c.widget()->Draw(&g);
    g.PopState();
}

} // namespace controls_test
