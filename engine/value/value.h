#pragma once

// The engine's plain data: Value, and the shared containers Array and Dict.
//
// Array and Dict are handles: copying one shares the storage, so a write through any handle is seen by all of
// them (this is how a typed view shares the very map it was handed). deep_copy() makes independent storage.
// Dict keeps insertion order; setting an existing key keeps its place. Handles are not thread-safe: share a
// container across threads only by handing a deep copy over.
//
// A container read from JSON holds no entries at first: it reads them from its document's tape (tape.h) when it
// is first used in any way, so a read costs no more than its tape, and parts never looked at cost nothing. A deep
// copy of such a container shares the tape, which never changes and may be shared across threads.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

namespace detail {

    // A counted handle to one T, for the containers' storage. The count is a plain integer: handles are not
    // shared across threads (see above), and copying a view's handle is on every read path. The block is
    // dropped through a function it carries, so T may be incomplete where handles are copied and destroyed.
    template<typename T>
    class Shared {
    public:
        template<typename... Args>
        static Shared make(Args&&... args)
        {
            Shared made;
            made.m_head = new Block(std::forward<Args>(args)...);
            return made;
        }

        Shared() = default;
        Shared(Shared const& other) noexcept
            : m_head(other.m_head)
        {
            if (m_head)
                ++m_head->count;
        }
        Shared(Shared&& other) noexcept
            : m_head(std::exchange(other.m_head, nullptr))
        {
        }
        Shared& operator=(Shared const& other) noexcept
        {
            Shared(other).swap(*this);
            return *this;
        }
        Shared& operator=(Shared&& other) noexcept
        {
            Shared(std::move(other)).swap(*this);
            return *this;
        }
        ~Shared()
        {
            if (m_head && --m_head->count == 0)
                m_head->drop(m_head);
        }

        void swap(Shared& other) noexcept { std::swap(m_head, other.m_head); }
        T* operator->() const { return &static_cast<Block*>(m_head)->value; }
        T& operator*() const { return static_cast<Block*>(m_head)->value; }
        friend bool operator==(Shared const& a, Shared const& b) { return a.m_head == b.m_head; }

    private:
        struct Head {
            std::size_t count { 1 };
            void (*drop)(Head*);
        };
        struct Block : Head {
            template<typename... Args>
            explicit Block(Args&&... args)
                : Head { 1, [](Head* head) { delete static_cast<Block*>(head); } }
                , value(std::forward<Args>(args)...)
            {
            }
            T value;
        };

        Head* m_head { nullptr };
    };

}

class Value;
class Array;
class Dict;

namespace detail {
    struct Tape;
    // The value at word `at` of a tape; its containers hold the tape and read from it when first used.
    Value tape_value(Tape& tape, std::size_t at);
}

using Bytes = std::vector<std::uint8_t>;

enum class Type { Null, Bool, Int, Real, String, Bytes, Array, Dict };

// "null", "bool", "int", "real", "string", "bytes", "array", "dict".
std::string_view type_name(Type type);

// The hash a Dict files its keys under. It is constexpr, so a key known when the program is built (a typed
// view's) is hashed then, and Dict::find(key, hash) is spared the work.
constexpr std::uint64_t key_hash(std::string_view key)
{
    constexpr std::uint64_t K = 0x9e3779b97f4a7c15ull;
    // Bytes in little-endian order, whatever the machine's, so a hash made at build time is the one made at
    // run time; compilers turn the whole word's loop into one load.
    auto const word = [key](std::size_t at, std::size_t count) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < count; ++k)
            w |= std::uint64_t { static_cast<unsigned char>(key[at + k]) } << (8 * k);
        return w;
    };
    std::uint64_t h = (key.size() + 1) * K;
    std::size_t at = 0;
    for (; at + 8 <= key.size(); at += 8)
        h = ((h ^ word(at, 8)) * K) ^ (h >> 29);
    if (at < key.size())
        h = ((h ^ word(at, key.size() - at)) * K) ^ (h >> 29);
    // A finish that stirs every bit into the low ones, which pick the table slot.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

class Array {
public:
    using Storage = std::vector<Value>;

    Array();
    Array(std::initializer_list<Value> items);
    // Takes the items over, without copying them.
    explicit Array(Storage items);

    std::size_t size() const;
    bool empty() const;

    // Unchecked, as std::vector: the caller keeps i below size().
    Value const& operator[](std::size_t i) const;
    Value& operator[](std::size_t i);
    // Checked: a null value past the end.
    Value const& get(std::size_t i) const;

    void push_back(Value value);
    void insert(std::size_t at, Value value);
    void erase(std::size_t at);
    void resize(std::size_t size);
    void reserve(std::size_t size);
    void clear();

    Storage::const_iterator begin() const;
    Storage::const_iterator end() const;
    Storage::iterator begin();
    Storage::iterator end();

    Array deep_copy() const;
    // True when both handles share one storage.
    bool same(Array const& other) const { return m_items == other.m_items; }

    friend bool operator==(Array const& a, Array const& b);

private:
    struct Body;
    friend Value detail::tape_value(detail::Tape& tape, std::size_t at);

    Storage& items() const;

    detail::Shared<Body> m_items;
};

class Dict {
public:
    struct Item;
    using Items = std::vector<Item>;

    Dict();
    Dict(std::initializer_list<std::pair<std::string_view, Value>> items);
    // Takes the entries over in their order, as set() one after another would: a key given twice keeps its
    // first place and takes the last value.
    explicit Dict(Items items);

    std::size_t size() const;
    bool empty() const;

    // Lookups never allocate. nullptr when the key is absent.
    Value const* find(std::string_view key) const;
    Value* find(std::string_view key);
    // As find(key), with the key's key_hash() made beforehand.
    Value const* find(std::string_view key, std::uint64_t hash) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The stored value, or a shared null when absent.
    Value const& get(std::string_view key) const;

    // Sets a key; an existing key keeps its place in the order. Returns the stored value.
    Value& set(std::string_view key, Value value);
    // The stored value, inserting null at the end when absent.
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);
    void clear();

    // Entries in insertion order, read-only; value_at() writes a value in place.
    Items::const_iterator begin() const;
    Items::const_iterator end() const;
    Item const& item_at(std::size_t i) const;
    Value& value_at(std::size_t i);
    std::vector<std::string> keys() const;

    Dict deep_copy() const;
    bool same(Dict const& other) const { return m_storage == other.m_storage; }

    // Same keys with equal values; order does not matter.
    friend bool operator==(Dict const& a, Dict const& b);

private:
    struct Storage;
    friend Value detail::tape_value(detail::Tape& tape, std::size_t at);

    Storage& storage() const;

    detail::Shared<Storage> m_storage;
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool b)
        : m_data(b)
    {
    }
    Value(int i)
        : m_data(std::int64_t { i })
    {
    }
    Value(long i)
        : m_data(std::int64_t { i })
    {
    }
    Value(long long i)
        : m_data(std::int64_t { i })
    {
    }
    Value(unsigned i)
        : m_data(std::int64_t { i })
    {
    }
    Value(double d)
        : m_data(d)
    {
    }
    Value(float f)
        : m_data(double { f })
    {
    }
    Value(char const* s)
        : m_data(std::string(s))
    {
    }
    Value(std::string s)
        : m_data(std::move(s))
    {
    }
    Value(std::string_view s)
        : m_data(std::string(s))
    {
    }
    Value(Bytes b)
        : m_data(std::move(b))
    {
    }
    Value(Array a)
        : m_data(std::move(a))
    {
    }
    Value(Dict d)
        : m_data(std::move(d))
    {
    }

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_int() const { return type() == Type::Int; }
    bool is_real() const { return type() == Type::Real; }
    bool is_number() const { return is_int() || is_real(); }
    bool is_string() const { return type() == Type::String; }
    bool is_bytes() const { return type() == Type::Bytes; }
    bool is_array() const { return type() == Type::Array; }
    bool is_dict() const { return type() == Type::Dict; }

    // Exact reads: nullptr when the value holds another type.
    bool const* if_bool() const { return std::get_if<bool>(&m_data); }
    std::int64_t const* if_int() const { return std::get_if<std::int64_t>(&m_data); }
    double const* if_real() const { return std::get_if<double>(&m_data); }
    std::string const* if_string() const { return std::get_if<std::string>(&m_data); }
    Bytes const* if_bytes() const { return std::get_if<Bytes>(&m_data); }
    Array const* if_array() const { return std::get_if<Array>(&m_data); }
    Dict const* if_dict() const { return std::get_if<Dict>(&m_data); }
    Array* if_array() { return std::get_if<Array>(&m_data); }
    Dict* if_dict() { return std::get_if<Dict>(&m_data); }

    // Reads with a fallback for any other type; they never fail.
    bool bool_or(bool fallback = false) const;
    std::int64_t int_or(std::int64_t fallback = 0) const;
    // An int or a real, as a real.
    double number_or(double fallback = 0.0) const;
    std::string_view string_or(std::string_view fallback = {}) const;

    // An int, or a whole-valued real inside the int64 range; none for anything else (1.5, 1e19, NaN, "3").
    std::optional<std::int64_t> whole() const;

    // "null", "bool", ... as type_name().
    std::string_view type_name() const { return engine::type_name(type()); }

    // Arrays and dicts are copied through; scalars are copied anyway.
    Value deep_copy() const;

    // Same type and equal contents (an int 3 and a real 3.0 differ).
    friend bool operator==(Value const& a, Value const& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Array, Dict> m_data;
};

struct Dict::Item {
    std::string key;
    Value value;
};

// A shared null for lookups that found nothing.
Value const& null_value();

}
