/*
 * Turns what is under the mouse into a picture in steps: a state map gives a word, the word a file
 * path, and the path a loaded picture and its hotspot, which go to the setter when the path
 * changes. Paths, pictures and hotspots are each looked up once and kept, failures included, so
 * the folder must be set before the first lookup. In drawn mode layer() has to be called first,
 * since draw() does nothing without its node; the mouse events then move, show and hide that node.
 */
#include "src/app/cursor.h"

#include "engine/draw/renderer.h"
#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/value/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace tavik::app {

namespace {

// The words warm() loads ahead. One that word() can give but is absent here would still work, with
// its files read at first use.
constexpr std::string_view WORDS[] = { "ui", "target", "aim", "self", "ally", "attack", "blocked", "move", "default" };
// 65,536 bytes, used as the limit for both the read and the parse.
constexpr std::uint64_t MOST_HOTSPOT_BYTES = 1 << 16;

// A packaged resource, else a plain file of that path.
engine::Result<engine::Bytes> read_either(std::string const& path, std::uint64_t limit)
{
    if (engine::check_resource_path(path).ok()) {
        auto packaged = engine::resources().read_bytes(path, limit);
        // Only a missing resource falls through to the plain file. Any other failure is returned,
        // so a plain file does not quietly stand in for a packaged one that could not be read.
        if (packaged.ok() || packaged.why() != "missing")
            return packaged;
    }
    return engine::read_bytes(std::filesystem::path(path), limit);
}

bool exists_either(std::string const& path)
{
    if (engine::check_resource_path(path).ok() && engine::resources().exists(path))
        return true;
    // The overload with an error code reports a failed check as false instead of throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}

Cursor::Cursor()
{
    // The setter holds this object's address, so the cursor must stay where it was made: a copy's
    // setter would still draw on the first one.
    setter = [this](Picture const* picture, engine::Vec2 hotspot) { draw(picture, hotspot); };
}

// The order of the tests is the priority: the interface wins over aiming, aiming over the unit,
// and the unit over the ground.
std::string Cursor::word(engine::Dict const& state)
{
    if (state.get("ui").bool_or(false))
        return "ui";
    if (state.get("aim").bool_or(false)) {
        // A missing "carried" reads as -1, so it counts as nothing carried, while 0 counts as
        // something. With "aim_kind" at "target", 0 gives "target" and -1 gives "aim".
        bool const carried = state.get("carried").number_or(-1.0) >= 0.0;
        return state.get("aim_kind").string_or() == "target" && carried ? "target" : "aim";
    }
    std::string_view const unit = state.get("unit").string_or();
    if (unit == "self")
        return "self";
    if (unit == "ally")
        return "ally";
    if (unit == "enemy")
        return "attack";
    engine::Value const& ground = state.get("ground");
    if (ground.is_null())
        return "default";
    return ground.bool_or(false) ? "move" : "blocked";
}

std::optional<double> Cursor::scale_of(std::string_view text)
{
    double scale = 0.0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // The whole text must be one number: "1.5x" stops early and is refused, and "inf" parses but
    // is not finite. Of those accepted, "0.1" becomes 0.25 and "20" becomes 8.
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || !std::isfinite(scale)
        || !(scale > 0.0))
        return std::nullopt;
    return std::clamp(scale, LEAST_SCALE, MOST_SCALE);
}

std::string const& Cursor::resolve(std::string_view word)
{
    if (auto it = m_resolved.find(word); it != m_resolved.end())
        return it->second;
    std::string found;
    for (std::string_view const name : { word, std::string_view("default") }) {
        std::string const path = dir + "/" + std::string(name) + ".png";
        if (exists_either(path)) {
            found = path;
            break;
        }
    }
    // An empty result is kept too, so missing files are not looked for each frame. Map entries do
    // not move, so the returned reference outlasts later insertions.
    return m_resolved.emplace(std::string(word), std::move(found)).first->second;
}

engine::Vec2 Cursor::hotspot(std::string_view name)
{
    if (!m_hotspots) {
        // Set to an empty map before reading, so a missing or broken file means no hotspots and is
        // not read again.
        m_hotspots.emplace();
        auto bytes = read_either(dir + "/" + std::string(HOTSPOTS), MOST_HOTSPOT_BYTES);
        if (bytes.ok()) {
            auto parsed = engine::json::parse_dict(std::string_view(
                reinterpret_cast<char const*>(bytes->data()), bytes->size()), { .max_bytes = MOST_HOTSPOT_BYTES });
            if (parsed.ok())
                m_hotspots = parsed.value();
        }
    }
    auto const* entry = m_hotspots->get(name).if_dict();
    auto const* spot = entry ? entry->get("hotspot").if_array() : nullptr;
    if (!spot || spot->size() != 2 || !spot->get(0).is_number() || !spot->get(1).is_number())
        return {};
    return { spot->get(0).number_or(), spot->get(1).number_or() };
}

Cursor::Picture const* Cursor::picture(std::string const& path)
{
    auto it = m_pictures.find(path);
    if (it == m_pictures.end()) {
        std::optional<Picture> loaded;
        auto bytes = read_either(path, engine::Resources::READ_LIMIT);
        if (bytes.ok()) {
            auto image = engine::decode_image(bytes.value());
            if (image.ok() && !image->is_empty())
                loaded = Picture { image.value(), engine::Texture::from_image(image.value(), path) };
        }
        // A failed load is stored as an empty entry, so it is not retried. The pointer given out
        // stays good because entries are not removed.
        it = m_pictures.emplace(path, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void Cursor::apply(std::string_view word)
{
    if (word_now != word)
        word_now = std::string(word);
    std::string const& path = resolve(word);
    if (m_path && *m_path == path)
        return;
    // Recorded before the setter is called, and even when there is none; a setter put in later
    // hears nothing until the path changes.
    m_path = path;
    if (!setter)
        return;
    if (path.empty()) {
        setter(nullptr, {});
        return;
    }
    // The hotspot goes by the file found, not the word: "ally" without a picture of its own takes
    // the hotspot of "default".
    std::string const base = std::filesystem::path(path).stem().string();
    setter(picture(path), hotspot(base));
}

// The caller owns the layer; the cursor keeps only a bare pointer to the node in it, so the layer
// must live as long as the cursor is in use.
std::unique_ptr<engine::CanvasLayer> Cursor::layer()
{
    auto made = std::make_unique<engine::CanvasLayer>(std::string(LAYER_NAME), LAYER);
    auto& sprite = made->add_child(std::make_unique<engine::Picture>("Picture"));
    sprite.set_visible(false);
    sprite.set_mouse_filter(engine::MouseFilter::Ignore);
    sprite.set_fit(engine::Picture::Fit::Stretch);
    m_sprite = &sprite;
    return made;
}

void Cursor::os(Picture const* picture, engine::Vec2 hotspot)
{
    if (renderer)
        renderer->set_cursor(picture ? &picture->image : nullptr, hotspot);
}

void Cursor::draw(Picture const* picture, engine::Vec2 hotspot)
{
    if (!m_sprite)
        return;
    if (!picture) {
        m_sprite->set_visible(false);
        m_sprite->set_texture({});
        mouse_visible(true);
        return;
    }
    // At the default scale the width becomes 48 × 1.5 = 72: a picture 96 wide gives 0.75, and a
    // hotspot of (8, 4) becomes (6, 3). The width is not zero, as picture() turns empty images
    // away.
    double const k = BASE * scale / picture->image.width();
    m_sprite->set_texture(picture->texture);
    m_sprite->set_size({ picture->image.width() * k, picture->image.height() * k });
    m_hotspot = { hotspot.x * k, hotspot.y * k };
    m_sprite->set_visible(awake);
    // The new picture may have another hotspot, so it is placed again even though the mouse has
    // not moved.
    follow(at);
}

void Cursor::follow(engine::Vec2 position)
{
    at = position;
    if (m_sprite)
        m_sprite->set_position({ position.x - m_hotspot.x, position.y - m_hotspot.y });
}

void Cursor::warm()
{
    for (std::string_view const word : WORDS) {
        std::string const& path = resolve(word);
        if (!path.empty()) {
            (void)picture(path);
            (void)hotspot(std::filesystem::path(path).stem().string());
        }
    }
}

// The texture stays in place, so the next real mouse motion can show the picture again.
void Cursor::rest()
{
    if (m_sprite)
        m_sprite->set_visible(false);
}

void Cursor::hear(engine::InputEvent const& event)
{
    using Kind = engine::InputEvent::Kind;
    // Emulated motions are left out because they come from a touch, which would otherwise wake the
    // cursor on a device without a mouse.
    if (event.kind == Kind::MouseMotion && !event.emulated) {
        if (!awake && m_sprite)
            mouse_visible(false);
        awake = true;
        follow(event.position);
        if (m_sprite && m_sprite->texture())
            m_sprite->set_visible(true);
    } else if (event.kind == Kind::Touch) {
        rest();
    }
}

void Cursor::mouse_visible(bool visible)
{
    if (renderer)
        renderer->set_mouse_visible(visible);
}

}
