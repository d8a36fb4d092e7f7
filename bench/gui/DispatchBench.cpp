// One mouse move dispatched through 300 controls of a screen, against a plain vector of callbacks
// doing the same hit tests.

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Measures how long one cursor event takes to reach its control among 300 children of a root, and
// compares it with a loop over plain callbacks. Host supplies fixed answers so that a widget
// manager can exist without a real application. The controls tile the 800x600 root, and each
// counts the events it handles; after timing, the sum is checked against the iteration count. The
// callback version uses the same cells, cursor point and reverse order.
class Host : public Pax::WidgetHost {
public:
    int GetFrameTime() const override { return 10; }
    void SetCursorKind(int) override {}
    void ClearForeignCursor() override {}
    bool UpdateAppStep(bool*) override { return false; }
    bool RemoveDialog(int) override { return false; }
    Pax::DialogListener* GetDialogListener() override { return nullptr; }
    bool CopyToClipboard(const std::string&) override { return false; }
    std::string GetClipboard() override { return std::string(); }
    bool IsAppActive() const override { return true; }
    int GetAppWidth() const override { return 800; }
    int GetAppHeight() const override { return 600; }
};

// Must stay 20 * 15 for the grid from cell() to fill 800x600 exactly; control 299 sits at (760,
// 560).
constexpr int kControls = 300;

// The place of control i: a grid of 20 by 15 cells of 40 by 40 pixels.
corva::math::Point2<int> cell(int i) { return corva::math::Point2<int>((i % 20) * 40, (i / 20) * 40); }

// Wants cursor events over it; handles them.
class HitControl : public corva::fw::Control {
public:
    using Control::Control;
    // The cast gives null for events without a cursor position, and the && then refuses them
    // before position() is called.
    corva::fw::EventWanted test_event(const corva::fw::events::Event& e) override
    {
        auto c = dynamic_cast<const corva::fw::CursorEvent*>(&e);
        return c && hit_test(c->position());
    }
    corva::fw::EventHandled process_event(const corva::fw::events::Event&) override
    {
        ++hits;
        return true;
    }
    int hits = 0;
};

void BM_DispatchPositionEvent300Controls(benchmark::State& state)
{
    // Declaration order matters: the manager takes the host's address and the system the
    // manager's, so each is destroyed before what it points to.
    Host host;
    Pax::WidgetManager manager(&host);
    corva::fw::ScreenSystem system(&manager, nullptr);
    corva::fw::Control root;
    root.set_dimensions(corva::math::Dimensions2<int>(800, 600));
    std::vector<std::unique_ptr<HitControl>> controls;
    for (int i = 0; i < kControls; ++i) {
        controls.emplace_back(new HitControl(&root, "", corva::fw::lang_property_manager_id));
        controls.back()->set_position(cell(i));
        controls.back()->set_dimensions(corva::math::Dimensions2<int>(40, 40));
    }
    manager.AddWidget(root.widget());
    corva::fw::Input& input = system.input();
    // Point (410, 290) is in column 10, row 7, so control 150, whose cell starts at (400, 280), is
    // the one hit.
    input.set_cursor(410, 290);
    for (auto _ : state) {
        // A new event per iteration, so the receiver from the previous dispatch is not carried
        // over.
        corva::fw::PositionEvent e(&input, corva::math::Vector2<int>(1, 1));
        system.dispatch_event(e);
        benchmark::DoNotOptimize(e.receiver());
    }
    // The root is declared after the manager and dies first, so it is taken out while both exist.
    manager.RemoveWidget(root.widget());
    int total = 0;
    for (auto& c : controls)
        total += c->hits;
    // Catches a dispatch that reached no control or several, which would make the timing
    // meaningless.
    if (total != static_cast<int>(state.iterations()))
        state.SkipWithError("each dispatch must reach exactly one control");
}
BENCHMARK(BM_DispatchPositionEvent300Controls);

// The same hit tests as plain callbacks over rectangles, topmost first.
void BM_PlainCallbacks300(benchmark::State& state)
{
    struct Rect {
        int x, y, w, h;
    };
    std::vector<Rect> rects;
    std::vector<int> hits(kControls, 0);
    std::vector<std::function<bool(int, int)>> callbacks;
    for (int i = 0; i < kControls; ++i)
        rects.push_back(Rect{cell(i).x, cell(i).y, 40, 40});
    // The callbacks refer to rects and hits, which are declared earlier and so outlive them; i is
    // captured by value.
    for (int i = 0; i < kControls; ++i)
        callbacks.push_back([&rects, &hits, i](int px, int py) {
            const Rect& r = rects[i];
            // The parent's rectangle clips as in the control's hit test.
            if (px < r.x || px >= r.x + r.w || py < r.y || py >= r.y + r.h)
                return false;
            if (px < 0 || px >= 800 || py < 0 || py >= 600)
                return false;
            ++hits[i];
            return true;
        });
    int px = 410, py = 290;
    for (auto _ : state) {
        benchmark::DoNotOptimize(px);
        int receiver = -1;
        // The callback stands left of &&, so all 300 run even after a hit, and receiver keeps the
        // first match from the top.
        for (int i = kControls - 1; i >= 0; --i)
            if (callbacks[i](px, py) && receiver < 0)
                receiver = i;
        benchmark::DoNotOptimize(receiver);
    }
}
BENCHMARK(BM_PlainCallbacks300);

} // namespace

BENCHMARK_MAIN();
