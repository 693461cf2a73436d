#pragma once

// The app's pause and resume, as the server link tells the core of them: the window gaining focus, or the app
// resumed (its window restored on a desktop, brought back on a phone), is a resume; the app paused (its window
// minimised, sent to the background) is a pause. Losing focus alone is neither. Main thread.

#include "engine/draw/input.h"
#include "engine/draw/renderer.h"
#include "engine/scene/signal.h"

#include <functional>
#include <optional>

namespace tavik::app {

enum class PauseWord { Paused, Resumed };

// What an app event means to the core; none for a focus lost.
std::optional<PauseWord> pause_word(engine::AppEvent event);

// Hands the renderer's app events on as pauses and resumes while the connection lives.
[[nodiscard]] engine::Connection hand_pauses(
    engine::Renderer& renderer, std::function<void()> paused, std::function<void()> resumed);

}
