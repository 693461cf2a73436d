#pragma once

// Signals: synchronous calls from one sender to the listeners connected to it, in the order they connected.
//
// Re-entrancy, which listeners often need (a one-shot listener disconnects itself, a listener emits again):
// - a listener connected during an emit is not called by that emit (nor by the emits already running);
// - a listener disconnected during an emit is not called afterwards, not even by the emit that is running;
// - a listener may emit the same signal again: the inner emit calls every listener connected at its start;
// - the signal may be destroyed by one of its listeners: the running emits stop there.
// Signals and connections belong to the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

class SignalCore {
public:
    virtual ~SignalCore() = default;
    virtual void disconnect(std::uint64_t id) = 0;
    virtual bool connected(std::uint64_t id) const = 0;
};

}

// One listener's place on a signal. Destroying the connection disconnects the listener; `release()` keeps the
// listener connected for the signal's whole life instead. Outliving the signal is safe.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SignalCore> core, std::uint64_t id)
        : m_core(std::move(core))
        , m_id(id)
    {
    }
    ~Connection() { disconnect(); }

    Connection(Connection&& other) noexcept
        : m_core(std::move(other.m_core))
        , m_id(std::exchange(other.m_id, 0))
    {
    }
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_core = std::move(other.m_core);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    // True while the listener is connected through this object.
    bool connected() const
    {
        auto core = m_core.lock();
        return core && core->connected(m_id);
    }

    void disconnect()
    {
        if (auto core = m_core.lock())
            core->disconnect(m_id);
        m_core.reset();
        m_id = 0;
    }

    // The listener stays connected until the signal goes; this object no longer controls it.
    void release()
    {
        m_core.reset();
        m_id = 0;
    }

private:
    std::weak_ptr<detail::SignalCore> m_core;
    std::uint64_t m_id { 0 };
};

template<typename... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    ~Signal() { m_core->close(); }
    Signal(Signal const&) = delete;
    Signal& operator=(Signal const&) = delete;

    Connection connect(Listener listener)
    {
        auto slot = std::make_shared<Slot>(Slot { ++m_core->next_id, std::move(listener), true });
        m_core->slots.push_back(slot);
        return Connection(m_core, slot->id);
    }

    // Calls each listener with the arguments, as lvalues, so every listener sees the same values.
    template<typename... Given>
    void emit(Given&&... args)
    {
        // Held by this call, so a listener that destroys the signal leaves the loop something to look at.
        std::shared_ptr<Core> core = m_core;
        std::size_t const count = core->slots.size();
        ++core->emitting;
        for (std::size_t i = 0; i < count && !core->closed; ++i) {
            std::shared_ptr<Slot> slot = core->slots[i];
            if (slot->connected)
                slot->listener(args...);
        }
        if (--core->emitting == 0)
            core->compact();
    }

    std::size_t listener_count() const
    {
        std::size_t n = 0;
        for (auto const& slot : m_core->slots)
            n += slot->connected ? 1 : 0;
        return n;
    }

    void disconnect_all()
    {
        for (auto const& slot : m_core->slots)
            slot->connected = false;
        m_core->compact();
    }

private:
    struct Slot {
        std::uint64_t id;
        Listener listener;
        bool connected;
    };

    struct Core final : detail::SignalCore {
        std::vector<std::shared_ptr<Slot>> slots;
        std::uint64_t next_id { 0 };
        int emitting { 0 };
        bool closed { false };

        void disconnect(std::uint64_t id) override
        {
            for (auto const& slot : slots) {
                if (slot->id == id)
                    slot->connected = false;
            }
            compact();
        }

        bool connected(std::uint64_t id) const override
        {
            for (auto const& slot : slots) {
                if (slot->id == id)
                    return slot->connected;
            }
            return false;
        }

        // Slots leave the list only between emits, so a running emit's indices stay valid.
        void compact()
        {
            if (emitting > 0)
                return;
            std::erase_if(slots, [](auto const& slot) { return !slot->connected; });
        }

        void close()
        {
            closed = true;
            for (auto const& slot : slots)
                slot->connected = false;
            compact();
        }
    };

    std::shared_ptr<Core> m_core { std::make_shared<Core>() };
};

}
