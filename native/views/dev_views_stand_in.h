#pragma once

// Stand-ins of the developer views the main scene loads by path (native/dev_views.h), small but plain to see:
// - the arena preview draws the arena from above, without a match: ground, the three lanes, the two bases
//   with their towers, and a caption naming the map the query asks for (`map`, "yinyang" by default);
// - the gallery draws a titled grid with one tile per effect the page asked it to show; the page speaks JSON
//   texts: {"show": name} adds a tile, {"clear": true} empties the grid, anything else is refused;
// - the tile probe draws a small panel in the bottom-right corner with the tile set's id over a checker of
//   tiles, and asks the match's arena once, when opened, for that tile set.
//
// The class registry makes them by their CLASS names (register_classes), which the packaged files name.

#include "engine/draw/canvas_item.h"
#include "engine/os/class_registry.h"
#include "native/dev_views.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native::views {

void register_classes(engine::ClassRegistry& registry);

class ArenaPreviewStandIn final : public ArenaPreview {
public:
    static constexpr std::string_view CLASS = "TavikArenaPreview";
    static constexpr std::string_view DEFAULT_MAP = "yinyang";

    ArenaPreviewStandIn();

    void open(engine::Dict const& query) override;
    // {"scene": "arena_preview", "open", "map", "drawn" (frames drawn since it opened)}.
    engine::Dict state() const override;

private:
    void paint(engine::Canvas& canvas, engine::Vec2 size);

    bool m_open { false };
    std::string m_map { DEFAULT_MAP };
    std::int64_t m_drawn { 0 };
    engine::Label* m_caption { nullptr };
};

class GalleryStandIn final : public Gallery {
public:
    static constexpr std::string_view CLASS = "TavikGallery";
    static constexpr std::size_t MOST_TILES = 64;

    GalleryStandIn();

    std::string ask(std::string const& message) override;
    std::string ready_text() const override;
    std::vector<std::string> const& shown() const { return m_shown; }

private:
    void paint(engine::Canvas& canvas, engine::Vec2 size);

    std::vector<std::string> m_shown;
};

class TileProbeStandIn final : public TileProbe {
public:
    static constexpr std::string_view CLASS = "TavikTileProbe";

    TileProbeStandIn();

    void open(std::string const& tile_set, bool flag) override;
    std::string const& tile_set() const { return m_tile_set; }
    engine::Value const& answer() const { return m_answer; }

private:
    void paint(engine::Canvas& canvas, engine::Vec2 size);

    std::string m_tile_set;
    engine::Value m_answer;
    engine::Label* m_caption { nullptr };
};

}
