/*
 * Checks that a signal calls its listeners in the order they were connected, and that connections
 * can change, or the signal itself can die, while an emit is running. A connection owns its
 * listener's place: ending or reassigning the connection removes the listener, unless it was
 * released first. Most tests let the listeners write to a log and compare it after each emit.
 */
#include "engine/scene/signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using engine::Connection;
using engine::Signal;
using Log = std::vector<std::string>;

TEST(Signal, CallsListenersInOrderWithTheSameArguments)
{
    Signal<std::string const&, int> said;
    Log log;
    auto a = said.connect([&](std::string const& word, int n) { log.push_back("a " + word + std::to_string(n)); });
    auto b = said.connect([&](std::string const& word, int n) { log.push_back("b " + word + std::to_string(n)); });
    said.emit(std::string("x"), 1);
    EXPECT_EQ(log, (Log { "a x1", "b x1" }));
}

namespace {

struct Listeners {
    Signal<> signal;
    Log log;
    // Kept next to the signal so that an action can disconnect any listener or store a new one in
    // d, where it stays connected for the second emit.
    Connection a, b, c, d;
};

}

TEST(Signal, ChangesDuringAnEmit)
{
    struct Case {
        char const* what;
        // Done by listener A during the first emit only; B and C come after A.
        std::function<void(Listeners&)> act;
        Log first_emit;
        Log second_emit;
    };
    // In the last row the outer A is logged first, then the inner emit runs A, B and C to the end,
    // and only then does the outer emit go on with B and C.
    Case const cases[] = {
        { "A disconnects itself", [](Listeners& l) { l.a.disconnect(); }, { "A", "B", "C" }, { "B", "C" } },
        { "A disconnects C", [](Listeners& l) { l.c.disconnect(); }, { "A", "B" }, { "A", "B" } },
        { "A connects D: not called until the next emit",
            [](Listeners& l) { l.d = l.signal.connect([&l] { l.log.push_back("D"); }); }, { "A", "B", "C" },
            { "A", "B", "C", "D" } },
        { "A emits again: the inner emit runs inside A", [](Listeners& l) { l.signal.emit(); },
            { "A", "A", "B", "C", "B", "C" }, { "A", "B", "C" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Listeners l;
        bool first = true;
        l.a = l.signal.connect([&] {
            l.log.push_back("A");
            // The flag is cleared before the action runs. In the row that emits again, A would
            // otherwise call itself without end.
            if (std::exchange(first, false))
                c.act(l);
        });
        l.b = l.signal.connect([&] { l.log.push_back("B"); });
        l.c = l.signal.connect([&] { l.log.push_back("C"); });

        l.signal.emit();
        EXPECT_EQ(l.log, c.first_emit);
        l.log.clear();
        l.signal.emit();
        EXPECT_EQ(l.log, c.second_emit);
    }
}

TEST(Signal, ConnectionsEndWithTheirObjectUnlessReleased)
{
    Signal<int> signal;
    int scoped = 0;
    int released = 0;
    int replaced = 0;
    {
        auto c = signal.connect([&](int n) { scoped += n; });
        signal.emit(1);
        EXPECT_TRUE(c.connected());
    }
    {
        auto c = signal.connect([&](int n) { released += n; });
        // Releasing gives up control but not the listener: it stays connected after c is gone, and
        // the later emit of 10 still reaches it.
        c.release();
        EXPECT_FALSE(c.connected());
    }
    auto c = signal.connect([&](int n) { replaced += n; });
    c = signal.connect([](int) {});
    signal.emit(10);
    EXPECT_EQ(scoped, 1);
    EXPECT_EQ(released, 10);
    EXPECT_EQ(replaced, 0) << "assigning over a connection disconnects the old listener";
    // Left are the released listener and the empty one assigned to c. The scoped one ended with
    // its block, and the replaced one with the assignment.
    EXPECT_EQ(signal.listener_count(), 2u);

    signal.disconnect_all();
    EXPECT_FALSE(c.connected());
}

TEST(Signal, OutlivingOrDestroyingTheSignalIsSafe)
{
    Connection survivor;
    Log log;
    {
        auto signal = std::make_unique<Signal<>>();
        survivor = signal->connect([&] {
            log.push_back("first");
            // Destroys the signal in the middle of its own emit, so emit must not touch the
            // signal's members once this listener returns.
            signal.reset();
        });
        auto second = signal->connect([&] { log.push_back("second"); });
        second.release();
        signal->emit();
    }
    EXPECT_EQ(log, Log { "first" }) << "a signal destroyed by a listener calls no one after it";
    EXPECT_FALSE(survivor.connected());
    // The signal is long gone, so this call must find nothing to do and must not reach into freed
    // memory.
    survivor.disconnect();
}
