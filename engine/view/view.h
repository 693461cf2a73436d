#pragma once

// The runtime behind the generated typed views (tools/viewgen writes the classes; schema/README.md tells the
// schema language and the C++ that comes out of it).
//
// A view wraps one engine::Dict handle: the very map it was handed, never a copy, so every view over a map and
// whoever made it see each other's writes. Making a view copies the handle and nothing else; nested views and
// converted lists are built on first read and kept in one cache block per view, taken on the first such read
// (from the emptied blocks of views gone, when the thread keeps some). A cache slot is emptied only by its own
// field's write through the same view: writing the map directly, or through another view, leaves a filled slot
// as it was.
//
// Reads never fail. A missing key, or a value of another type than declared, reads as the type's zero. Whole
// numbers: an int is itself; a real reads as its whole number when it has no fraction and lies inside the int64
// range (the JSON reader gives every number as a real); a fractional real, NaN, an infinity or a real out of
// that range is not a whole number and reads as 0, the zero of a value of another type. Whole-number list items
// follow the same rule one by one.
//
// Lifetimes. A text read is a view into the stored string, valid until the map is next written; a nested view or
// list read lives in the view's cache, valid until its field is written through this view or the view dies.
// Views are handles: a const view still writes through the views and lists it hands out. Copying a view shares
// its map and starts with empty caches; `copy()` is the deep copy. Main thread only: nothing is locked.

#include "engine/value/value.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::view {

// The base of every generated view class.
class View {
public:
    // The wrapped map itself.
    Dict const& d() const { return m_d; }
    Dict& d() { return m_d; }
    bool is_empty() const { return m_d.empty(); }

protected:
    // Over a new empty map.
    View() = default;
    explicit View(Dict d)
        : m_d(std::move(d))
    {
    }

    Dict m_d;
};

// One view's cache block, made on the first cached read. Its type is complete only in the generated source
// of its class, so the block is given back through a function that the source sets when it makes one. A copy
// starts empty: the copied view reads its own caches afresh.
template<typename C>
class CacheBox {
public:
    CacheBox() = default;
    CacheBox(CacheBox const&) noexcept { }
    CacheBox(CacheBox&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
        , m_drop(other.m_drop)
    {
    }
    CacheBox& operator=(CacheBox const& other) noexcept
    {
        if (this != &other)
            reset();
        return *this;
    }
    CacheBox& operator=(CacheBox&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_block = std::exchange(other.m_block, nullptr);
            m_drop = other.m_drop;
        }
        return *this;
    }
    ~CacheBox() { reset(); }

    C* get() const { return m_block; }

    // Only where C is complete.
    C& ensure();

    void reset()
    {
        if (m_block)
            m_drop(std::exchange(m_block, nullptr));
    }

private:
    C* m_block { nullptr };
    void (*m_drop)(C*) { nullptr };
};

// Views are made and dropped by the hundred every frame, each with its cache block and converted lists: a
// thread keeps the blocks of views gone, emptied (their views and maps let go) but with their lists' room, for
// the next views of the class. A block has a clear() that the generator writes.
template<typename C>
class CachePool {
public:
    // Enough for the records of a large frame; past this, blocks go back to the heap.
    static constexpr std::size_t KEEP = 1024;

    static C* take()
    {
        if (!s_gone) {
            auto& blocks = here().m_blocks;
            if (!blocks.empty()) {
                C* block = blocks.back();
                blocks.pop_back();
                return block;
            }
        }
        return new C();
    }

    static void give(C* block)
    {
        block->clear();
        if (!s_gone) {
            auto& blocks = here().m_blocks;
            if (blocks.size() < KEEP) {
                blocks.push_back(block);
                return;
            }
        }
        delete block;
    }

private:
    CachePool() = default;
    ~CachePool()
    {
        s_gone = true;
        for (C* block : m_blocks)
            delete block;
    }

    static CachePool& here()
    {
        thread_local CachePool pool;
        return pool;
    }

    // Set when the thread's pool is gone, so views dropped after it (by later destructors at exit) still go.
    static inline thread_local bool s_gone = false;
    std::vector<C*> m_blocks;
};

template<typename C>
C& CacheBox<C>::ensure()
{
    if (!m_block) {
        m_block = CachePool<C>::take();
        m_drop = &CachePool<C>::give;
    }
    return *m_block;
}

// A converted list in a cache block. Emptied, it keeps its room for the block's next view.
template<typename T>
struct ListSlot {
    std::vector<T> list;
    bool filled { false };

    void reset()
    {
        list.clear();
        filled = false;
    }
};

// ---- Keys

// A field's key as the generated accessors pass it: the literal, with its hash made when the program is built, so
// a read of a large map does not hash the key again. A key made at run time is looked up as any other.
struct Key {
    template<std::size_t N>
    consteval Key(char const (&literal)[N])
        : text(literal, N - 1)
        , hash(key_hash(text))
        , hashed(true)
    {
    }
    constexpr Key(std::string_view runtime)
        : text(runtime)
    {
    }
    Key(std::string const& runtime)
        : text(runtime)
    {
    }

    std::string_view text;
    std::uint64_t hash { 0 };
    bool hashed { false };
};

inline Value const* find(Dict const& m, Key const& key)
{
    return key.hashed ? m.find(key.text, key.hash) : m.find(key.text);
}

// ---- Scalars

// The whole number a value stands for, or none (see the rule at the top).
inline std::optional<std::int64_t> whole_of(Value const& value)
{
    if (auto const* i = value.if_int())
        return *i;
    auto const* r = value.if_real();
    if (!r)
        return std::nullopt;
    // 2^63 is exact as a double; every whole double of smaller magnitude converts without overflow.
    constexpr double LIMIT = 9223372036854775808.0;
    double const d = *r;
    if (!(d >= -LIMIT && d < LIMIT) || std::trunc(d) != d)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

inline std::string_view read_text(Dict const& m, Key key)
{
    auto const* v = find(m, key);
    return v ? v->string_or() : std::string_view {};
}

inline std::int64_t read_int(Dict const& m, Key key)
{
    auto const* v = find(m, key);
    if (!v)
        return 0;
    if (auto const* i = v->if_int())
        return *i;
    return whole_of(*v).value_or(0);
}

inline double read_real(Dict const& m, Key key)
{
    auto const* v = find(m, key);
    return v ? v->number_or(0.0) : 0.0;
}

inline bool read_bool(Dict const& m, Key key)
{
    auto const* v = find(m, key);
    return v && v->bool_or(false);
}

// A field of any value: the stored value unconverted, or nullptr when the key is missing.
inline Value const* read_any(Dict const& m, Key key)
{
    return find(m, key);
}

// The map stored under the key itself, or a new empty map that is not put into m.
inline Dict read_map(Dict const& m, Key key)
{
    if (auto const* v = find(m, key)) {
        if (auto const* d = v->if_dict())
            return *d;
    }
    return Dict {};
}

// Optional fields: the key is there, whatever its value.
inline bool has_key(Dict const& m, Key key)
{
    return find(m, key) != nullptr;
}

// Nullable fields: the key holds a value other than null.
inline bool has_value(Dict const& m, Key key)
{
    auto const* v = find(m, key);
    return v && !v->is_null();
}

// A union's word: the text under its tag key, or the empty word when the key is missing or holds no text.
inline std::string_view read_word(Dict const& m, Key tag)
{
    return read_text(m, tag);
}

// A write never removes a key: zero is stored like any value. The value is made right where set() takes it.
template<typename T>
void write(Dict& m, Key key, T&& value)
{
    m.set(key.text, Value(std::forward<T>(value)));
}

inline void write_text(Dict& m, Key key, std::string_view text)
{
    m.set(key.text, Value(text));
}

// ---- List items

template<typename T>
struct Item;

template<>
struct Item<std::string> {
    static std::string read(Value const& v) { return std::string(v.string_or()); }
    static Value write(std::string const& s) { return s; }
};

template<>
struct Item<std::int64_t> {
    static std::int64_t read(Value const& v) { return whole_of(v).value_or(0); }
    static Value write(std::int64_t i) { return i; }
};

template<>
struct Item<double> {
    static double read(Value const& v) { return v.number_or(0.0); }
    static Value write(double d) { return d; }
};

// A list of lists: the inner lists are the stored ones; an item that is no list reads as a new empty one.
template<>
struct Item<Array> {
    static Array read(Value const& v)
    {
        auto const* a = v.if_array();
        return a ? *a : Array {};
    }
    static Value write(Array const& a) { return a; }
};

// A list of plain maps: the inner maps are the stored ones.
template<>
struct Item<Dict> {
    static Dict read(Value const& v)
    {
        auto const* d = v.if_dict();
        return d ? *d : Dict {};
    }
    static Value write(Dict const& d) { return d; }
};

// Record items: a view over each stored element map; an item that is no map reads as a view over a new one.
template<typename X>
requires std::derived_from<X, View>
struct Item<X> {
    static X read(Value const& v)
    {
        auto const* d = v.if_dict();
        return d ? X(*d) : X();
    }
    static Value write(X const& x) { return x.d(); }
};

// ---- Element classes

template<typename X>
std::vector<X> list_of(Array const& maps)
{
    std::vector<X> views;
    views.reserve(maps.size());
    for (auto const& item : maps)
        views.push_back(Item<X>::read(item));
    return views;
}

template<typename X>
Array dicts_of(std::vector<X> const& views)
{
    Array::Storage maps;
    maps.reserve(views.size());
    for (auto const& view : views)
        maps.emplace_back(view.d());
    return Array(std::move(maps));
}

// ---- Cached fields (used by the generated sources, where the cache block is complete)

template<typename C, typename S>
void drop_slot(CacheBox<C>& cache, S C::*slot)
{
    if (auto* block = cache.get())
        (block->*slot).reset();
}

// A list of texts, numbers, lists, plain maps or records: converted once, then the cached list.
template<typename T, typename C>
std::vector<T>& read_list(Dict const& m, Key key, CacheBox<C>& cache, ListSlot<T> C::*slot)
{
    if (auto* block = cache.get(); block && (block->*slot).filled)
        return (block->*slot).list;
    auto& filled = cache.ensure().*slot;
    filled.filled = true;
    auto& list = filled.list;
    list.clear();
    if (auto const* v = find(m, key)) {
        if (auto const* stored = v->if_array()) {
            list.reserve(stored->size());
            for (auto const& item : *stored)
                list.push_back(Item<T>::read(item));
        }
    }
    return list;
}

// Stores a new plain list of the items (a record list stores the views' own maps) and empties the slot. The
// items may be the cached list itself, so the slot goes only once they are stored.
template<typename T, typename C>
void write_list(Dict& m, Key key, std::vector<T> const& items, CacheBox<C>& cache, ListSlot<T> C::*slot)
{
    Array::Storage stored;
    stored.reserve(items.size());
    for (auto const& item : items)
        stored.push_back(Item<T>::write(item));
    drop_slot(cache, slot);
    m.set(key.text, Array(std::move(stored)));
}

// How a nested record reads when its key holds no map, or an empty one.
enum class Nested {
    // Absent when missing or empty; writing absent removes the key.
    Optional,
    // Absent when missing or empty; writing absent stores an empty map.
    Required,
    // Absent unless the key holds a map (an empty map reads as an empty view); writing absent stores null.
    Nullable,
};

template<typename X, typename C>
X* read_record(Dict const& m, Key key, Nested form, CacheBox<C>& cache, std::optional<X> C::*slot)
{
    if (auto* block = cache.get(); block && block->*slot)
        return &*(block->*slot);
    auto const* v = find(m, key);
    auto const* stored = v ? v->if_dict() : nullptr;
    // Nothing is cached for an absent record, so a later read looks again.
    if (!stored || (form != Nested::Nullable && stored->empty()))
        return nullptr;
    return &(cache.ensure().*slot).emplace(*stored);
}

// Always built: a view over the stored map, or over a new empty map that is not put into m.
template<typename X, typename C>
X& read_built(Dict const& m, Key key, CacheBox<C>& cache, std::optional<X> C::*slot)
{
    if (auto* block = cache.get(); block && block->*slot)
        return *(block->*slot);
    auto const* v = find(m, key);
    auto const* stored = v ? v->if_dict() : nullptr;
    auto& built = cache.ensure().*slot;
    return stored ? built.emplace(*stored) : built.emplace();
}

// Stores the view's own map, or for absent (nullptr) what the form says; empties the slot. Always-built
// records write absent as Required does.
template<typename X, typename C>
void write_record(Dict& m, Key key, X const* value, Nested form, CacheBox<C>& cache, std::optional<X> C::*slot)
{
    // The value may be the cached view itself: take its map before the slot goes.
    if (value) {
        Dict map = value->d();
        drop_slot(cache, slot);
        m.set(key.text, std::move(map));
        return;
    }
    drop_slot(cache, slot);
    switch (form) {
    case Nested::Optional:
        m.erase(key.text);
        break;
    case Nested::Required:
        m.set(key.text, Dict {});
        break;
    case Nested::Nullable:
        m.set(key.text, nullptr);
        break;
    }
}

// A keyed map's entry: a new view over the record stored under k, or none. Nothing is cached.
template<typename X>
std::optional<X> read_at(Dict const& m, Key key, std::string_view k)
{
    auto const* v = find(m, key);
    auto const* map = v ? v->if_dict() : nullptr;
    auto const* entry = map ? map->find(k) : nullptr;
    auto const* record = entry ? entry->if_dict() : nullptr;
    if (!record)
        return std::nullopt;
    return X(*record);
}

// A variant's make(): a new view over a new map holding only the tag key with the word.
template<typename X>
X make_variant(Key tag, std::string_view word)
{
    X view;
    view.d().set(tag.text, Value(word));
    return view;
}

}
