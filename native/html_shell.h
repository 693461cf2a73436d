#pragma once

// The page host: an outside object that carries the shell page in a web view over the game's own view. On
// Android it is a plug-in class of the app's runtime (made by its class path, ANDROID_CLASS); on iOS an
// extension class made by CLASS_NAME. The shell host makes at most one, where the class exists, and relies
// on exactly these calls. Where a call belongs to one system only, the shell host makes it only there.
//
// The host queues the page's messages on its own side until poll() takes them. Every method is called from
// the main thread.

#include "engine/os/class_registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native {

class HtmlShell : public engine::Object {
public:
    // The iOS extension class's name.
    static constexpr std::string_view CLASS_NAME = "HtmlShell";
    // The Android plug-in's class path: a reverse-domain package that ends in "htmlshell".
    static constexpr std::string_view ANDROID_CLASS = "org.tavik.htmlshell.HtmlShell";

    // The words front() takes.
    static constexpr std::string_view HOST = "host";
    static constexpr std::string_view GAME = "game";

    // Loads the HTML text (not an address) into a fresh web view; the page sends "hello" once its script runs.
    // Android fills behind the page with `ground` ("#" and six hex digits); iOS is given none.
    virtual void show(std::string const& html, std::optional<std::string> const& ground) = 0;
    // Drops the web view's page: nothing is heard from it afterwards.
    virtual void unload() = 0;
    // HOST puts the web view on top of the game's view, GAME puts the game on top.
    virtual void front(std::string_view who) = 0;
    // Delivers one JSON text to the page's script.
    virtual void post(std::string const& text) = 0;
    // The next text the page sent, oldest first; "" when none waits.
    virtual std::string poll() = 0;
    // Android: opens the web view to a remote inspector.
    virtual void inspectable(bool on) = 0;
    // iOS: turns the page's probes on.
    virtual void probe(bool on) = 0;
    // iOS: the app's memory footprint in whole megabytes.
    virtual std::int64_t footprint_mb() = 0;
    // iOS: one line to the system log.
    virtual void log(std::string const& text) = 0;
    // Ends the app for a fresh start.
    virtual void close() = 0;
};

}
