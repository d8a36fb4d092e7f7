#pragma once
// The skinned vertical scroll bar of the list box: the framework's scroll bar with images for its
// background and three thumb states, a thumb length from the skin and two skinned arrow buttons
// that step the value by one line per press. It lives as a child of the list it is attached to.

#include "framework/widgets/ListWidget.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Pax {
class Graphics;
class Image;
} // namespace Pax

namespace corva {
namespace fw {

class ListBox;
class ScrollBar;

class ScrollBarButton : public Pax::ScrollbuttonWidget {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;

    // Tells the bar of its button of a press: a step of one line.
    class BL : public Pax::ButtonListener {
    public:
        explicit BL(ScrollBarButton* owner) : owner_(owner) {}
        void OnButtonPress(int id) override;
        using Pax::ButtonListener::OnButtonPress;

    private:
        ScrollBarButton* owner_;
    };

    // Direction 1 up, 2 down (3 and 4 count as 1 and 2); adds itself to the bar's children.
    ScrollBarButton(ScrollBar* bar, int direction, const std::string& skin_path);
    ~ScrollBarButton() override;

    void Draw(Pax::Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(int x, int y, int click) override;
    void MouseUp(int x, int y) override;
    using Pax::ScrollbuttonWidget::MouseDown;
    using Pax::ScrollbuttonWidget::MouseUp;

    ScrollBar* bar() const { return bar_; }
    int direction() const { return direction_; }
    const ImagePtr& current_image() const { return current_; }
    const ImagePtr& normal_image() const { return normal_; }
    const ImagePtr& active_image() const { return active_; }
    const ImagePtr& selected_image() const { return selected_; }

private:
    void set_current(const ImagePtr& image);

    ScrollBar* bar_;
    ImagePtr normal_, active_, selected_;
    ImagePtr current_;
    int direction_;
    BL listener_;
};

class ScrollBar : public Pax::ScrollbarWidget {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;

    // Passes scroll positions on to the list the bar is attached to.
    class SBListener : public Pax::ScrollListener {
    public:
        void ScrollPosition(int id, double position) override;
        ListBox* target = nullptr;
    };

    explicit ScrollBar(const std::string& skin_path);
    ~ScrollBar() override;

    // Attaches the bar to the list (leaving a list it was attached to).
    virtual void set_list(ListBox* list);

    void Update() override;
    void Draw(Pax::Graphics* g) override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int click) override;
    // The point is in the bar's own coordinates.
    void MouseUp(int x, int y) override;
    using Pax::ScrollbarWidget::MouseDown;
    using Pax::ScrollbarWidget::MouseUp;
    void DrawThumb(Pax::Graphics* g, int x, int y, int width, int height) override;
    int GetThumbSize() override;

    ListBox* list() const { return list_; }
    // The skin's thumb length, -1 for the framework's.
    int thumb_size() const { return thumb_size_; }
    const ImagePtr& current_thumb_image() const { return current_; }
    const ImagePtr& thumb_normal_image() const { return normal_; }
    const ImagePtr& thumb_active_image() const { return active_; }
    const ImagePtr& thumb_selected_image() const { return selected_; }
    const ImagePtr& background_image() const { return background_; }
    ScrollBarButton* up_button() const;
    ScrollBarButton* down_button() const;

private:
    void set_current(const ImagePtr& image);
    void follow_cursor(int x, int y);

    ListBox* list_ = nullptr;
    ImagePtr normal_, active_, selected_;
    ImagePtr current_;
    int thumb_size_ = -1;
    ImagePtr background_;
    boost::shared_ptr<SBListener> listener_;
};

} // namespace fw
} // namespace corva
