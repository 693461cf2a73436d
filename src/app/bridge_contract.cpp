#include "src/app/bridge_contract.h"

#include "engine/text/ascii.h"

namespace tavik::app {

namespace {

using engine::ascii::hex_value;

// "%41" to "A"; a "%" without two hex digits after it stays as it is.
std::string uri_decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}

engine::Dict BridgeContract::query_of(std::string_view href)
{
    engine::Dict query;
    auto const mark = href.find('?');
    if (mark == std::string_view::npos)
        return query;
    std::string_view rest = href.substr(mark + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        auto const amp = rest.find('&');
        std::string_view const pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view {} : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        auto const eq = pair.find('=');
        std::string const key = uri_decoded(pair.substr(0, eq));
        std::string const value = eq == std::string_view::npos ? std::string() : uri_decoded(pair.substr(eq + 1));
        query.set(key, value);
    }
    return query;
}

// Each dumped unit gets its drawn look under "look", by unit id; a unit the match did not draw gets an
// empty look. The units are copies: the frame's own records stay as the core gave them.
void BridgeContract::add_looks(engine::Dict& dump, engine::Dict const& looks)
{
    auto const* units = dump.get("units").if_array();
    if (!units)
        return;
    engine::Array with_looks;
    for (auto const& unit : *units) {
        auto const* record = unit.if_dict();
        if (!record) {
            with_looks.push_back(unit);
            continue;
        }
        engine::Dict copy;
        for (auto const& item : *record)
            copy.set(item.key, item.value);
        engine::Value const& id = record->get("id");
        std::string const key = id.whole() ? std::to_string(*id.whole()) : std::string(id.string_or());
        auto const* look = looks.get(key).if_dict();
        copy.set("look",
            look ? *look : engine::Dict { { "model", "" }, { "clip", "" }, { "clip_t", 0.0 }, { "moment", "" } });
        with_looks.push_back(copy);
    }
    dump.set("units", with_looks);
}

}
