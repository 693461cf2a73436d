#pragma once

// The plural rule of a translation table: which of its forms a count takes. A .po table gives it in its header,
//
//     Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 :
//     2);
//
// and the expression is read by a small parser of ours, never evaluated as code. It knows the C operators a
// rule is written with: `?:`, `||`, `&&`, `==`, `!=`, `<`, `>`, `<=`, `>=`, `+`, `-`, `*`, `/`, `%`, `!`,
// parentheses, decimal numbers and the count `n`. Arithmetic is on unsigned 64-bit numbers, as C's
// `unsigned long`; a division or remainder by zero gives no form rather than a crash.
//
// Why words of parse(): "bad_plural", with a detail naming what is wrong and where.
//
// A PluralRule is a plain immutable value; form() may run on any threads at once.

#include "engine/value/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

class PluralRule {
public:
    // Longer headers are refused: real rules are under 200 characters.
    static constexpr std::size_t MAX_TEXT = 1024;
    // Nesting of parentheses, `!` and `?:` deeper than this is refused, so the parser's recursion stays short.
    static constexpr int MAX_DEPTH = 32;
    // No language has more forms than this.
    static constexpr std::size_t MAX_FORMS = 16;

    // Two forms, the second for every count but 1: the rule of a table whose header names none.
    PluralRule();

    // The value of a Plural-Forms header: "nplurals=N; plural=EXPR;" (the last ";" may be left out; the two
    // settings may come in either order).
    [[nodiscard]] static Result<PluralRule> parse(std::string_view header);
    // A bare expression for `forms` forms.
    [[nodiscard]] static Result<PluralRule> parse_expression(std::string_view expression, std::size_t forms);

    std::size_t forms() const { return m_forms; }
    // The form for the count; none when the expression divides by zero or names a form past forms().
    std::optional<std::size_t> form(std::uint64_t n) const;

    // Operators of the parsed expression, public for the parser in the source file.
    enum class Op : std::uint8_t {
        Number,
        Count,
        Not,
        Mul,
        Div,
        Mod,
        Add,
        Sub,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        Equal,
        NotEqual,
        And,
        Or,
        Choose,
    };
    struct Node {
        Op op;
        std::uint64_t number { 0 };
        // Indexes of the operands in m_nodes: one for Not, two for binary operators, three for Choose.
        std::uint32_t a { 0 }, b { 0 }, c { 0 };
    };

private:
    std::optional<std::uint64_t> evaluate(std::uint32_t at, std::uint64_t n) const;

    std::vector<Node> m_nodes; // the root is the last node
    std::size_t m_forms { 2 };
};

}
