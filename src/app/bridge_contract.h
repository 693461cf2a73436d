#pragma once

// What the application frame uses of the `Bridge` node, the game's door to the web page around it: the page
// address and its query keys, the page's language, whether the build is public, the boot loader's ready call,
// and the state dumps. Made once at start under the root, named `Bridge`. Off the web the page address is
// empty, so every query key reads as empty, unless a developer hook set a native address.
//
// Main thread.

#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <functional>
#include <string>
#include <string_view>

namespace tavik::app {

class BridgeContract : public engine::Node {
public:
    static constexpr std::string_view NAME = "Bridge";

    BridgeContract()
        : Node(std::string(NAME))
    {
    }

    // The query of an address: the part after the first "?", cut at "#", pairs split on "&", key and value
    // URI-decoded; a key without "=" maps to an empty text. Of a key given twice the last value holds.
    static engine::Dict query_of(std::string_view href);
    // Each dumped unit gets its drawn look under "look", by unit id ({"model": "", "clip": "", "clip_t": 0.0,
    // "moment": ""} for a unit the match did not draw). The units are copies: the frame's records stay whole.
    static void add_looks(engine::Dict& dump, engine::Dict const& looks);

    // The page address: the browser's on the web, else the native address a developer hook set.
    virtual std::string location() const = 0;
    // One query key of the page address; empty when absent.
    virtual std::string query(std::string_view key) const
    {
        return std::string(query_of(location()).get(key).string_or());
    }
    // The language the hosting page set; empty off the web.
    virtual std::string shell_language() const = 0;
    virtual bool public_build() const = 0;
    // The first frame is drawn: on the web the page's boot loader is told the game is ready.
    virtual void splash_done() = 0;
    // State dumps are wanted (query `dump` is "1", or a `moment` is asked).
    virtual bool dumping() const = 0;
    // The state dump of one step, before the main scene completes it.
    virtual engine::Dict dump(std::string const& hello, std::string const& version, engine::Dict const& frame,
        engine::Dict const& camera, engine::Dict const& moment) const = 0;
    // A dump completed from what the screen has drawn (the HUD's view, the drawn state of the match's nodes);
    // desk play calls it directly. The default adds nothing.
    virtual engine::Dict complete(engine::Dict dump) const { return dump; }
    // Publishes a completed dump.
    virtual void publish(engine::Dict const& dump) = 0;
    // The app's version setting; empty when unset.
    virtual std::string version() const = 0;
    // Render counters under "render", and the drawn state of grouped nodes.
    virtual engine::Dict drawn_state() const { return {}; }
    // On the web: answers each text message of the allowed parent origins with `answer`, after first posting
    // `ready` to each of them. Nothing elsewhere.
    virtual void listen_gallery(std::function<std::string(std::string const& message)> answer, std::string ready)
    {
        (void)answer;
        (void)ready;
    }

    // The shell page's messages: on the web each text the parent window posts goes to `heard`; off the web
    // nothing comes.
    virtual void listen_shell(std::function<void(std::string const& text)> heard) { (void)heard; }
    // Posts one text to the parent window; nothing happens off the web.
    virtual void post_shell(std::string const& text) { (void)text; }
};

}
