#include "tests/fakes/fixtures.h"

#include "engine/io/file.h"
#include "engine/value/json.h"

#include <filesystem>

namespace tavik::test {

namespace {

// The fixtures are small by design; a bigger file is a mistake worth hearing about.
constexpr std::uint64_t MAX_FIXTURE_BYTES = 1u << 20;

}

engine::Result<engine::Value> read_fixture(std::string_view name)
{
    auto const path = std::filesystem::path(TAVIK_FIXTURE_DIR) / name;
    auto text = engine::read_text(path, MAX_FIXTURE_BYTES);
    if (!text.ok())
        return engine::Result<engine::Value>::failure(text.why(), path.string() + ": " + text.detail());
    auto value = engine::json::parse(text.value());
    if (!value.ok())
        return engine::Result<engine::Value>::failure(value.why(), path.string() + ": " + value.detail());
    return value;
}

}
