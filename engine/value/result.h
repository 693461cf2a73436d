#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// A value or the reason it could not be made. `why()` is a short fixed lower-case word that callers and tests
// compare; `detail()` is a sentence for people (where, what). Our API throws nothing: failure travels here.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }

    static Result failure(std::string why, std::string detail = {})
    {
        Result r;
        r.m_why = std::move(why);
        r.m_detail = std::move(detail);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() & { return *m_value; }
    T const& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    T* operator->() { return &*m_value; }
    T const* operator->() const { return &*m_value; }

    T value_or(T fallback) const& { return m_value ? *m_value : std::move(fallback); }

    std::string const& why() const { return m_why; }
    // The sentence, or the why word when no sentence was given.
    std::string const& detail() const { return m_detail.empty() ? m_why : m_detail; }

private:
    Result() = default;

    std::optional<T> m_value;
    std::string m_why;
    std::string m_detail;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;

    static Result failure(std::string why, std::string detail = {})
    {
        Result r;
        r.m_failed = true;
        r.m_why = std::move(why);
        r.m_detail = std::move(detail);
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    std::string const& why() const { return m_why; }
    std::string const& detail() const { return m_detail.empty() ? m_why : m_detail; }

private:
    bool m_failed { false };
    std::string m_why;
    std::string m_detail;
};

}
