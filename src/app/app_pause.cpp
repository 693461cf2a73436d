/*
 * Reduces the renderer's app events to two words, pause and resume, and calls the matching
 * callback for each.
 */
#include "src/app/app_pause.h"

namespace tavik::app {

std::optional<PauseWord> pause_word(engine::AppEvent event)
{
    switch (event) {
    case engine::AppEvent::FocusGained:
    case engine::AppEvent::Resumed:
        return PauseWord::Resumed;
    case engine::AppEvent::Paused:
        return PauseWord::Paused;
    case engine::AppEvent::FocusLost:
        break;
    }
    return std::nullopt;
}

engine::Connection hand_pauses(
    engine::Renderer& renderer, std::function<void()> paused, std::function<void()> resumed)
{
    // The callbacks move into the connected handler, which outlives this call.
    return renderer.app_event.connect(
        [paused = std::move(paused), resumed = std::move(resumed)](engine::AppEvent event) {
            // For a lost focus the optional is empty and equals neither word, so no callback runs.
            auto const word = pause_word(event);
            if (word == PauseWord::Paused && paused)
                paused();
            else if (word == PauseWord::Resumed && resumed)
                resumed();
        });
}

}
