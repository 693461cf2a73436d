/*
 * Checks how English sentences from the server and the network are put into the spoken language. A
 * sentence is found word for word or by a pattern; its key picks a text from the catalogue, and
 * the captured parts fill the placeholders. If nothing matches, or the text cannot take the parts,
 * the English sentence comes back whole. Ordinals and the names of bot seats have their own rules.
 * The fixture supplies small tables and speaks "az"; after each change of locale ServerWords has
 * to be refreshed, which speak() does.
 */
#include "src/core/server_words.h"

#include "engine/text/catalogue.h"
#include "engine/text/regex.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using tavik::core::ServerWords;
using tavik::test::ScopedTranslations;

namespace {

// refresh() comes after the new locale is set. Without it, answers remembered from the language
// before, such as cached seat names, could be given again.
void speak(std::string_view locale)
{
    engine::translations().set_locale(std::string(locale));
    ServerWords::refresh();
}

// Texts of the test's own, so each case shows which key was chosen and what was filled in.
class ServerWordsTest : public ::testing::Test {
protected:
    // Some texts here do not fit their sentences: ROOM_FULL has no placeholder, ROOM_SIDE_FULL has
    // one too many, NOTICE_LEFT has a "%%" and TIP_NEAR a "%n". ROOM_HOST_LEFT is absent. These
    // gaps lead to the cases where English or the bare key is shown.
    ScopedTranslations m_scope { {
        { "az",
            {
                { "SERVER_NOT_CONNECTED", "Bağlantı yoxdur." },
                { "ROOM_NOT_IN", "Siz otaqda deyilsiniz." },
                { "SERVER_MALFORMED", "Server mesajı oxumadı." },
                { "SERVER_HERO_NOT_OFFERED", "%s seçimdə yoxdur." },
                { "SERVER_UNKNOWN_SKIN", "%s: %s görünüşü yoxdur." },
                { "NOTICE_IS_BACK", "%s qayıtdı." },
                { "NOTICE_OUT", "%s çıxdı: %s yer." },
                { "NET_UNANSWERED", "%s:%d cavab vermədi." },
                { "NET_WEBSOCKET_WHY", "WebSocket [%s]" },
                { "ROOM_FULL", "Otaq doludur." },
                { "ROOM_SIDE_FULL", "%s tərəfi %s doludur." },
                { "NOTICE_LEFT", "%s çıxdı, 100%% əmin." },
                { "TIP_NEAR", "%s və %n" },
                { "SERVER_UNREACHABLE", "Serverə çatmaq olmadı (%s)." },
                { "HUD_BOT_N", "Robot %d" },
            } },
        { "ru", { { "NOTICE_OUT", "%s выбыл: %s." }, { "HUD_BOT_N", "Бот %d" } } },
        { "en", { { "SERVER_NOT_CONNECTED", "Offline." }, { "HUD_BOT_N", "Robot %d" } } },
    } };

    // The tables are already in place, since members are built before SetUp runs.
    void SetUp() override { speak("az"); }
};

struct WordsCase {
    std::string_view sentence;
    std::string_view words;
};

}

TEST_F(ServerWordsTest, PlainSentencesWordForWord)
{
    // The match is exact: a missing full stop, a small first letter or a leading space leaves the
    // sentence as it came. Two different sentences may share one key, as the two about not being
    // in a room do.
    constexpr WordsCase cases[] = {
        { "Not connected.", "Bağlantı yoxdur." },
        { "Not connected", "Not connected" },
        { "not connected.", "not connected." },
        { " Not connected.", " Not connected." },
        { "you are not in a room", "Siz otaqda deyilsiniz." },
        { "this client is not in a room", "Siz otaqda deyilsiniz." },
        // Known, but its key has no text in the table: the catalogue shows the key.
        { "The host left the room.", "ROOM_HOST_LEFT" },
        { "", "" },
        { "Something nobody knows.", "Something nobody knows." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(ServerWords::words(c.sentence), c.words);
    }
}

TEST_F(ServerWordsTest, ShapedSentencesFillTheirParts)
{
    // "Ayla is out, 3rd." gives the parts "Ayla" and "3rd", and the place goes through the ordinal
    // rule before it is filled in as "3-cü". A part may be empty, as between the brackets of the
    // unreachable server. The text for the malformed message has no placeholder, so the reason
    // after the colon is not shown.
    constexpr WordsCase cases[] = {
        { "could not read that message: unexpected end", "Server mesajı oxumadı." },
        { "Ayla is back.", "Ayla qayıtdı." },
        { "Ayla is out, 3rd.", "Ayla çıxdı: 3-cü yer." },
        { "Could not reach the server ().", "Serverə çatmaq olmadı ()." },
        // The first pattern that matches decides, even where a later one would too.
        { "Tom has no skin called Rex is not on the pick grid yet. Pick another champion.",
            "Tom has no skin called Rex seçimdə yoxdur." },
        // A host that holds colons keeps all but the last; the port must reach the text as a number for %d.
        { "the server did not answer over UDP (QUIC) at fe80::1:4433", "fe80::1:4433 cavab vermədi." },
        { "the server did not answer over UDP (QUIC) at 10.0.0.7:9840", "10.0.0.7:9840 cavab vermədi." },
        // A part's own "%" signs are text, never placeholders.
        { "%s%n%x is back.", "%s%n%x qayıtdı." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(ServerWords::words(c.sentence), c.words);
    }
}

TEST_F(ServerWordsTest, ATranslationThatDoesNotTakeThePartsKeepsTheEnglish)
{
    // The text has to take exactly the parts that were captured. A shaped sentence whose key has
    // no text stays English, whereas a plain one shows its key.
    constexpr std::string_view cases[] = {
        "Room KTRM is full.", // no "%" for one part
        "Side 2 is full.", // two "%" for one part
        "Ayla left the match.", // "%%" counts two
        "more up close: all of it within 3 m, none from 5 m", // "%n" is no placeholder of ours
        "Ayla joined before the room closed.", // a key with no text: the key holds no "%"
    };
    for (auto const sentence : cases) {
        SCOPED_TRACE(sentence);
        EXPECT_EQ(ServerWords::words(sentence), sentence);
    }
}

TEST_F(ServerWordsTest, WebSocketLabelsTranslateTheirInnerSentence)
{
    // The inner sentence is translated by the same rules, label within label, and then filled into
    // the outer text. The last bracket closes the label, so "WebSocket (a) b)" holds "a) b". A
    // label with nothing inside stays as it is, even within another label that is translated.
    constexpr WordsCase cases[] = {
        { "WebSocket (Not connected.)", "WebSocket [Bağlantı yoxdur.]" },
        { "WebSocket (WebSocket (Not connected.))", "WebSocket [WebSocket [Bağlantı yoxdur.]]" },
        { "WebSocket (Ayla is back.)", "WebSocket [Ayla qayıtdı.]" },
        { "WebSocket (timed out)", "WebSocket [timed out]" },
        { "WebSocket (WebSocket ())", "WebSocket [WebSocket ()]" },
        { "WebSocket ()", "WebSocket ()" },
        { "WebSocket (a) b)", "WebSocket [a) b]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(ServerWords::words(c.sentence), c.words);
    }
}

TEST_F(ServerWordsTest, AWebSocketLabelThatIsNoTextPlaceholderKeepsTheWholeEnglish)
{
    for (auto const label : { "WebSocket (%d)", "WebSocket", "%s %s" }) {
        SCOPED_TRACE(label);
        // The new table repeats SERVER_NOT_CONNECTED, so the inner sentence could still be
        // translated and only the label's text can be why all of it stays English. The three
        // labels have a number placeholder, none, and one too many.
        m_scope.add({ "az", { { "NET_WEBSOCKET_WHY", label }, { "SERVER_NOT_CONNECTED", "Bağlantı yoxdur." } } });
        EXPECT_EQ(
            ServerWords::words("WebSocket (WebSocket (Not connected.))"), "WebSocket (WebSocket (Not connected.))");
    }
}

TEST_F(ServerWordsTest, LongSentencesAndDeepLabels)
{
    std::string const name(100 * 1024, 'x');
    EXPECT_EQ(ServerWords::words(name + " is back."), name + " qayıtdı.");

    // Each level adds 12 characters, 11 for "WebSocket (" and one for the closing bracket, so
    // 102400 / 12 gives 8533 levels and about 100 KiB of text. Work that made a nested call for
    // each level would go that deep.
    std::size_t const depth = 100 * 1024 / 12;
    std::string label;
    for (std::size_t i = 0; i < depth; ++i)
        label += "WebSocket (";
    label += "Not connected.";
    label.append(depth, ')');
    std::string expected;
    for (std::size_t i = 0; i < depth; ++i)
        expected += "WebSocket [";
    expected += "Bağlantı yoxdur.";
    expected.append(depth, ']');
    EXPECT_EQ(ServerWords::words(label), expected);
}

TEST_F(ServerWordsTest, EnglishPassesEverythingUnchanged)
{
    speak("en");
    EXPECT_TRUE(ServerWords::english());
    // The "en" table has "Offline." for this key, so the unchanged sentence shows that the
    // catalogue is not consulted under English. The seat name below likewise does not become
    // "Robot 3".
    EXPECT_EQ(ServerWords::words("Not connected."), "Not connected.");
    EXPECT_EQ(ServerWords::words("WebSocket (Not connected.)"), "WebSocket (Not connected.)");
    EXPECT_EQ(ServerWords::seat_name("Bot 3"), "Bot 3");
    EXPECT_EQ(ServerWords::ordinal("3rd"), "3rd");
}

TEST_F(ServerWordsTest, Ordinals)
{
    struct OrdinalCase {
        std::string_view locale;
        std::string_view word;
        std::string_view written;
    };
    // The Azerbaijani ending depends on the number: 11 takes that of 1, but 10 and 40 differ
    // although both end in 0, so the last digit alone does not decide. The row of nines has 23
    // digits, more than a 64-bit integer holds, and must still keep them all. A language without a
    // rule here, such as "pt", leaves the word alone, and "ru_RU" follows the rule of "ru".
    constexpr OrdinalCase cases[] = {
        { "az", "1st", "1-ci" },
        { "az", "2nd", "2-ci" },
        { "az", "3rd", "3-cü" },
        { "az", "6th", "6-cı" },
        { "az", "9th", "9-cu" },
        { "az", "10th", "10-cu" },
        { "az", "11th", "11-ci" },
        { "az", "40th", "40-cı" },
        { "az", "90th", "90-cı" },
        { "az", "100th", "100-cu" },
        { "az", "1000th", "1000-cu" },
        { "az", "0th", "0-cu" },
        // The suffix need not agree with the number, and leading zeros are dropped as a number would.
        { "az", "1th", "1-ci" },
        { "az", "007th", "7-ci" },
        { "az", "99999999999999999999999st", "99999999999999999999999-cu" },
        { "ru", "3rd", "3-й" },
        { "ru_RU", "21st", "21-й" },
        { "tr", "3rd", "3." },
        { "cs", "3rd", "3." },
        { "en", "3rd", "3rd" },
        { "pt", "3rd", "3rd" },
        // Not places: unchanged under any language.
        { "az", "3", "3" },
        { "az", "rd", "rd" },
        { "az", "3rd ", "3rd " },
        { "az", "3RD", "3RD" },
        { "az", "-3rd", "-3rd" },
        { "az", "3rdx", "3rdx" },
        { "az", "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.word));
        // Spoken anew for each case, as the expected form depends on the locale as much as on the
        // word.
        speak(c.locale);
        EXPECT_EQ(ServerWords::ordinal(c.word), c.written);
    }
}

TEST_F(ServerWordsTest, ThePlaceOfANoticeInEachLanguage)
{
    // Here the `sentence` column holds the locale, and the sentence itself is the same for all
    // three. The Russian text has its own wording, and its second placeholder takes the ordinal in
    // Russian form, "3-й".
    constexpr WordsCase cases[] = {
        { "az", "Ayla çıxdı: 3-cü yer." },
        { "ru", "Ayla выбыл: 3-й." },
        { "en", "Ayla is out, 3rd." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sentence);
        speak(c.sentence);
        EXPECT_EQ(ServerWords::words("Ayla is out, 3rd."), c.words);
    }
}

TEST_F(ServerWordsTest, BotSeatNames)
{
    // Only "Bot ", with its space, followed by digits up to the end is a bot's seat. The digits
    // become a number for "%d", so "007" is shown as 7, and 23 digits, too many for an integer,
    // leave the name unchanged. Any other name is taken as a player's own and returned as it is.
    constexpr WordsCase cases[] = {
        { "Bot 3", "Robot 3" },
        { "Bot 12", "Robot 12" },
        { "Bot 007", "Robot 7" },
        { "Bot x", "Bot x" },
        { "Bot 3 ", "Bot 3 " },
        { "Bot ", "Bot " },
        { "Bots 3", "Bots 3" },
        { "Bot3", "Bot3" },
        { "Ayla", "Ayla" },
        { "Bot 99999999999999999999999", "Bot 99999999999999999999999" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(ServerWords::seat_name(c.sentence), c.words);
        // A second ask is answered from the cache with the same text.
        EXPECT_EQ(ServerWords::seat_name(c.sentence), c.words);
    }
    // "Bot 3" was cached as "Robot 3" by the loop above; the refresh in speak() has to drop that
    // answer.
    speak("ru");
    EXPECT_EQ(ServerWords::seat_name("Bot 3"), "Бот 3");
}

TEST(ServerWords, EveryPatternCompilesAndTheTablesAreWhole)
{
    std::set<std::string_view> sentences;
    for (auto const& plain : ServerWords::PLAIN)
        sentences.insert(plain.sentence);
    // A sentence listed twice would enter the set once and make the two sizes differ.
    EXPECT_EQ(sentences.size(), ServerWords::PLAIN.size());
    for (auto const& shape : ServerWords::SHAPED) {
        SCOPED_TRACE(shape.pattern);
        // Each pattern is compiled here on its own, so a broken one is named by the trace even if
        // no other test has a sentence for it.
        EXPECT_TRUE(engine::Regex::compile(shape.pattern).ok());
    }
}
