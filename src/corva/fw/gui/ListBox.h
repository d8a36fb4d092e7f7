#pragma once
// The scrolling list of text lines of the GUI layer: the framework's list widget with a skinned
// look, a background image, lines shortened with "..." to fit, a skinned scroll bar that exists
// only while the lines do not fit, and select and double-click handlers. A screen makes it with a
// parent container, which the box adds itself to and leaves when destroyed.

#include "corva/fw/gui/WidgetRegistry.h"
#include "framework/widgets/ListWidget.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
class WidgetContainer;
} // namespace Pax

namespace corva {
namespace fw {

class ListBox;
class ScrollBar;

namespace impl {

// Passes the framework's list reports on to the box with the reported id.
class LBListener : public Pax::ListListener {
public:
    void LineClicked(int id, int line, int count) override;
    void ListClosed(int id) override;
    void HiliteChanged(int id, int old_index, int new_index) override;
};

typedef WidgetRegistry<ListBox, LBListener> ListBoxRegistry;

} // namespace impl

class ListBox : public Pax::ListWidget {
public:
    class Impl;

    // Reads the looks of the skin path from the main skin; throws when the skin has no font
    // resource under P + "/font".
    ListBox(Pax::WidgetContainer* parent, const std::string& skin_path);
    ~ListBox() override;

    // Adds the text (shortened to fit when needed) and gives its index.
    int add_line(const std::wstring& text);
    void remove_line(int index);
    void clear_lines();
    // The whole text of the line, not its shortened form. The index must be valid.
    std::wstring line(int index) const;
    int line_count();
    int selection() const { return mSelectIdx; }
    // Writes the selection without redrawing or calling a handler.
    void set_selection(int index) { mSelectIdx = index; }

    void set_select_handler(const boost::function<void(int)>& handler);
    void set_double_click_handler(const boost::function<void(int)>& handler);

    Impl* impl() const { return impl_.get(); }
    const std::string& skin_path() const;
    // The attached scroll bar, or null while the lines fit.
    ScrollBar* scroll_bar() const;
    void set_focus();

    void Draw(Pax::Graphics* g) override;
    void MouseLeave() override;
    void Sort(bool ascending) override;
    std::wstring GetStringAt(int index) override;
    void RemoveLine(int index) override;
    void RemoveAll() override;

    virtual void select(int index);
    virtual void on_line_double_clicked(int index);
    virtual void on_hilite_changed(int old_index, int new_index);
    // A new scroll bar for the box; the box owns it.
    virtual ScrollBar* create_scroll_bar();

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
