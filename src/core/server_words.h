#pragma once

// The player's language for the English sentences of the game server and the server link: notices, refusals,
// room errors, the link's own failure sentences and labels. Each known sentence maps to a translation key,
// word for word (PLAIN) or by a pattern whose groups are its parts (SHAPED); the parts are filled into the
// translated text by our own placeholder filler (engine/text/format.h), never by printf. A sentence that no
// table knows, or whose translation does not take its parts, stays in English.
//
// Everything is static and shared by the whole app; the language choice refreshes it at every change of
// language. Main thread.

#include <array>
#include <string>
#include <string_view>

namespace tavik::core {

class ServerWords {
public:
    struct Plain {
        std::string_view sentence;
        std::string_view key;
    };
    struct Shaped {
        std::string_view pattern; // over the whole sentence; its groups are the parts, in order
        std::string_view key;
    };

    // Two sentences share "ROOM_NOT_IN"; the last six are the server link's own.
    static constexpr std::array<Plain, 32> PLAIN { {
        { "The server is restarting. Try again in a minute.", "SERVER_RESTARTING" },
        { "Your seat is gone: the match was decided, or you were away for more than 60 seconds.",
            "SERVER_RESUME_EXPIRED" },
        { "Your match stopped on a server fault. You are back in the lobby.", "SERVER_MATCH_STOPPED" },
        { "the server could not handle that", "SERVER_INTERNAL" },
        { "You are sending too fast. Wait a moment.", "SERVER_TOO_FAST" },
        { "That is your own room: give the code to a friend.", "ROOM_OWN" },
        { "A room code is 4 letters, like KTRM.", "ROOM_CODE_BAD" },
        { "The host left the room.", "ROOM_HOST_LEFT" },
        { "a room seats 1 to 5 a side", "ROOM_SEATS" },
        { "a side is 1 or 2", "ROOM_SIDES" },
        { "there is no such seat", "ROOM_NO_SEAT" },
        { "a player sits there", "ROOM_SEAT_TAKEN" },
        { "a side holds more players than that", "ROOM_TOO_MANY" },
        { "a side needs one seat open to start", "ROOM_NEED_SEAT" },
        { "only the host does that", "ROOM_NOT_HOST" },
        { "you are not in a room", "ROOM_NOT_IN" },
        { "this client is not in a room", "ROOM_NOT_IN" },
        { "that room's match is running", "ROOM_PLAYING" },
        { "The connection was lost mid-match and did not come back in time, so it counts as a forfeit.",
            "NOTICE_RESUME_GAVE_UP" },
        { "The match went on without you.", "NOTICE_WENT_ON" },
        { "That hero has no practice match.", "NOTICE_NO_PRACTICE" },
        { "A match was found before the cancel arrived.", "NOTICE_FOUND_BEFORE_CANCEL" },
        { "You were back in the line before that match began.", "NOTICE_BACK_IN_LINE" },
        { "A friend", "NOTICE_A_FRIEND" },
        { "The connection to the server closed.", "SERVER_CLOSED" },
        { "Not connected.", "SERVER_NOT_CONNECTED" },
        { "this build is older than the server's; please download the new one", "NET_OUTDATED" },
        { "the server is not the one this app knows", "NET_NOT_OURS" },
        { "this app has no pin for QUIC; add pin=<sha256> to the server address", "NET_NO_PIN" },
        { "this build has no QUIC support", "NET_NO_LINK" },
        { "the server address has no usable QUIC port; add quic=<port>", "NET_NO_PORT" },
        { "This device", "NET_THIS_DEVICE" },
    } };

    // Tried in this order; the first that matches decides.
    static constexpr std::array<Shaped, 20> SHAPED { {
        { R"(^could not read that message: .*$)", "SERVER_MALFORMED" },
        { R"(^(.+) is not on the pick grid yet\. Pick another champion\.$)", "SERVER_HERO_NOT_OFFERED" },
        { R"(^(.+) has no skin called (.+)\.$)", "SERVER_UNKNOWN_SKIN" },
        { R"(^The skin (.+) needs its hero: pick the hero too\.$)", "SERVER_SKIN_NEEDS_HERO" },
        { R"(^You do not own (.+)'s skin (.+)\.$)", "SERVER_SKIN_NOT_OWNED" },
        { R"(^No room is open with the code (.+)\. Check the letters, or ask your friend for a new code\.$)",
            "ROOM_NOT_FOUND" },
        { R"(^Room (.+) has already started its match\.$)", "ROOM_STARTED" },
        { R"(^Room (.+) is full\.$)", "ROOM_FULL" },
        { R"(^Side (.+) is full\.$)", "ROOM_SIDE_FULL" },
        { R"(^vs bots takes equal sides of 1 to 5: you have (.+) and (.+)$)", "ROOM_BOTS_EQUAL" },
        { R"(^(.+) joined before the room closed\.$)", "NOTICE_JOINED_BEFORE_CLOSE" },
        { R"(^(.+) lost the connection\. Their seat is held for 60 s\.$)", "NOTICE_LOST" },
        { R"(^(.+) is back\.$)", "NOTICE_IS_BACK" },
        { R"(^(.+) left the match\.$)", "NOTICE_LEFT" },
        { R"(^(.+) is out, (\d+(?:st|nd|rd|th))\.$)", "NOTICE_OUT" },
        { R"(^Could not reach the server \((.*)\)\.$)", "SERVER_UNREACHABLE" },
        { R"(^This client and the server speak different protocol versions.*$)", "SERVER_VERSIONS" },
        { R"(^the server did not answer over UDP \(QUIC\) at (.+):(\d+)$)", "NET_UNANSWERED" },
        { R"(^WebSocket \((.+)\)$)", "NET_WEBSOCKET_WHY" },
        { R"(^more up close: all of it within (.+) m, none from (.+) m$)", "TIP_NEAR" },
    } };

    // Azerbaijani ordinal suffixes by the last digit, and for the tens 10 to 90.
    static constexpr std::array<std::string_view, 10> AZ_ORDINAL { "cu", "ci", "ci", "cü", "cü", "ci", "cı", "ci", "ci",
        "cu" };
    static constexpr std::array<std::string_view, 9> AZ_ORDINAL_TENS { "cu", "ci", "cu", "cı", "ci", "cı", "ci", "ci",
        "cı" };

    // Reads the locale again (English passes every text unchanged) and forgets the translated seat names.
    static void refresh();
    static bool english();

    // The sentence in the current language, or unchanged.
    static std::string words(std::string_view sentence);
    // A bot seat name ("Bot 3") in the current language, or the name unchanged.
    static std::string seat_name(std::string_view name);
    // An English place ("3rd") written the current language's way ("3-cü", "3-й", "3."), or unchanged.
    static std::string ordinal(std::string_view word);
};

}
