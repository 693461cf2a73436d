/*
 * Reads a plural rule such as "nplurals=2; plural=n != 1" into a flat array of nodes and evaluates
 * it for a count. The parser descends recursively, from the loosest operators to the tightest, and
 * its methods return the index of the node they made or a marker for failure. Operands are stored
 * before the node that uses them, so the root is last and evaluation starts there. Malformed text
 * is refused while parsing, but division by zero and a form out of range depend on the count and
 * show up only in form().
 */
#include "engine/text/plural_rule.h"

#include "engine/text/ascii.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <string>

namespace engine {

namespace {

using ascii::is_blank;
using ascii::trim;
using Op = PluralRule::Op;
using Node = PluralRule::Node;

// Good for one run: run() moves the nodes out and the position is never reset. The text is held as
// a view and must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    Result<std::vector<Node>> run()
    {
        // Each node is added after its operands, so the root is the last one.
        expression();
        if (!m_error.empty())
            return Result<std::vector<Node>>::failure("bad_plural", m_error);
        skip_spaces();
        // An expression can end before the text does: "n 1" reads n and leaves "1", which is
        // refused here.
        if (m_at < m_text.size())
            return Result<std::vector<Node>>::failure(
                "bad_plural", fmt::format("unexpected text at {} in \"{}\"", m_at, m_text));
        return std::move(m_nodes);
    }

private:
    // Marks a failure in place of an index. Zero would not do, as it is the index of the first
    // node.
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    // Counts the nesting of parentheses, "!" and "?:" while a rule is read.
    class Nesting {
    public:
        explicit Nesting(int& depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        // Lowers the count on every way out of a method, so it measures the levels open at once:
        // "(n) + (n)" reaches 2, not 3.
        ~Nesting() { --m_depth; }
        Nesting(Nesting const&) = delete;
        Nesting& operator=(Nesting const&) = delete;
        bool too_deep() const { return m_depth > PluralRule::MAX_DEPTH; }

    private:
        int& m_depth;
    };

    std::uint32_t error(std::string_view what)
    {
        // Only the first error is kept, as it names the place where reading stopped.
        if (m_error.empty())
            m_error = fmt::format("{} at {} in \"{}\"", what, m_at, m_text);
        return NONE;
    }

    std::uint32_t add(Node node)
    {
        m_nodes.push_back(node);
        return static_cast<std::uint32_t>(m_nodes.size() - 1);
    }

    void skip_spaces()
    {
        while (m_at < m_text.size() && is_blank(m_text[m_at]))
            ++m_at;
    }

    // Takes `token` when the text goes on with it.
    bool take(std::string_view token)
    {
        skip_spaces();
        // m_at never passes the end, so substr cannot throw; near the end it gives a shorter piece
        // that does not match. Blanks stay skipped even when the token is not there.
        if (m_text.substr(m_at, token.size()) != token)
            return false;
        m_at += token.size();
        return true;
    }

    // `cond ? a : b`, right-associative.
    std::uint32_t expression()
    {
        Nesting const nesting(m_depth);
        if (nesting.too_deep())
            return error("nested too deeply");
        auto const condition = binary(0);
        if (condition == NONE)
            return NONE;
        if (!take("?"))
            return condition;
        // The nesting stays open while both branches are read, so a chain of "?:" adds a level
        // with each link.
        auto const yes = expression();
        if (yes == NONE)
            return NONE;
        if (!take(":"))
            return error("expected ':'");
        auto const no = expression();
        if (no == NONE)
            return NONE;
        return add({ Op::Choose, 0, condition, yes, no });
    }

    // Rows of LEVELS with fewer than four operators are filled up with empty tokens.
    struct Level {
        std::string_view token;
        Op op;
    };

    // The binary operators from the loosest level to the tightest; within a level they bind to the left.
    // Longer tokens come first so "<=" is not read as "<".
    static constexpr Level LEVELS[][4] = {
        { { "||", Op::Or } },
        { { "&&", Op::And } },
        { { "==", Op::Equal }, { "!=", Op::NotEqual } },
        { { "<=", Op::LessEqual }, { ">=", Op::GreaterEqual }, { "<", Op::Less }, { ">", Op::Greater } },
        { { "+", Op::Add }, { "-", Op::Sub } },
        { { "*", Op::Mul }, { "/", Op::Div }, { "%", Op::Mod } },
    };
    static constexpr std::size_t LEVEL_COUNT = std::size(LEVELS);

    // Each operand comes from the next tighter level, which gives the precedence. "n % 10 == 1"
    // stores n, 10, the "%" node over them, 1, and last the "==" node over the "%" node and 1.
    std::uint32_t binary(std::size_t level)
    {
        if (level == LEVEL_COUNT)
            return unary();
        auto left = binary(level + 1);
        while (left != NONE) {
            Level const* found = nullptr;
            for (auto const& candidate : LEVELS[level]) {
                // take() succeeds on an empty token without moving, so the scan has to stop before
                // it.
                if (candidate.token.empty())
                    break;
                if (take(candidate.token)) {
                    found = &candidate;
                    break;
                }
            }
            if (!found)
                break;
            auto const right = binary(level + 1);
            if (right == NONE)
                return NONE;
            // The node made so far becomes the left operand of the next one, so "n - 1 - 1" is (n
            // - 1) - 1. Such a chain deepens the recursion of evaluate() without counting as
            // nesting; the limit on the text's length bounds it.
            left = add({ found->op, 0, left, right, 0 });
        }
        return left;
    }

    std::uint32_t unary()
    {
        skip_spaces();
        // "!" takes a single operand and binds tighter than the binary operators: "!n == 0" means
        // (!n) == 0.
        if (m_at < m_text.size() && m_text[m_at] == '!') {
            Nesting const nesting(m_depth);
            if (nesting.too_deep())
                return error("nested too deeply");
            ++m_at;
            auto const operand = unary();
            if (operand == NONE)
                return NONE;
            return add({ Op::Not, 0, operand, 0, 0 });
        }
        return primary();
    }

    std::uint32_t primary()
    {
        skip_spaces();
        if (m_at >= m_text.size())
            return error("unexpected end");
        char const c = m_text[m_at];
        if (c == 'n') {
            ++m_at;
            return add({ Op::Count, 0, 0, 0, 0 });
        }
        if (c >= '0' && c <= '9') {
            std::uint64_t number = 0;
            auto const* begin = m_text.data() + m_at;
            auto const* end = m_text.data() + m_text.size();
            auto const [next, ec] = std::from_chars(begin, end, number);
            // The first character is known to be a digit, so this fails only for a number too
            // large for 64 bits.
            if (ec != std::errc {})
                return error("number out of range");
            m_at += static_cast<std::size_t>(next - begin);
            return add({ Op::Number, number, 0, 0, 0 });
        }
        if (c == '(') {
            ++m_at;
            // Parentheses add no node of their own; they only decide which node becomes the
            // operand.
            auto const inner = expression();
            if (inner == NONE)
                return NONE;
            if (!take(")"))
                return error("expected ')'");
            return inner;
        }
        return error("unexpected character");
    }

    std::string_view m_text;
    std::size_t m_at { 0 };
    std::vector<Node> m_nodes;
    std::string m_error;
    int m_depth { 0 };
};

}

// The rule "n != 1": nodes 0 and 1 are the operands and node 2 the root. It gives 0 for a count of
// 1 and 1 for other counts.
PluralRule::PluralRule()
    : m_nodes { { Op::Count, 0, 0, 0, 0 }, { Op::Number, 1, 0, 0, 0 }, { Op::NotEqual, 0, 0, 1, 0 } }
{
}

Result<PluralRule> PluralRule::parse_expression(std::string_view expression, std::size_t forms)
{
    if (expression.size() > MAX_TEXT)
        return Result<PluralRule>::failure("bad_plural", "the plural rule is too long");
    if (forms < 1 || forms > MAX_FORMS)
        return Result<PluralRule>::failure("bad_plural", fmt::format("nplurals={} is not 1 to {}", forms, MAX_FORMS));
    auto nodes = Parser(trim(expression)).run();
    if (!nodes.ok())
        return Result<PluralRule>::failure(nodes.why(), nodes.detail());
    PluralRule rule;
    // A successful run leaves at least one node, which form() needs when it takes the last one as
    // the root.
    rule.m_nodes = std::move(nodes.value());
    rule.m_forms = forms;
    return rule;
}

Result<PluralRule> PluralRule::parse(std::string_view header)
{
    if (header.size() > MAX_TEXT)
        return Result<PluralRule>::failure("bad_plural", "the plural rule is too long");
    std::optional<std::size_t> forms;
    std::optional<std::string_view> expression;
    // The expression holds no ";", so the settings split cleanly at each one.
    while (!trim(header).empty()) {
        auto const end = header.find(';');
        auto const setting = trim(header.substr(0, end));
        // The last setting needs its own case: npos + 1 wraps round to 0, and the same header
        // would be read over and over.
        header = end == std::string_view::npos ? std::string_view {} : header.substr(end + 1);
        if (setting.empty())
            continue;
        // Splits at the first "=", so the comparison in "plural=n==1" stays whole in the value
        // "n==1".
        auto const equals = setting.find('=');
        if (equals == std::string_view::npos)
            return Result<PluralRule>::failure("bad_plural", fmt::format("\"{}\" is not name=value", setting));
        auto const name = trim(setting.substr(0, equals));
        auto const value = trim(setting.substr(equals + 1));
        if (name == "nplurals") {
            std::size_t count = 0;
            auto const [next, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
            // from_chars stops at the first character that is no digit, so the end is checked as
            // well: "2x" is refused.
            if (ec != std::errc {} || next != value.data() + value.size())
                return Result<PluralRule>::failure("bad_plural", fmt::format("nplurals={} is not a number", value));
            forms = count;
        } else if (name == "plural") {
            expression = value;
        } else {
            return Result<PluralRule>::failure("bad_plural", fmt::format("unknown setting \"{}\"", name));
        }
    }
    // The settings may come in either order, and a repeated one replaces the earlier. Both have to
    // be there.
    if (!forms || !expression)
        return Result<PluralRule>::failure("bad_plural", "nplurals or plural is missing");
    return parse_expression(*expression, *forms);
}

std::optional<std::size_t> PluralRule::form(std::uint64_t n) const
{
    auto const value = evaluate(static_cast<std::uint32_t>(m_nodes.size() - 1), n);
    // The value is checked for each count, as a rule may fit some and not others: "nplurals=2;
    // plural=n" gives forms for 0 and 1 and none from 2 on.
    if (!value || *value >= m_forms)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

// Works out the node at this index by recursion. Operands have smaller indices than the node that
// uses them, so the recursion ends. A missing value from an operand that is evaluated makes the
// whole result missing.
std::optional<std::uint64_t> PluralRule::evaluate(std::uint32_t at, std::uint64_t n) const
{
    Node const& node = m_nodes[at];
    switch (node.op) {
    case Op::Number:
        return node.number;
    case Op::Count:
        return n;
    case Op::Not: {
        auto const a = evaluate(node.a, n);
        if (!a)
            return std::nullopt;
        return *a == 0 ? 1 : 0;
    }
    case Op::And:
    case Op::Or: {
        // The test below stops "&&" at a zero and "||" at anything else. For "&&" with 0 both
        // comparisons are true and the result is 0; for "||" with 3 both are false, so they are
        // equal again and the result is 1.
        auto const a = evaluate(node.a, n);
        if (!a)
            return std::nullopt;
        // Short-circuit as C does: the other side is not evaluated, so it cannot divide by zero.
        if ((node.op == Op::And) == (*a == 0))
            return node.op == Op::And ? 0 : 1;
        // Reached only when the left side left the result open, so the right side alone decides
        // it, as 0 or 1.
        auto const b = evaluate(node.b, n);
        if (!b)
            return std::nullopt;
        return *b != 0 ? 1 : 0;
    }
    case Op::Choose: {
        auto const condition = evaluate(node.a, n);
        if (!condition)
            return std::nullopt;
        // Only the chosen branch is evaluated: "n ? 10 / n : 0" gives 0 for a count of 0 instead
        // of failing on the division.
        return evaluate(*condition != 0 ? node.b : node.c, n);
    }
    default:
        break;
    }
    // The operators left all need both operands, so these are evaluated once here for the whole
    // switch.
    auto const a = evaluate(node.a, n);
    auto const b = evaluate(node.b, n);
    if (!a || !b)
        return std::nullopt;
    switch (node.op) {
    case Op::Mul:
        return *a * *b;
    case Op::Div:
        if (*b == 0)
            return std::nullopt;
        return *a / *b;
    case Op::Mod:
        if (*b == 0)
            return std::nullopt;
        return *a % *b;
    case Op::Add:
        return *a + *b;
    case Op::Sub:
        // The arithmetic is unsigned and wraps: for a count of 0, "n - 1" is the largest 64-bit
        // value, so "n - 1 < 5" is false.
        return *a - *b;
    case Op::Less:
        return *a < *b ? 1 : 0;
    case Op::Greater:
        return *a > *b ? 1 : 0;
    case Op::LessEqual:
        return *a <= *b ? 1 : 0;
    case Op::GreaterEqual:
        return *a >= *b ? 1 : 0;
    case Op::Equal:
        return *a == *b ? 1 : 0;
    case Op::NotEqual:
        return *a != *b ? 1 : 0;
    default:
        return std::nullopt;
    }
}

}
