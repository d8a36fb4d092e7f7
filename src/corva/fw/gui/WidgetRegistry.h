#pragma once
// The process-wide table from framework widget ids to the GUI layer's widgets of one class. The
// framework reports events by id to one listener object; the registry owns that listener and
// finds the widget it is meant for. Ids count from 1 and are never reused. Main thread only.

#include <map>
#include <memory>

namespace corva {
namespace fw {
namespace impl {

template <class Widget, class ListenerT>
class WidgetRegistry {
public:
    // The registry, made on first use and destroyed at exit.
    static WidgetRegistry& instance()
    {
        static WidgetRegistry registry;
        return registry;
    }
    // Registers the widget under a new id and gives the id.
    int add(Widget* widget)
    {
        const int id = ++counter_;
        widgets_[id] = widget;
        return id;
    }
    // Nothing when no widget has the id.
    void remove(int id) { widgets_.erase(id); }
    // The widget of the id, or null.
    Widget* find(int id) const
    {
        auto it = widgets_.find(id);
        return it == widgets_.end() ? nullptr : it->second;
    }
    ListenerT* listener() { return listener_.get(); }

private:
    WidgetRegistry() : listener_(new ListenerT) {}
    WidgetRegistry(const WidgetRegistry&) = delete;
    WidgetRegistry& operator=(const WidgetRegistry&) = delete;

    int counter_ = 0;
    std::map<int, Widget*> widgets_;
    std::unique_ptr<ListenerT> listener_;
};

} // namespace impl
} // namespace fw
} // namespace corva
