/*
 * Puts finished frames into an SDL window and turns SDL's event queue into the engine's events.
 * open() starts SDL's video and makes the window, and the destructor undoes both. present() copies
 * a frame into the window's surface, while poll() drains the queue: input goes to the caller's
 * list, focus and pause changes wait in m_app_events until take_app_events() collects them. Finger
 * numbers live in one map for the whole process, not in the window object.
 */
#include "engine/draw/window_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <utility>
#include <map>

namespace engine {

namespace {

// Fingers get small numbers from 0 while they touch, lowest free first.
std::map<SDL_FingerID, int>& fingers()
{
    static std::map<SDL_FingerID, int> active;
    return active;
}

// Looks a finger up by SDL's id and gives a new one the lowest number not in use. With two fingers
// down as 0 and 1, lifting the first frees 0; the next finger gets 0 while the other stays 1.
int finger_index(SDL_FingerID id, bool down)
{
    auto& active = fingers();
    if (auto it = active.find(id); it != active.end()) {
        int index = it->second;
        // The number is read before the entry goes, so the lifting event still carries it.
        if (!down)
            active.erase(it);
        return index;
    }
    int index = 0;
    while (std::any_of(active.begin(), active.end(), [index](auto const& f) { return f.second == index; }))
        ++index;
    // A lift of a finger that was not known gets a number but leaves no entry behind, which would
    // hold that number for good.
    if (down)
        active.emplace(id, index);
    return index;
}

}

Result<std::unique_ptr<WindowDisplay>> WindowDisplay::open(std::string const& title, int width, int height)
{
    using R = Result<std::unique_ptr<WindowDisplay>>;
    // The app handles its own signals; SDL must not turn Ctrl+C into a window event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return R::failure("no_video", SDL_GetError());
    // With no display to reach SDL falls back to drivers that show nothing; nobody would see such a window.
    std::string_view const driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        // No WindowDisplay exists yet to do this in its destructor, so each failure after the
        // start of SDL's video has to end it here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return R::failure(
            "no_display", "no display could be opened, and SDL fell back to its " + std::string(driver) + " driver");
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        std::max(width, 1), std::max(height, 1), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        // Copied before the video is shut down, because SDL's error text sits in a buffer that
        // later SDL calls may overwrite.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return R::failure("no_window", why);
    }
    // SDL may make the window anew when its pixel surface is first asked for; asking now keeps that from
    // happening once the app runs.
    SDL_GetWindowSurface(window);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WindowDisplay>(new WindowDisplay(window));
}

WindowDisplay::WindowDisplay(SDL_Window* window)
    : m_window(window)
{
}

WindowDisplay::~WindowDisplay()
{
    // The cursor and the window belong to SDL's video, so both go before it is shut down.
    if (m_cursor)
        SDL_FreeCursor(m_cursor);
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int WindowDisplay::width() const
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return w;
}

int WindowDisplay::height() const
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return h;
}

void WindowDisplay::present(Texture const& frame)
{
    // Asked for at every frame, because SDL drops the old surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface || frame.width() == 0 || frame.height() == 0)
        return;
    // Only the part that both share is copied, from the top left corner: a 640 × 480 frame in an
    // 800 × 500 window fills 640 × 480 and leaves the rest of the surface alone.
    int w = std::min(surface->w, frame.width());
    int h = std::min(surface->h, frame.height());
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    // The frame is opaque, so its premultiplied words are plain ARGB.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame.pixels().data(), frame.width() * 4, surface->format->format,
        surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(m_window);
}

// Empties the queue in one call. In the outer switch, "continue" drops an SDL event from the input
// list and "break" leads to the push at the bottom. A quit only clears the result; the events
// behind it are still read and handed out.
bool WindowDisplay::poll(std::vector<InputEvent>& events)
{
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent event;
        switch (e.type) {
        case SDL_QUIT:
            open = false;
            continue;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m_app_events.push_back(AppEvent::FocusGained);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m_app_events.push_back(AppEvent::FocusLost);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                // Only a real change is told: exchange() returns the old state, so a second
                // minimise adds no second Paused, and maximising a window that was not minimised
                // adds no Resumed.
                if (!std::exchange(m_minimised, true))
                    m_app_events.push_back(AppEvent::Paused);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                if (std::exchange(m_minimised, false))
                    m_app_events.push_back(AppEvent::Resumed);
                break;
            default:
                break;
            }
            continue;
        // Phones: the app goes to the background and comes back.
        case SDL_APP_DIDENTERBACKGROUND:
            m_app_events.push_back(AppEvent::Paused);
            continue;
        case SDL_APP_DIDENTERFOREGROUND:
            m_app_events.push_back(AppEvent::Resumed);
            continue;
        case SDL_MOUSEMOTION:
            event.kind = InputEvent::Kind::MouseMotion;
            event.position = { double(e.motion.x), double(e.motion.y) };
            event.relative = { double(e.motion.xrel), double(e.motion.yrel) };
            // SDL also makes mouse events out of touches. The mark tells these from a real mouse,
            // so that one touch need not be handled twice.
            event.emulated = e.motion.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.kind = InputEvent::Kind::MouseButton;
            event.position = { double(e.button.x), double(e.button.y) };
            event.button = e.button.button;
            event.pressed = e.type == SDL_MOUSEBUTTONDOWN;
            event.emulated = e.button.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEWHEEL: {
            event.kind = InputEvent::Kind::MouseWheel;
            int x = 0;
            int y = 0;
            // The wheel event is given the pointer's position as SDL last recorded it.
            SDL_GetMouseState(&x, &y);
            event.position = { double(x), double(y) };
            // The precise values keep the fractions that smooth wheels and touchpads report.
            event.relative = { e.wheel.preciseX, e.wheel.preciseY };
            event.emulated = e.wheel.which == SDL_TOUCH_MOUSEID;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            bool motion = e.type == SDL_FINGERMOTION;
            event.kind = motion ? InputEvent::Kind::TouchDrag : InputEvent::Kind::Touch;
            // SDL gives finger positions and movements as fractions of the window, so they are
            // scaled to its size: x 0.25 in a window 800 wide becomes 200.
            double w = width();
            double h = height();
            event.position = { e.tfinger.x * w, e.tfinger.y * h };
            event.relative = { e.tfinger.dx * w, e.tfinger.dy * h };
            event.pressed = e.type != SDL_FINGERUP;
            // Movement counts as down here, so only a lift frees the finger's number.
            event.finger = finger_index(e.tfinger.fingerId, e.type != SDL_FINGERUP);
            // The opposite case to the mouse: a touch that SDL made out of mouse input.
            event.emulated = e.tfinger.touchId == SDL_MOUSE_TOUCHID;
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = InputEvent::Kind::Key;
            // The name comes from the key code, which follows the keyboard layout and not the
            // key's place on the board.
            event.key = SDL_GetKeyName(e.key.keysym.sym);
            event.pressed = e.type == SDL_KEYDOWN;
            event.repeat = e.key.repeat != 0;
            break;
        default:
            continue;
        }
        events.push_back(std::move(event));
    }
    return open;
}

// Appends to what the caller's list already holds, then clears the store, so each event is handed
// out once.
void WindowDisplay::take_app_events(std::vector<AppEvent>& events)
{
    events.insert(events.end(), m_app_events.begin(), m_app_events.end());
    m_app_events.clear();
}

double WindowDisplay::refresh_rate() const
{
    SDL_DisplayMode mode;
    int index = SDL_GetWindowDisplayIndex(m_window);
    // SDL reports a rate of 0 when it does not know it; that and a failed query both give -1.
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0)
        return -1.0;
    return mode.refresh_rate;
}

void WindowDisplay::set_mouse_visible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Shows the picture as the pointer. No picture, an empty one or a failure in SDL brings back the
// system's default pointer.
void WindowDisplay::set_cursor(Image const* picture, Vec2 hotspot)
{
    SDL_Cursor* made = nullptr;
    if (picture && !picture->is_empty()) {
        // The surface borrows the picture's bytes instead of copying them. The cursor gets its own
        // copy, so the surface can be freed right after.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture->bytes().data()),
            picture->width(), picture->height(), 32, picture->width() * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            // SDL refuses a hotspot outside the picture, so it is held inside: 40 in a picture 32
            // wide becomes 31.
            int hx = std::clamp(static_cast<int>(hotspot.x), 0, picture->width() - 1);
            int hy = std::clamp(static_cast<int>(hotspot.y), 0, picture->height() - 1);
            made = SDL_CreateColorCursor(surface, hx, hy);
            SDL_FreeSurface(surface);
        }
    }
    // The new cursor is set before the old one is freed, so the one in use is not the one being
    // destroyed.
    SDL_SetCursor(made ? made : SDL_GetDefaultCursor());
    if (m_cursor)
        SDL_FreeCursor(m_cursor);
    m_cursor = made;
}

std::uint64_t WindowDisplay::x11_window() const
{
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the struct the caller was built with, so it
    // must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<std::uint64_t>(info.info.x11.window);
}

}
