/*
 * Exercises the provider scope, then the menu tabs and some shared controls. The providers at the
 * top form a small graph over counter, which starts at 1: setting it in a scope rebuilds what
 * watches it, and listeners hear the new values. The providers are shared by the tests, but each
 * test makes its own ProviderScope, so a value set in one doesn't reach the next. The build and
 * dispose counts are plain globals and do carry over.
 */
#include "features/menu_tabs.h"
#include "providers/provider_scope.h"
#include "support/test_util.h"
#include "theme/varnoke_theme.h"
#include "widgets/shared_controls.h"

#include <gtest/gtest.h>

namespace varnoke {
namespace {

int builds = 0;
int disposed = 0;
const StateProvider<int> counter("counter", [](Ref&) { return 1; });
const Provider<int> doubled("doubled", [](Ref& ref) {
    ++builds;
    ref.onDispose([] { ++disposed; });
    return ref.watch(counter) * 2;
});
// The last argument makes the value go away once its last listener has cancelled.
const StateProvider<int> temporary("temporary", [](Ref&) { return 7; }, true);
const FutureProvider<int> later("later", [](Ref& ref) {
    return QtFuture::makeReadyFuture(ref.watch(counter) + 100);
});
// Whether the counter is odd: the same for 1, 3, 5 ...
int parityBuilds = 0;
const Provider<bool> odd("odd", [](Ref& ref) { return ref.watch(counter) % 2 == 1; });
// Watches odd and not counter, so it is rebuilt only when the parity flips: 1 to 3 leaves it
// alone, 3 to 4 doesn't.
const Provider<int> fromParity("fromParity", [](Ref& ref) {
    ++parityBuilds;
    return ref.watch(odd) ? 1 : 0;
});
// Makes one provider for each n and keeps it, so times(3) is the same object on every call.
const Family<int, Provider<int>> times([](const int& n) {
    return std::make_unique<Provider<int>>("times", [n](Ref& ref) { return ref.watch(counter) * n; });
});

TEST(ProviderScopeTest, WatchRebuildsAndListenersHear) {
    // Other tests read doubled too, so the counts are cleared before use.
    builds = disposed = 0;
    ProviderScope scope;
    EXPECT_EQ(scope.read(doubled), 2);
    std::vector<int> heard;
    auto sub = scope.listen(doubled, [&heard](const int& v) { heard.push_back(v); });
    scope.set(counter, 5);
    // listen() reports changes only: the 2 that was there before isn't heard, just 5 * 2 = 10.
    EXPECT_EQ(heard, std::vector<int>{10});
    scope.set(counter, 5);  // the same value notifies nobody
    EXPECT_EQ(heard, std::vector<int>{10});
    EXPECT_EQ(builds, 2);
    // The rebuild ran the onDispose of the first build; disposeAll() below runs that of the
    // second.
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(scope.read(times(3)), 15);
    EXPECT_EQ(&times(3), &times(3));
    scope.disposeAll();
    EXPECT_EQ(disposed, 2);
}

TEST(ProviderScopeTest, ARebuildGivingTheSameValueNotifiesNobody) {
    parityBuilds = 0;
    ProviderScope scope;
    std::vector<bool> heard;
    auto sub = scope.listen(odd, [&heard](const bool& v) { heard.push_back(v); });
    EXPECT_EQ(scope.read(fromParity), 1);
    scope.set(counter, 3);  // odd is rebuilt, still true: its dependents stay as they are
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(parityBuilds, 1);
    scope.set(counter, 4);
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_EQ(scope.read(fromParity), 0);
    EXPECT_EQ(parityBuilds, 2);
}

TEST(ProviderScopeTest, AutoDisposeDropsTheValueWhenNobodyListens) {
    ProviderScope scope;
    auto sub = scope.listen(temporary, [](const int&) {});
    scope.set(temporary, 9);
    EXPECT_EQ(scope.read(temporary), 9);
    sub.cancel();
    // The value is dropped from the event loop at the latest, so it gets a turn. contains() is
    // asked before read(), which would build the value anew from its start of 7.
    test::pump(10);
    EXPECT_FALSE(scope.contains(temporary));
    EXPECT_EQ(scope.read(temporary), 7);
}

TEST(ProviderScopeTest, FutureProviderLoadsAndReloads) {
    ProviderScope scope;
    std::vector<int> values;
    auto sub = scope.listenNow(later, [&values](const AsyncValue<int>& v) {
        // States without a value, such as loading, are skipped. The second entry must be 102, so
        // the old 101 may not be delivered again during the reload.
        if (v.hasValue()) values.push_back(v.value());
    });
    ASSERT_TRUE(test::waitUntil([&] { return values.size() == 1; }));
    EXPECT_EQ(values[0], 101);
    scope.set(counter, 2);
    ASSERT_TRUE(test::waitUntil([&] { return values.size() == 2; }));
    EXPECT_EQ(values[1], 102);
}

TEST(ProviderScopeTest, OverridesAndScopeLookup) {
    // The override replaces counter's start value in this scope, and doubled follows: 21 * 2 = 42.
    ProviderScope scope({counter.overrideWith([](Ref&) { return 21; })});
    EXPECT_EQ(scope.read(doubled), 42);
    QWidget host;
    auto* child = new QWidget(&host);
    scope.attachTo(&host);
    // The scope is found from a child through its parent, even though the child was made before
    // the scope was attached.
    EXPECT_EQ(ProviderScope::of(child), &scope);
    QWidget outside;
    EXPECT_EQ(ProviderScope::of(&outside), nullptr);
}

TEST(MenuTabsTest, ListsAndTargets) {
    EXPECT_EQ(menuTabs(false), (QList<MenuTab>{MenuTab::today, MenuTab::sell, MenuTab::bills, MenuTab::customers,
                                              MenuTab::products}));
    // Jobs comes in at index 2, after sell, which moves products from 4 to 5.
    EXPECT_EQ(menuTabs(true).indexOf(MenuTab::jobs), 2);
    EXPECT_EQ(menuTabs(true).indexOf(MenuTab::products), 5);
    EXPECT_EQ(navTarget(MenuTab::jobs), "nav-jobs");
    EXPECT_EQ(toString(MenuTab::sell), "MenuTab.sell");
}

TEST(SharedControlsTest, PaddingColoursAndToolbar) {
    // The space left over is halved, (1000 - 848) / 2 = 76. At 800 the column doesn't fit, and the
    // sides keep 16.
    EXPECT_EQ(centredColumnPadding(1000, 848), QMargins(76, 16, 76, 16));
    EXPECT_EQ(centredColumnPadding(800, 848), QMargins(16, 16, 16, 16));
    QWidget plain;
    EXPECT_EQ(varnokeColorsOf(&plain), VarnokeColors{});
    VarnokeColors c;
    EXPECT_EQ(c.lerp(nullptr, 0.5), c);
    QWidget window;
    window.resize(700, 400);
    // 700 is the narrowest width that still has room for words.
    EXPECT_TRUE(roomForToolbarWords(&window));
    window.resize(699, 400);
    EXPECT_FALSE(roomForToolbarWords(&window));
    auto* b = toolbarButton(KolvIcon::refresh, "Refresh", {}, false, &window);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->toolTip(), "Refresh");
}

} // namespace
} // namespace varnoke
