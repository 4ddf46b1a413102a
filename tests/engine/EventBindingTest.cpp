/*
 * Checks bindings that hold a handler in an event for as long as they live and then put the
 * previous handler back, singly or as a group. The events are plain std::function variables owned
 * by the test, and the handlers write their names into a string, so calling the event shows which
 * one it holds.
 */
#include "engine/EventBinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace oru;

namespace {

// Each handler writes its own name, so that the test sees which one the event holds.
std::function<void()> Writes(std::string& into, const char* name)
{
    // The string is captured by reference, so it must outlive every event that may still call the
    // handler.
    return [&into, name] { into = name; };
}

} // namespace

TEST(EventBinding, HandlesTheEventWhileItLivesAndPutsThePreviousHandlerBack)
{
    std::string fired;
    std::function<void()> event = Writes(fired, "logon");
    {
        TEventBinding<void()> binding(event, Writes(fired, "window"));
        EXPECT_TRUE(binding.Bound());
        event();
        EXPECT_EQ(fired, "window");
    }
    event();
    EXPECT_EQ(fired, "logon");

    // An event nobody handled is empty again afterwards.
    std::function<void()> unhandled;
    {
        TEventBinding<void()> binding(unhandled, Writes(fired, "window"));
        EXPECT_TRUE(unhandled);
    }
    EXPECT_FALSE(unhandled);
}

TEST(EventBinding, AMovedBindingRestoresOnceAndAReassignedOneFirstGivesItsEventBack)
{
    std::string fired;
    std::function<void()> event = Writes(fired, "logon");
    // Declared after the event so that it is destroyed first and never restores into a dead
    // variable.
    TEventBinding<void()> kept;
    {
        TEventBinding<void()> first(event, Writes(fired, "window"));
        kept = std::move(first);
        EXPECT_FALSE(first.Bound());
    }
    // The moved-from binding going gave nothing back.
    event();
    EXPECT_EQ(fired, "window");
    kept.Release();
    // A second release must leave the event as it is.
    kept.Release();
    event();
    EXPECT_EQ(fired, "logon");
}

TEST(EventBindings, ReleaseInReverseOrderSoAnEventBoundTwiceComesBackToWhatItWas)
{
    std::string fired;
    std::function<void()> event = Writes(fired, "logon");
    std::function<void(int)> work;
    TEventBindings bindings;
    bindings.Bind(event, Writes(fired, "window"));
    bindings.Bind(work, [&fired](int step) { fired = "work " + std::to_string(step); });
    bindings.Bind(event, Writes(fired, "dialog"));
    event();
    EXPECT_EQ(fired, "dialog");
    work(3);
    EXPECT_EQ(fired, "work 3");
    // The order matters for the event bound twice: undoing dialog gives window, then undoing
    // window gives logon. The other way round it would end at window.
    bindings.Release();
    EXPECT_TRUE(bindings.Empty());
    EXPECT_FALSE(work);
    event();
    EXPECT_EQ(fired, "logon");
}

TEST(EventBindings, AHandlerMayReleaseItsOwnBindingWhileItRuns)
{
    int calls = 0;
    std::function<void()> event;
    TEventBindings bindings;
    bindings.Bind(event, [&] {
        ++calls;
        // This empties the event while its own handler is running, so the handler and its captures
        // must stay alive until the call returns.
        bindings.Release();
    });
    event();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(event);
}

TEST(EventBindings, DismissLeavesTheEventsAlone)
{
    std::string fired;
    std::function<void()> event;
    {
        TEventBindings bindings;
        bindings.Bind(event, Writes(fired, "window"));
        // The saved handlers are given up, so destroying the group restores nothing.
        bindings.Dismiss();
    }
    ASSERT_TRUE(event);
    event();
    EXPECT_EQ(fired, "window");
}
