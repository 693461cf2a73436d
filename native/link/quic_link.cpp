/*
 * Runs one client connection on a thread of its own and lets the owner steer it through a block of
 * shared state under a mutex. The owner's calls only change that state and signal the wake-up;
 * run() picks the changes up at the top of its loop, feeds them to the connection and publishes
 * frames and phase changes back. Both sides may end the link, and whichever does so first decides
 * the phase and the reason. The shared state is held by shared_ptr, because the thread can outlive
 * the QuicLink that started it.
 */
#include "native/link/quic_link.h"

#include "engine/os/log.h"
#include "native/link/connection.h"
#include "native/link/framing.h"
#include "native/link/pin.h"
#include "native/link/udp.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace native {

namespace {

enum class Phase { Idle, Dialling, Open, Closed, Failed, Refused };

// Datagrams read in one go before the link looks at its owner's requests again.
constexpr int READS_PER_WAKE = 64;
// No UDP payload reaches this size, so a datagram is never cut short by the buffer.
constexpr std::size_t DATAGRAM_BYTES = 65'536;

}

// What the owner and the link's thread share, under the mutex.
struct QuicLink::Shared {
    std::mutex mutex;
    Phase phase { Phase::Idle };
    std::string reason;
    bool was_open { false };
    // True only around the name lookup, the one stretch in which the thread reacts neither to the
    // wake-up nor to the deadline; state() and the destructor then act in its place.
    bool looking_up { false };
    std::vector<engine::Bytes> inbox;
    std::vector<engine::Bytes> outbox;
    // Bytes of frames the owner has taken, headers included, that the thread has not yet passed to
    // the connection.
    std::uint64_t credit { 0 };
    bool close_asked { false };
    std::atomic<double> rtt { 0.0 };
    std::atomic<bool> done { false }; // the link's thread has returned
    quic::Wake wake;

    // The fields from here on are written by open() before the thread starts and stay unchanged
    // after that, which is why run() reads them without the lock.
    std::string host;
    std::uint16_t port { 0 };
    std::string pin;
    QuicTimeouts timeouts;
    quic::Timestamp deadline { quic::NEVER };

    // The end the link's thread found, unless the owner ended the link first.
    void finish(Phase end, std::string why)
    {
        // Takes the mutex itself, so a caller must not hold it already.
        std::lock_guard lock(mutex);
        if (phase == Phase::Dialling || phase == Phase::Open) {
            phase = end;
            reason = std::move(why);
        }
    }

    std::string no_answer() const { return "no answer within " + std::to_string(timeouts.handshake.count()) + " ms"; }
};

namespace {

Phase phase_of(quic::Ending ending)
{
    switch (ending) {
    case quic::Ending::Closed:
        return Phase::Closed;
    case quic::Ending::Refused:
        return Phase::Refused;
    default:
        return Phase::Failed;
    }
}

// Hands the owner what the connection has: its frames, its opening, its end (in that order, under one lock, so
// an end is never seen before the frames that came ahead of it).
bool publish(QuicLink::Shared& shared, quic::Connection& connection)
{
    // Frames are taken out before the lock, so the owner is kept waiting only while they are moved
    // into the inbox.
    auto frames = connection.take_frames();
    shared.rtt.store(connection.rtt_ms());
    std::lock_guard lock(shared.mutex);
    for (auto& frame : frames)
        shared.inbox.push_back(std::move(frame));
    // A connection may open and end between two calls. The phase then passes through Open within
    // this one lock, and was_open is what keeps the opening visible to state().
    if (connection.is_open() && shared.phase == Phase::Dialling) {
        shared.phase = Phase::Open;
        shared.was_open = true;
    }
    if (connection.ending() == quic::Ending::None)
        return true;
    // After the owner's close() the phase is Closed already, and the connection's own ending no
    // longer replaces it or its reason.
    if (shared.phase == Phase::Dialling || shared.phase == Phase::Open) {
        shared.phase = phase_of(connection.ending());
        shared.reason = connection.reason();
    }
    return false;
}

// Closed links whose threads still see their last frames acknowledged (at most CLOSE_LINGER_NS): the owner
// does not wait for them, and they are joined before the process ends.
class Lingering {
public:
    ~Lingering()
    {
        for (auto& [thread, shared] : m_threads)
            thread.join();
    }

    void keep(std::thread thread, std::shared_ptr<QuicLink::Shared> shared)
    {
        // Each new arrival first clears out the threads that have finished, so the list does not
        // grow with the number of links ever closed. Joining under the lock is brief, since done
        // is set as the last step of run().
        std::lock_guard lock(m_mutex);
        std::erase_if(m_threads, [](auto& kept) {
            if (!kept.second->done)
                return false;
            kept.first.join();
            return true;
        });
        m_threads.emplace_back(std::move(thread), std::move(shared));
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<QuicLink::Shared>>> m_threads;
};

Lingering& lingering()
{
    // Being a static local, it is destroyed at normal process exit, and its destructor joins what
    // is left.
    static Lingering threads;
    return threads;
}

void run(std::shared_ptr<QuicLink::Shared> shared)
{
    // Sets done on every way out of run(). It is declared before the other locals and so destroyed
    // after them: once done reads true, the connection and its socket are gone.
    struct Done {
        QuicLink::Shared& shared;
        ~Done() { shared.done = true; }
    } done { *shared };
    {
        std::lock_guard lock(shared->mutex);
        shared->looking_up = true;
    }
    auto found = quic::resolve(shared->host, shared->port);
    {
        std::lock_guard lock(shared->mutex);
        shared->looking_up = false;
        // While the lookup ran, the owner may have closed the link, or state() may have failed it
        // for passing the deadline. The phase is then final and nothing is dialled.
        if (shared->close_asked || shared->phase != Phase::Dialling)
            return;
    }
    if (!found.ok())
        return shared->finish(Phase::Failed, found.detail());
    // The lookup counts against the handshake time, so a slow one can leave nothing for the
    // dialling.
    if (quic::now() >= shared->deadline)
        return shared->finish(Phase::Failed, shared->no_answer());

    // Starts as a failure, so that an empty list of addresses also ends in the failed branch
    // below.
    engine::Result<quic::Connected> connected = engine::Result<quic::Connected>::failure("socket");
    quic::Address remote;
    // Connecting a UDP socket sends nothing: success means only that the system accepts the
    // address. A later address is tried when this step fails, not when the server stays silent.
    for (auto const& address : found.value()) {
        connected = quic::connect_udp(address);
        remote = address;
        if (connected.ok())
            break;
    }
    if (!connected.ok())
        return shared->finish(Phase::Failed, connected.detail());
    int const socket = connected->socket.get();
    // A connected UDP socket hears the system say that nothing listens at the server's port.
    bool unreachable = false;
    // The flag is only noted here, because the sender is called from inside the connection; the
    // loop acts on it on its next turn.
    auto sender = [socket, &unreachable](quic::Address const&, std::span<std::uint8_t const> datagram) {
        if (quic::send_datagram(socket, nullptr, datagram) == ECONNREFUSED)
            unreachable = true;
    };
    auto made
        = quic::Connection::dial({ connected->local, remote, shared->pin, shared->timeouts, shared->deadline }, sender);
    if (!made.ok())
        return shared->finish(Phase::Failed, made.detail());
    quic::Connection& connection = *made.value();

    connection.write(quic::now());
    std::vector<std::uint8_t> datagram(DATAGRAM_BYTES);
    for (;;) {
        std::vector<engine::Bytes> frames;
        std::uint64_t credit = 0;
        bool close = false;
        {
            std::lock_guard lock(shared->mutex);
            // Requests are swapped out under the lock and carried out after it, so network work
            // never holds up the owner.
            frames.swap(shared->outbox);
            credit = std::exchange(shared->credit, 0);
            close = shared->close_asked;
        }
        for (auto const& frame : frames)
            connection.queue(frame);
        connection.consumed(credit);
        // Frames are queued before the close, so those sent ahead of close() still belong to the
        // stream. close_asked stays true from then on, and closing() keeps the close from being
        // started twice.
        if (close && !connection.closing())
            connection.close(quic::now());
        else if (!frames.empty() || credit > 0)
            connection.write(quic::now());

        // Publishing first hands over frames that came before the error. If that already recorded
        // an end, finish() leaves it as it is.
        if (unreachable) {
            bool const opened = connection.is_open();
            publish(*shared, connection);
            return shared->finish(Phase::Failed,
                opened ? "the server stopped answering (nothing listens at " + remote.text() + " any more)"
                       : "nothing answers at " + remote.text());
        }
        if (!publish(*shared, connection))
            return;

        quic::Timestamp const due = connection.expiry();
        quic::Timestamp const at = quic::now();
        // A timer that is already due gives a wait of zero, so the turn goes straight on to it.
        if (quic::wait_for(socket, shared->wake, std::chrono::nanoseconds(due > at ? due - at : 0))) {
            for (int i = 0; i < READS_PER_WAKE && connection.ending() == quic::Ending::None; ++i) {
                ssize_t const got = ::recv(socket, datagram.data(), datagram.size(), 0);
                if (got < 0) {
                    // Other errors, such as an empty socket, just end this round of reading.
                    if (errno == ECONNREFUSED)
                        unreachable = true;
                    break;
                }
                connection.read(remote, { datagram.data(), static_cast<std::size_t>(got) }, quic::now());
            }
            // One write after the whole round answers up to 64 datagrams together.
            connection.write(quic::now());
        }
        // Checked whether or not anything was read, so steady traffic cannot hold the timers back.
        if (quic::now() >= connection.expiry())
            connection.expire(quic::now());
    }
}

}

QuicLink::QuicLink(QuicTimeouts timeouts)
    : m_timeouts(timeouts)
    , m_shared(std::make_shared<Shared>())
{
}

QuicLink::~QuicLink()
{
    // Sets close_asked, which makes the thread leave its loop in order, or return right after a
    // lookup.
    close();
    if (!m_thread.joinable())
        return;
    bool looking_up = false;
    {
        std::lock_guard lock(m_shared->mutex);
        looking_up = m_shared->looking_up;
    }
    // A name lookup cannot be cut short: the thread ends by itself once it returns, touching only what it
    // shares. A closing link may still wait for its last acknowledgements, on its own time.
    if (looking_up)
        m_thread.detach();
    else if (m_shared->done)
        m_thread.join();
    else
        lingering().keep(std::move(m_thread), m_shared);
}

bool QuicLink::open(std::string const& host, std::int64_t port, std::string const& pin)
{
    // Used for failures found before the thread exists.
    auto refuse = [this](std::string why) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->phase = Phase::Failed;
        m_shared->reason = std::move(why);
        return false;
    };
    if (m_dialled)
        return false;
    // Set before the checks, so a refused open() uses the link up as well.
    m_dialled = true;
    if (host.empty())
        return refuse("no host to dial");
    // Tested on the wide integer, before the cast to 16 bits: 65616 would otherwise turn into port
    // 80.
    if (port < 1 || port > 65535)
        return refuse("the port " + std::to_string(port) + " is not within 1..65535");
    auto normal = normal_pin(pin);
    if (!normal)
        return refuse(
            pin.empty() ? "no pin: the server cannot be told from any other" : "the pin is not 64 hexadecimal digits");
    if (!m_shared->wake.valid())
        return refuse("cannot make the link's wake-up");
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->host = host;
        m_shared->port = static_cast<std::uint16_t>(port);
        m_shared->pin = *normal;
        m_shared->timeouts = m_timeouts;
        // Milliseconds to nanoseconds: a handshake timeout of 5000 gives a deadline 5,000,000,000
        // ns from now.
        m_shared->deadline = quic::now() + static_cast<quic::Timestamp>(m_timeouts.handshake.count()) * 1'000'000;
        // Must be set before the thread starts, since run() gives up after the lookup unless the
        // phase is Dialling.
        m_shared->phase = Phase::Dialling;
    }
    m_thread = std::thread(run, m_shared);
    return true;
}

std::string QuicLink::state()
{
    std::lock_guard lock(m_shared->mutex);
    Shared& shared = *m_shared;
    // The thread cannot watch the clock while the system looks the name up; the owner's clock does.
    if (shared.phase == Phase::Dialling && shared.looking_up && quic::now() >= shared.deadline) {
        shared.phase = Phase::Failed;
        shared.reason = shared.no_answer() + " (the name lookup has not ended)";
    }
    // If the link opened and failed between two calls, this call still says open and the next one
    // says failed.
    if (shared.was_open && !m_shown_open) {
        m_shown_open = true;
        return std::string(OPEN);
    }
    switch (shared.phase) {
    case Phase::Dialling:
        return std::string(DIALLING);
    case Phase::Open:
        m_shown_open = true;
        return std::string(OPEN);
    case Phase::Failed:
        return std::string(FAILED);
    case Phase::Refused:
        return std::string(REFUSED);
    // Closed, and also Idle: a link that has not dialled yet reads as closed.
    default:
        return std::string(CLOSED);
    }
}

std::string QuicLink::reason()
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->reason;
}

void QuicLink::send(std::string const& text)
{
    // A text of exactly 4,194,304 bytes still passes.
    if (text.size() > MAX_FRAME_BYTES) {
        engine::fault("link: a frame of " + std::to_string(text.size()) + " bytes is over the limit of "
            + std::to_string(MAX_FRAME_BYTES) + "; it is not sent");
        return;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->phase != Phase::Open)
            return;
        m_shared->outbox.emplace_back(text.begin(), text.end());
    }
    m_shared->wake.signal();
}

std::vector<engine::Bytes> QuicLink::poll()
{
    std::vector<engine::Bytes> frames;
    {
        std::lock_guard lock(m_shared->mutex);
        frames.swap(m_shared->inbox);
        // Counts what the frame took up on the stream: 100 bytes of payload give back 104.
        for (auto const& frame : frames)
            m_shared->credit += FRAME_HEADER_BYTES + frame.size();
    }
    if (!frames.empty())
        m_shared->wake.signal();
    return frames;
}

void QuicLink::close()
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->phase != Phase::Dialling && m_shared->phase != Phase::Open) {
            // No thread runs for an idle link, so there is nothing to wake.
            if (m_shared->phase == Phase::Idle)
                m_shared->phase = Phase::Closed;
            return;
        }
        // Set here and not left to the thread, so state() says closed at once, while the thread
        // goes on to finish the connection.
        m_shared->phase = Phase::Closed;
        m_shared->reason = "closed by this end";
        m_shared->close_asked = true;
    }
    m_shared->wake.signal();
}

double QuicLink::rtt_ms()
{
    return m_shared->rtt.load();
}

}
