/*
 * Holds the behaviour of arrays, dicts and values, including containers that start out as a mere
 * position in a JSON tape. `tape_value` turns one tape word into a value; a non-empty container
 * gets only a hold on the tape and its word's index. The first call that needs its entries goes
 * through `items()` or `storage()`, which reads one level, leaves child containers in the same
 * unread state and then lets the tape go. Clearing and deep copying skip that step and work on the
 * unread state directly. Dicts keep their entries in insertion order in a vector, with a hash
 * table of indices beside it once there are enough of them.
 */
#include "engine/value/value.h"

#include "engine/value/tape.h"

#include <cmath>
#include <utility>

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
    // Reached only by a number outside the enumerators; the switch has no default.
    return "null";
}

// One shared null, so that lookups returning a reference have something to refer to when nothing
// is found.
Value const& null_value()
{
    static Value const null;
    return null;
}

// ---- Array

namespace detail {

    // A container read from a tape keeps the tape and the index of its word until it is first used; then it
    // reads its entries (its child containers again lazily) and lets go of the tape.
    struct TapeHold {
        Tape* tape { nullptr };
        std::uint32_t at { 0 };

        TapeHold() = default;
        // Takes its own count on the tape, which `drop` gives back; the caller's count is
        // untouched.
        TapeHold(Tape& from, std::uint32_t word)
            : tape(&from)
            , at(word)
        {
            from.hold();
        }
        // A copied hold would release twice for one count, so copying is barred.
        TapeHold(TapeHold const&) = delete;
        TapeHold& operator=(TapeHold const&) = delete;
        ~TapeHold() { drop(); }

        explicit operator bool() const { return tape != nullptr; }

        // May free the tape, so nothing read from it by reference may be used afterwards. The
        // pointer is cleared first, which makes a second call, or the destructor after it, do
        // nothing.
        void drop()
        {
            if (tape)
                std::exchange(tape, nullptr)->release();
        }

        // Calls `each` with the index of every value's word, or of every member's key when `key` is 1.
        template<typename F>
        void walk(std::size_t key, F&& each) const
        {
            // For {"a":[1,2],"b":3} the words are 0 object, 1 "a", 2 array, 3 and 4 its numbers, 5
            // "b", 6 the number, so `last` is 7. With `key` 1 the walk calls 1, then next(2) gives
            // 5, then next(6) gives 7 and it ends. Nested values are jumped over, not visited.
            std::size_t const last = Tape::low(tape->words[at]);
            for (std::size_t i = at + 1; i < last; i = tape->next(i + key))
                each(i);
        }

        // Usually one read of the word; a container of 65535 entries or more stores only the
        // marker, so its entries are walked and counted. Members with a repeated key count each
        // time.
        std::size_t count(std::size_t key) const
        {
            std::size_t count = Tape::high(tape->words[at]);
            if (count == Tape::MANY) {
                count = 0;
                walk(key, [&count](std::size_t) { ++count; });
            }
            return count;
        }
    };

}

struct Array::Body {
    Storage items;
    // While this is set, `items` is empty and the real contents are on the tape; code that touches
    // `items` directly must check it first.
    detail::TapeHold source;

    Body() = default;
    explicit Body(Storage from)
        : items(std::move(from))
    {
    }
    Body(detail::Tape& from, std::uint32_t word)
        : source(from, word)
    {
    }

    // Builds the entries aside and drops the tape last: if memory runs out midway, the array is
    // still unread and can be read again later.
    void fill()
    {
        Storage read;
        read.reserve(source.count(0));
        source.walk(0, [&](std::size_t i) { read.push_back(detail::tape_value(*source.tape, i)); });
        items = std::move(read);
        source.drop();
    }
};

// The way to the entries for nearly every method. It is const yet may fill the body, so even a
// first `size()` writes to it.
Array::Storage& Array::items() const
{
    Body& body = *m_items;
    if (body.source) [[unlikely]]
        body.fill();
    return body.items;
}

Array::Array()
    : m_items(detail::Shared<Body>::make())
{
}

Array::Array(std::initializer_list<Value> items)
    : m_items(detail::Shared<Body>::make(Storage(items)))
{
}

Array::Array(Storage items)
    : m_items(detail::Shared<Body>::make(std::move(items)))
{
}

std::size_t Array::size() const { return items().size(); }
bool Array::empty() const { return items().empty(); }
// Unchecked: `i` must be below `size()`. `get` is the form that tolerates any index.
Value const& Array::operator[](std::size_t i) const { return items()[i]; }
Value& Array::operator[](std::size_t i) { return items()[i]; }

Value const& Array::get(std::size_t i) const
{
    Storage const& all = items();
    return i < all.size() ? all[i] : null_value();
}

void Array::push_back(Value value) { items().push_back(std::move(value)); }

// A position past the end appends: inserting at 10 into 3 items puts the value at index 3.
void Array::insert(std::size_t at, Value value)
{
    Storage& all = items();
    if (at > all.size())
        at = all.size();
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

// A position past the end is ignored.
void Array::erase(std::size_t at)
{
    Storage& all = items();
    if (at < all.size())
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(at));
}

// Growing adds nulls; shrinking drops values from the end.
void Array::resize(std::size_t size) { items().resize(size); }
void Array::reserve(std::size_t size) { items().reserve(size); }
void Array::clear()
{
    // Nothing of the tape is wanted.
    Body& body = *m_items;
    body.source.drop();
    body.items.clear();
}
Array::Storage::const_iterator Array::begin() const { return items().cbegin(); }
Array::Storage::const_iterator Array::end() const { return items().cend(); }
Array::Storage::iterator Array::begin() { return items().begin(); }
Array::Storage::iterator Array::end() { return items().end(); }

// An unread array stays unread in the copy, which costs one new body and one more count on the
// tape. A read one is copied value by value, and children still unread take the cheap way in turn.
Array Array::deep_copy() const
{
    Array copy;
    Body const& body = *m_items;
    if (body.source) {
        // The tape never changes, so the copy reads from it too.
        copy.m_items = detail::Shared<Body>::make(*body.source.tape, body.source.at);
        return copy;
    }
    copy.m_items->items.reserve(body.items.size());
    for (auto const& v : body.items)
        copy.m_items->items.push_back(v.deep_copy());
    return copy;
}

bool operator==(Array const& a, Array const& b)
{
    // The identity test comes first, since comparing entries would read both arrays off the tape.
    return a.same(b) || a.items() == b.items();
}

// ---- Dict
//
// Small dicts are scanned; from LINEAR_MAX entries on, an open-addressed table of entry indices (linear probing,
// power-of-two size, at most half full) answers lookups. Indices stay valid when the entry vector grows, unlike
// pointers or views into the keys, and no lookup allocates.

namespace {

constexpr std::size_t LINEAR_MAX = 8;
// Marks a free slot, so it can never serve as an entry index.
constexpr std::uint32_t EMPTY_SLOT = 0xffffffffu;

std::size_t hash_key(std::string_view key) { return static_cast<std::size_t>(key_hash(key)); }

}

// `items` holds the entries in order and `slots` maps key hashes to indices into it. Outside
// `adopt`, keys are unique, and every change to the entries must be followed by `appended` or
// `reindex` so that the two agree.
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

    // `hash` must be what `key_hash` gives for `key`. A small dict ignores it, but a table lookup
    // with another hash would start at the wrong slot and could miss the key.
    std::ptrdiff_t index_of(std::string_view key, std::uint64_t hash) const
    {
        return slots.empty() ? scan(key) : probe(key, static_cast<std::size_t>(hash));
    }

    // Ends at the key or at a free slot; since the table is at most half full there is always a
    // free one. The mask works as a modulo because the size is a power of two.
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

    // Compares no keys, so the entry's key must not be in the table yet.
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
        // 8 entries get 16 slots, 9 get 32.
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

    // Rebuilds the table from scratch, needed whenever indices have shifted. Below the limit it
    // leaves no table, which sends lookups back to scanning.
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

    // To be called after one entry with a new key was pushed at the back. The eighth entry builds
    // the first table of 16 slots; the ninth would pass half full, so the table is rebuilt with
    // 32.
    void appended()
    {
        if (items.size() < LINEAR_MAX)
            return;
        if (slots.empty() || items.size() * 2 > slots.size())
            reindex();
        else
            place(static_cast<std::uint32_t>(items.size() - 1));
    }

    // Takes the entries over in their order; a key given twice keeps its first place and takes the last value.
    void adopt(Items from)
    {
        items = std::move(from);
        std::size_t const size = items.size();
        slots.clear();
        if (size >= LINEAR_MAX)
            slots.assign(slot_count(size), EMPTY_SLOT);
        // A repeated key is rare: its later copies hand their values to the first, then drop out.
        std::vector<std::size_t> later;
        // For a:1, b:2, a:3 the third entry finds `first` 0, hands over its 3 and is noted in
        // `later`, leaving a:3, b:2. Only values are moved out here; the keys must stay in place,
        // as later rounds still compare against them.
        for (std::uint32_t i = 0; i < size; ++i) {
            // The first entry with this key is at most i.
            std::size_t const first = slots.empty() ? static_cast<std::size_t>(scan(items[i].key)) : place_first(i);
            if (first != i) {
                items[first].value = std::move(items[i].value);
                later.push_back(i);
            }
        }
        if (later.empty())
            return;
        // Closes the gaps in one pass. `later` is in rising order, so one cursor into it is
        // enough.
        std::size_t kept = 0;
        for (std::size_t i = 0, next = 0; i < size; ++i) {
            if (next < later.size() && later[next] == i) {
                ++next;
                continue;
            }
            // Before the first gap an entry is already in its place, and moving it onto itself
            // could lose its contents.
            if (kept != i)
                items[kept] = std::move(items[i]);
            ++kept;
        }
        items.resize(kept);
        // The table still has the old indices, and dropping repeats may bring the dict below the
        // limit: 8 entries with one repeat leave 7 and no table.
        reindex();
    }

    // Each member is a key word at `i` with its value at `i + 1`. `adopt` settles repeated keys,
    // which the tape keeps, and the tape goes last because `from` refers to it until then.
    void fill()
    {
        detail::Tape& from = *source.tape;
        Items read;
        read.reserve(source.count(1));
        source.walk(1, [&](std::size_t i) {
            read.push_back(Item { std::string(from.string(from.words[i])), detail::tape_value(from, i + 1) });
        });
        adopt(std::move(read));
        source.drop();
    }

    Storage() = default;
    Storage(detail::Tape& from, std::uint32_t word)
        : source(from, word)
    {
    }

    detail::TapeHold source;
};

Dict::Storage& Dict::storage() const
{
    Storage& storage = *m_storage;
    if (storage.source) [[unlikely]]
        storage.fill();
    return storage;
}

Dict::Dict()
    : m_storage(detail::Shared<Storage>::make())
{
}

Dict::Dict(std::initializer_list<std::pair<std::string_view, Value>> items)
    : Dict()
{
    // Going through `set` gives a repeated key its first place and last value, as `adopt` does.
    for (auto const& [key, value] : items)
        set(key, value);
}

Dict::Dict(Items items)
    : Dict()
{
    m_storage->adopt(std::move(items));
}

std::size_t Dict::size() const { return storage().items.size(); }
bool Dict::empty() const { return storage().items.empty(); }

// The pointer leads into the entry vector, so adding or erasing an entry can invalidate it.
Value const* Dict::find(std::string_view key) const
{
    Storage& all = storage();
    auto const i = all.index_of(key);
    return i < 0 ? nullptr : &all.items[static_cast<std::size_t>(i)].value;
}

// Spares hashing for a caller that already has the key's hash.
Value const* Dict::find(std::string_view key, std::uint64_t hash) const
{
    Storage& all = storage();
    auto const i = all.index_of(key, hash);
    return i < 0 ? nullptr : &all.items[static_cast<std::size_t>(i)].value;
}

Value* Dict::find(std::string_view key)
{
    Storage& all = storage();
    auto const i = all.index_of(key);
    return i < 0 ? nullptr : &all.items[static_cast<std::size_t>(i)].value;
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
    // `find` has already read any tape, so the storage can be used directly here.
    Storage& all = *m_storage;
    // The key is copied into the new entry before the vector grows. The reference returned below
    // holds only until entries are next added or erased.
    all.items.push_back(Item { std::string(key), std::move(value) });
    all.appended();
    return all.items.back().value;
}

// A missing key is added with a null value, so reading through this can grow the dict; `get` does
// not.
Value& Dict::operator[](std::string_view key)
{
    if (auto* existing = find(key))
        return *existing;
    return set(key, Value {});
}

bool Dict::erase(std::string_view key)
{
    Storage& all = storage();
    auto const i = all.index_of(key);
    if (i < 0)
        return false;
    // Keeps the order of the rest, but every later entry moves down by one, so the whole table is
    // rebuilt and erasing costs time in proportion to the dict's size.
    all.items.erase(all.items.begin() + i);
    all.reindex();
    return true;
}

void Dict::clear()
{
    // Nothing of the tape is wanted.
    Storage& all = *m_storage;
    all.source.drop();
    all.items.clear();
    all.slots.clear();
}

Dict::Items::const_iterator Dict::begin() const { return storage().items.cbegin(); }
Dict::Items::const_iterator Dict::end() const { return storage().items.cend(); }
Dict::Item const& Dict::item_at(std::size_t i) const { return storage().items[i]; }
Value& Dict::value_at(std::size_t i) { return storage().items[i].value; }

std::vector<std::string> Dict::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(size());
    for (auto const& item : storage().items)
        keys.push_back(item.key);
    return keys;
}

Dict Dict::deep_copy() const
{
    Dict copy;
    Storage const& from = *m_storage;
    if (from.source) {
        // The tape never changes, so the copy reads from it too.
        copy.m_storage = detail::Shared<Storage>::make(*from.source.tape, from.source.at);
        return copy;
    }
    copy.m_storage->items.reserve(from.items.size());
    for (auto const& item : from.items)
        copy.m_storage->items.push_back(Item { item.key, item.value.deep_copy() });
    // The entries were pushed without touching the table, so it is built once at the end.
    copy.m_storage->reindex();
    return copy;
}

// Order does not matter: a:1, b:2 equals b:2, a:1. With equal sizes and unique keys, finding each
// entry of `a` in `b` is enough.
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

// Takes both number kinds; an int beyond 2^53 in magnitude may be rounded to the nearest double.
double Value::number_or(double fallback) const
{
    if (auto const* d = if_real())
        return *d;
    if (auto const* i = if_int())
        return static_cast<double>(*i);
    return fallback;
}

// The view points into this value or into the fallback's bytes, and must not outlive them.
std::string_view Value::string_or(std::string_view fallback) const
{
    auto const* s = if_string();
    return s ? std::string_view(*s) : fallback;
}

// Accepts a real that is exactly a whole number: 3.0 gives 3, while 3.5, NaN and the infinities
// give nothing.
std::optional<std::int64_t> Value::whole() const
{
    if (auto const* i = if_int())
        return *i;
    auto const* d = if_real();
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d)
        return std::nullopt;
    // 2^63 is exactly representable; every double below it in magnitude converts without overflow.
    constexpr double LIMIT = 9223372036854775808.0;
    // The ends differ because int64 does: -2^63 fits and is accepted, 2^63 does not. The check
    // must precede the cast, which is undefined for a value out of range.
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

// ---- Reading a tape

namespace detail {

    // Reads the one value whose word is at `at`, without descending into containers, so the depth
    // of the document adds no recursion here. Tape numbers are all doubles; `whole` recovers an
    // integer where one is needed.
    Value tape_value(Tape& tape, std::size_t at)
    {
        std::uint64_t const word = tape.words[at];
        if (Tape::is_number(word))
            return Tape::number(word);
        switch (Tape::kind(word)) {
        case Tape::NUL:
            return Value {};
        case Tape::FALSE:
            return false;
        case Tape::TRUE:
            return true;
        case Tape::STRING:
            return std::string(tape.string(word));
        case Tape::ARRAY: {
            Array array;
            // An empty container needs nothing from the tape, so it takes no hold and does not
            // keep the tape alive.
            if (Tape::high(word) != 0)
                array.m_items = Shared<Array::Body>::make(tape, static_cast<std::uint32_t>(at));
            return array;
        }
        case Tape::OBJECT: {
            Dict dict;
            if (Tape::high(word) != 0)
                dict.m_storage = Shared<Dict::Storage>::make(tape, static_cast<std::uint32_t>(at));
            return dict;
        }
        }
        return Value {};
    }

}

}
