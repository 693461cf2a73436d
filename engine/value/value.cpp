#include "engine/value/value.h"

#include <cmath>

namespace engine {

std::string_view type_name(Type type)
{
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return "bool";
    case Type::Int:
        return "int";
    case Type::Real:
        return "real";
    case Type::String:
        return "string";
    case Type::Bytes:
        return "bytes";
    case Type::Array:
        return "array";
    case Type::Dict:
        return "dict";
    }
    return "null";
}

Value const& null_value()
{
    static Value const null;
    return null;
}

// ---- Array

Array::Array()
    : m_items(detail::Shared<Storage>::make())
{
}

Array::Array(std::initializer_list<Value> items)
    : m_items(detail::Shared<Storage>::make(items))
{
}

Array::Array(Storage items)
    : m_items(detail::Shared<Storage>::make(std::move(items)))
{
}

std::size_t Array::size() const { return m_items->size(); }
bool Array::empty() const { return m_items->empty(); }
Value const& Array::operator[](std::size_t i) const { return (*m_items)[i]; }
Value& Array::operator[](std::size_t i) { return (*m_items)[i]; }
Value const& Array::get(std::size_t i) const { return i < m_items->size() ? (*m_items)[i] : null_value(); }
void Array::push_back(Value value) { m_items->push_back(std::move(value)); }

void Array::insert(std::size_t at, Value value)
{
    if (at > m_items->size())
        at = m_items->size();
    m_items->insert(m_items->begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

void Array::erase(std::size_t at)
{
    if (at < m_items->size())
        m_items->erase(m_items->begin() + static_cast<std::ptrdiff_t>(at));
}

void Array::resize(std::size_t size) { m_items->resize(size); }
void Array::reserve(std::size_t size) { m_items->reserve(size); }
void Array::clear() { m_items->clear(); }
Array::Storage::const_iterator Array::begin() const { return m_items->cbegin(); }
Array::Storage::const_iterator Array::end() const { return m_items->cend(); }
Array::Storage::iterator Array::begin() { return m_items->begin(); }
Array::Storage::iterator Array::end() { return m_items->end(); }

Array Array::deep_copy() const
{
    Array copy;
    copy.m_items->reserve(m_items->size());
    for (auto const& v : *m_items)
        copy.m_items->push_back(v.deep_copy());
    return copy;
}

bool operator==(Array const& a, Array const& b)
{
    return a.same(b) || *a.m_items == *b.m_items;
}

// ---- Dict
//
// Small dicts are scanned; from LINEAR_MAX entries on, an open-addressed table of entry indices (linear probing,
// power-of-two size, at most half full) answers lookups. Indices stay valid when the entry vector grows, unlike
// pointers or views into the keys, and no lookup allocates.

namespace {

constexpr std::size_t LINEAR_MAX = 8;
constexpr std::uint32_t EMPTY_SLOT = 0xffffffffu;

std::size_t hash_key(std::string_view key) { return static_cast<std::size_t>(key_hash(key)); }

}

struct Dict::Storage {
    Items items;
    std::vector<std::uint32_t> slots; // empty while items.size() < LINEAR_MAX

    std::ptrdiff_t scan(std::string_view key) const
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].key == key)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }

    std::ptrdiff_t index_of(std::string_view key) const
    {
        return slots.empty() ? scan(key) : probe(key, hash_key(key));
    }

    std::ptrdiff_t index_of(std::string_view key, std::uint64_t hash) const
    {
        return slots.empty() ? scan(key) : probe(key, static_cast<std::size_t>(hash));
    }

    std::ptrdiff_t probe(std::string_view key, std::size_t hash) const
    {
        std::size_t const mask = slots.size() - 1;
        for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
            std::uint32_t const at = slots[s];
            if (at == EMPTY_SLOT)
                return -1;
            if (items[at].key == key)
                return at;
        }
    }

    void place(std::uint32_t index)
    {
        std::size_t const mask = slots.size() - 1;
        std::size_t s = hash_key(items[index].key) & mask;
        while (slots[s] != EMPTY_SLOT)
            s = (s + 1) & mask;
        slots[s] = index;
    }

    // At most half full.
    static std::size_t slot_count(std::size_t entries)
    {
        std::size_t size = 16;
        while (size < entries * 2)
            size *= 2;
        return size;
    }

    // Places an entry unless an earlier one has its key; returns the index of the entry that holds the key.
    std::uint32_t place_first(std::uint32_t index)
    {
        std::size_t const mask = slots.size() - 1;
        for (std::size_t s = hash_key(items[index].key) & mask;; s = (s + 1) & mask) {
            std::uint32_t const at = slots[s];
            if (at == EMPTY_SLOT) {
                slots[s] = index;
                return index;
            }
            if (items[at].key == items[index].key)
                return at;
        }
    }

    void reindex()
    {
        if (items.size() < LINEAR_MAX) {
            slots.clear();
            return;
        }
        slots.assign(slot_count(items.size()), EMPTY_SLOT);
        for (std::uint32_t i = 0; i < items.size(); ++i)
            place(i);
    }

    void appended()
    {
        if (items.size() < LINEAR_MAX)
            return;
        if (slots.empty() || items.size() * 2 > slots.size())
            reindex();
        else
            place(static_cast<std::uint32_t>(items.size() - 1));
    }
};

Dict::Dict()
    : m_storage(detail::Shared<Storage>::make())
{
}

Dict::Dict(std::initializer_list<std::pair<std::string_view, Value>> items)
    : Dict()
{
    for (auto const& [key, value] : items)
        set(key, value);
}

Dict::Dict(Items items)
    : Dict()
{
    Storage& storage = *m_storage;
    storage.items = std::move(items);
    std::size_t const size = storage.items.size();
    if (size >= LINEAR_MAX)
        storage.slots.assign(Storage::slot_count(size), EMPTY_SLOT);
    // A repeated key is rare: its later copies hand their values to the first, then drop out.
    std::vector<std::size_t> later;
    for (std::uint32_t i = 0; i < size; ++i) {
        std::size_t const first = storage.slots.empty()
            ? static_cast<std::size_t>(storage.index_of(storage.items[i].key))
            : storage.place_first(i);
        if (first != i) {
            storage.items[first].value = std::move(storage.items[i].value);
            later.push_back(i);
        }
    }
    if (later.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0, next = 0; i < size; ++i) {
        if (next < later.size() && later[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            storage.items[kept] = std::move(storage.items[i]);
        ++kept;
    }
    storage.items.resize(kept);
    storage.reindex();
}

std::size_t Dict::size() const { return m_storage->items.size(); }
bool Dict::empty() const { return m_storage->items.empty(); }

Value const* Dict::find(std::string_view key) const
{
    auto const i = m_storage->index_of(key);
    return i < 0 ? nullptr : &m_storage->items[static_cast<std::size_t>(i)].value;
}

Value const* Dict::find(std::string_view key, std::uint64_t hash) const
{
    auto const i = m_storage->index_of(key, hash);
    return i < 0 ? nullptr : &m_storage->items[static_cast<std::size_t>(i)].value;
}

Value* Dict::find(std::string_view key)
{
    auto const i = m_storage->index_of(key);
    return i < 0 ? nullptr : &m_storage->items[static_cast<std::size_t>(i)].value;
}

Value const& Dict::get(std::string_view key) const
{
    auto const* v = find(key);
    return v ? *v : null_value();
}

Value& Dict::set(std::string_view key, Value value)
{
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    m_storage->items.push_back(Item { std::string(key), std::move(value) });
    m_storage->appended();
    return m_storage->items.back().value;
}

Value& Dict::operator[](std::string_view key)
{
    if (auto* existing = find(key))
        return *existing;
    return set(key, Value {});
}

bool Dict::erase(std::string_view key)
{
    auto const i = m_storage->index_of(key);
    if (i < 0)
        return false;
    m_storage->items.erase(m_storage->items.begin() + i);
    m_storage->reindex();
    return true;
}

void Dict::clear()
{
    m_storage->items.clear();
    m_storage->slots.clear();
}

Dict::Items::const_iterator Dict::begin() const { return m_storage->items.cbegin(); }
Dict::Items::const_iterator Dict::end() const { return m_storage->items.cend(); }
Dict::Item const& Dict::item_at(std::size_t i) const { return m_storage->items[i]; }
Value& Dict::value_at(std::size_t i) { return m_storage->items[i].value; }

std::vector<std::string> Dict::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(size());
    for (auto const& item : m_storage->items)
        keys.push_back(item.key);
    return keys;
}

Dict Dict::deep_copy() const
{
    Dict copy;
    copy.m_storage->items.reserve(size());
    for (auto const& item : m_storage->items)
        copy.m_storage->items.push_back(Item { item.key, item.value.deep_copy() });
    copy.m_storage->reindex();
    return copy;
}

bool operator==(Dict const& a, Dict const& b)
{
    if (a.same(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto const& item : a) {
        auto const* other = b.find(item.key);
        if (!other || !(*other == item.value))
            return false;
    }
    return true;
}

// ---- Value

bool Value::bool_or(bool fallback) const
{
    auto const* b = if_bool();
    return b ? *b : fallback;
}

std::int64_t Value::int_or(std::int64_t fallback) const
{
    auto const* i = if_int();
    return i ? *i : fallback;
}

double Value::number_or(double fallback) const
{
    if (auto const* d = if_real())
        return *d;
    if (auto const* i = if_int())
        return static_cast<double>(*i);
    return fallback;
}

std::string_view Value::string_or(std::string_view fallback) const
{
    auto const* s = if_string();
    return s ? std::string_view(*s) : fallback;
}

std::optional<std::int64_t> Value::whole() const
{
    if (auto const* i = if_int())
        return *i;
    auto const* d = if_real();
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d)
        return std::nullopt;
    // 2^63 is exactly representable; every double below it in magnitude converts without overflow.
    constexpr double LIMIT = 9223372036854775808.0;
    if (*d >= LIMIT || *d < -LIMIT)
        return std::nullopt;
    return static_cast<std::int64_t>(*d);
}

Value Value::deep_copy() const
{
    if (auto const* a = if_array())
        return a->deep_copy();
    if (auto const* d = if_dict())
        return d->deep_copy();
    return *this;
}

bool operator==(Value const& a, Value const& b) { return a.m_data == b.m_data; }

}
