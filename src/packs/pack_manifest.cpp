#include "src/packs/pack_manifest.h"

#include "engine/digest/digest.h"
#include "engine/value/json.h"

#include <algorithm>
#include <cmath>

namespace tavik::packs {

namespace {

constexpr std::string_view MANIFEST_FILE = "tavik/manifest.json";
constexpr std::string_view SERVER_JSON_ARG = "--server-json=";

bool is_flavour(std::string_view flavour)
{
    return std::find(PackManifest::FLAVOURS.begin(), PackManifest::FLAVOURS.end(), flavour)
        != PackManifest::FLAVOURS.end();
}

// A pack's file name comes from the site and becomes a path in the packs folder: no folder part, no NUL or
// other control character, and never "." or "..". Any other spelling that ends with ".pck" stands.
bool file_rule(std::string_view file)
{
    if (file.empty() || file == "." || file == ".." || !file.ends_with(".pck"))
        return false;
    return std::none_of(file.begin(), file.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

// Characters, not bytes: the JSON reader has checked the text is UTF-8, so every byte that does not continue a
// sequence begins one.
std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

bool true_rule(engine::Value const& value)
{
    auto const* flag = value.if_bool();
    return flag && *flag;
}

std::string trimmed(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\n\r\v\f";
    std::size_t const first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return {};
    std::size_t const last = text.find_last_not_of(SPACE);
    return std::string(text.substr(first, last - first + 1));
}

std::string joined(std::string_view base, std::string_view file)
{
    if (base.empty())
        return std::string(file);
    std::string out(base);
    if (!out.ends_with('/'))
        out += '/';
    out += file;
    return out;
}

// The address without its last path element; an address whose only "/" are its scheme's stays whole.
std::string without_last_element(std::string_view address)
{
    std::size_t const slash = address.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    std::size_t const scheme = address.find("://");
    if (scheme != std::string_view::npos && slash < scheme + 3)
        return std::string(address);
    return std::string(address.substr(0, slash));
}

engine::Value pack_value(Pack const& pack)
{
    return engine::Dict {
        { "id", pack.id },
        { "flavour", pack.flavour },
        { "file", pack.file },
        { "size", pack.size },
        { "hash", pack.hash },
        { "source", pack.source },
        { "sha256", pack.sha256 },
        { "main", pack.main },
    };
}

std::string record_text(std::int64_t format, std::int64_t wire, std::string_view binary, std::span<Pack const> packs,
    std::optional<std::string_view> build)
{
    engine::Array list;
    list.reserve(packs.size());
    for (auto const& pack : packs)
        list.push_back(pack_value(pack));
    engine::Dict record {
        { "format", format },
        { "wire", wire },
        { "binary", binary },
        { "packs", list },
    };
    if (build)
        record.set("build", *build);
    return engine::json::write(record, { .sort_keys = true, .indent = " " }) + "\n";
}

}

std::string Pack::key() const
{
    return flavour.empty() ? id : id + "." + flavour;
}

std::vector<Pack> Manifest::packs_for(std::string_view flavour) const
{
    std::vector<Pack> out;
    for (auto const& pack : packs) {
        if (pack.flavour.empty() || pack.flavour == flavour)
            out.push_back(pack);
    }
    return out;
}

std::string PackManifest::text_rule(engine::Value const& value)
{
    auto const* text = value.if_string();
    return text ? *text : std::string();
}

std::int64_t PackManifest::whole_rule(engine::Value const& value)
{
    if (!value.is_number())
        return -1;
    auto const whole = value.whole();
    if (!whole || *whole < 0 || *whole >= WHOLE_LIMIT)
        return -1;
    return *whole;
}

bool PackManifest::hex_rule(std::string_view text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

engine::Dict PackManifest::object_rule(std::string_view text)
{
    auto parsed = engine::json::parse(text, { .max_bytes = engine::json::RECORD_BYTES });
    if (!parsed.ok())
        return {};
    auto const* object = parsed->if_dict();
    return object ? *object : engine::Dict {};
}

std::optional<Pack> PackManifest::pack_of(engine::Value const& value)
{
    auto const* object = value.if_dict();
    if (!object)
        return std::nullopt;
    Pack pack;
    pack.id = text_rule(object->get("id"));
    pack.flavour = text_rule(object->get("flavour"));
    pack.file = text_rule(object->get("file"));
    pack.size = whole_rule(object->get("size"));
    pack.sha256 = text_rule(object->get("sha256"));
    pack.hash = text_rule(object->get("hash"));
    pack.source = text_rule(object->get("source"));
    pack.main = true_rule(object->get("main"));
    if (pack.id.empty() || pack.size < 0 || characters(pack.hash) != HASH_LEN || !is_flavour(pack.flavour)
        || !(pack.source.empty() || hex_rule(pack.source, HASH_LEN)) || !hex_rule(pack.sha256, 64)
        || !file_rule(pack.file))
        return std::nullopt;
    return pack;
}

std::optional<Manifest> PackManifest::parse(std::string_view text)
{
    engine::Dict const object = object_rule(text);
    if (object.empty())
        return std::nullopt;
    Manifest manifest;
    manifest.format = whole_rule(object.get("format"));
    manifest.wire = whole_rule(object.get("wire"));
    manifest.build = text_rule(object.get("build"));
    manifest.binary = text_rule(object.get("binary"));
    auto const* packs = object.get("packs").if_array();
    if (manifest.format < 1 || manifest.wire < 0 || !packs)
        return std::nullopt;
    if (manifest.format > FORMAT)
        return manifest;
    manifest.packs.reserve(packs->size());
    for (auto const& element : *packs) {
        auto pack = pack_of(element);
        if (!pack)
            return std::nullopt;
        manifest.packs.push_back(std::move(*pack));
    }
    return manifest;
}

std::string PackManifest::held_text(std::string_view binary, std::span<Pack const> packs)
{
    return record_text(FORMAT, 0, binary, packs, std::nullopt);
}

std::string PackManifest::manifest_text(Manifest const& manifest)
{
    return record_text(manifest.format, manifest.wire, manifest.binary, manifest.packs, manifest.build);
}

std::string PackManifest::binary_key(std::string_view build_text, std::string_view class_cache_md5)
{
    engine::Dict const facts = object_rule(build_text);
    std::string const extension = text_rule(facts.get(EXTENSION_KEY));
    if (extension.empty() || class_cache_md5.empty())
        return {};
    std::string text = extension;
    text += ' ';
    text += std::to_string(whole_rule(facts.get(WIRE_KEY)));
    text += ' ';
    text += text_rule(facts.get(ENGINE_KEY));
    text += ' ';
    text += class_cache_md5;
    return engine::sha256_hex(text).substr(0, HASH_LEN);
}

bool PackManifest::build_pins(std::string_view build_text)
{
    return true_rule(object_rule(build_text).get(PIN_KEY));
}

bool PackManifest::build_carries_all(std::string_view build_text)
{
    return true_rule(object_rule(build_text).get(CARRY_KEY));
}

std::string PackManifest::build_loop(std::string_view build_text)
{
    return text_rule(object_rule(build_text).get(LOOP_KEY));
}

std::string PackManifest::build_release(std::string_view build_text)
{
    return text_rule(object_rule(build_text).get(RELEASE_KEY));
}

std::int64_t PackManifest::build_wire(std::string_view build_text)
{
    return whole_rule(object_rule(build_text).get(WIRE_KEY));
}

std::string PackManifest::url_from(std::span<std::string const> args, std::string_view server_file_address,
    std::string_view own_server, std::string_view loop)
{
    for (auto const& arg : args) {
        if (!arg.starts_with(ARG))
            continue;
        if (std::string value = trimmed(std::string_view(arg).substr(ARG.size())); !value.empty())
            return value;
    }
    if (!loop.empty())
        return joined(loop, MANIFEST_FILE);
    bool const server_json = std::any_of(
        args.begin(), args.end(), [](std::string const& arg) { return arg.starts_with(SERVER_JSON_ARG); });
    if (!server_json) {
        if (std::string site = site_of(own_server); !site.empty())
            return joined(site, MANIFEST_FILE);
    }
    return joined(without_last_element(server_file_address), MANIFEST_FILE);
}

std::string PackManifest::site_of(std::string_view address)
{
    auto const host_of = [&](std::size_t scheme) {
        std::string_view const rest = address.substr(scheme);
        return rest.substr(0, rest.find('/'));
    };
    if (address.starts_with("wss://")) {
        std::string_view const host = host_of(6);
        return host.empty() ? std::string() : "https://" + std::string(host);
    }
    if (address.starts_with("ws://")) {
        std::string_view host = host_of(5);
        if (host.find(':') != std::string_view::npos && !host.ends_with(']'))
            host = host.substr(0, host.rfind(':'));
        return host.empty() ? std::string() : "http://" + std::string(host);
    }
    return {};
}

}
