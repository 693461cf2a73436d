/*
 * Passes interface sounds to every MatchSound in the "sound" group of the node's own tree, and
 * picks the word for a button. A node that is null or outside a tree makes no sound.
 */
#include "src/app/ui_sound.h"

#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"

namespace tavik::app {

namespace {

template<typename Call>
void each_sound(engine::Node const* node, Call const& call)
{
    if (!node || !node->tree())
        return;
    for (engine::Node* member : node->tree()->nodes_in_group(native::groups::SOUND)) {
        // Group members of another type are skipped.
        if (auto* sound = dynamic_cast<native::MatchSound*>(member))
            call(*sound);
    }
}

}

void UiSound::play(engine::Node const* node, std::string_view word)
{
    std::string const said(word);
    each_sound(node, [&said](native::MatchSound& sound) { sound.ui(said); });
}

void UiSound::hover(engine::Button* button)
{
    each_sound(button, [button](native::MatchSound& sound) { sound.hovered(button); });
}

void UiSound::voice(engine::Button& button, std::string word)
{
    button.meta().set(SOUND, std::move(word));
}

std::string UiSound::word_of(engine::Button const& button)
{
    // An empty own word counts as none, so the button falls back to its default.
    if (auto const* own = button.meta().get(SOUND).if_string(); own && !own->empty())
        return *own;
    return std::string(button.toggle_mode() ? TOGGLE : CLICK);
}

}
