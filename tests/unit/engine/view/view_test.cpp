// The typed-view idiom, case by case, over the fixture module (tests/fixtures/views/fixture.schema).

#include "views/fixture.h"

#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <string_view>

namespace {

namespace fx = tavik::fixture;
using engine::Array;
using engine::Dict;
using engine::Value;

std::string json(Value const& value)
{
    return engine::json::write(value);
}

// What a case read, as words separated by blanks: texts in quotes, absent views as "absent".
template<typename T>
std::string show(T const& part)
{
    // The order of the branches matters. bool is also an integral type and would print as 1 or 0
    // if taken later. Pointers come before texts, so a char const* would print as view or absent.
    // Whatever is left must have has_value().
    if constexpr (std::is_same_v<T, bool>)
        return part ? "true" : "false";
    else if constexpr (std::is_integral_v<T>)
        return std::to_string(part);
    else if constexpr (std::is_floating_point_v<T>)
        return json(Value(part));
    else if constexpr (std::is_pointer_v<T>)
        return part ? "view" : "absent";
    else if constexpr (std::is_convertible_v<T, std::string_view>)
        return "\"" + std::string(std::string_view(part)) + "\"";
    else
        return part.has_value() ? "view" : "absent";
}

// Words come out in argument order, since the fold runs from left to right. The order in which a
// caller's arguments are evaluated is not fixed by the language, so a read that must precede a
// change is stored in a variable first.
template<typename... T>
std::string read(T const&... parts)
{
    std::string out;
    ((out += (out.empty() ? "" : " ") + show(parts)), ...);
    return out;
}

// One row: a starting map, an act, and two expectations, the words it returns and the map it
// leaves behind. act is a plain function pointer, so its lambda captures nothing and reaches the
// map only through m.
struct EdgeCase {
    std::string_view what;
    // The map the case starts from, as JSON (numbers read as reals, so they are written back as "1.0").
    std::string_view before;
    // Acts on the map through views and returns what it read.
    std::string (*act)(Dict& m);
    std::string_view read;
    // The map afterwards, as JSON with sorted keys; empty when it must be as before.
    std::string_view after;
};

// In the after texts the form of a whole number tells its source: 1.0 came in with the JSON, while
// 2 was written by the act.
EdgeCase const CASES[] = {
    { "a view made without a map wraps a new empty map; every field reads its zero", "{}",
        [](Dict&) {
            fx::Sheet s;
            // The three zeros after false are the sizes of tags, rows and extra. spot and anchor
            // follow as absent, then base, which has a view even here and answers true for being
            // empty.
            return read(s.is_empty(), s.name(), s.count(), s.ratio(), s.flag(), s.tags().size(), s.rows().size(),
                s.extra().size(), s.spot(), s.anchor(), s.base().is_empty(), s.hold(), s.value(), s.spots_at("k"));
        },
        R"(true "" 0 0.0 false 0 0 0 absent absent true absent absent absent)", "" },
    { "writing a text makes its key appear; writing 0 or false stores it", "{}",
        [](Dict& m) {
            fx::Sheet s(m);
            s.set_name("x");
            s.set_count(0);
            s.set_flag(false);
            return read(s.is_empty());
        },
        "false", R"({"count":0,"flag":false,"name":"x"})" },
    { "an optional record stored as an empty map reads absent while has_ is true", R"({"spot":{}})",
        [](Dict& m) {
            fx::Sheet s(m);
            // spot() needs a map with something in it, while has_spot() asks only for the key.
            return read(s.spot(), s.has_spot());
        },
        "absent true", "" },
    { "a required record that is missing or empty reads absent", R"({"anchor":{}})",
        [](Dict& m) {
            fx::Sheet s(m);
            // The first anchor is stored but empty, the second sheet has no such key; both must
            // read alike.
            return read(s.anchor(), fx::Sheet().anchor());
        },
        "absent absent", "" },
    { "writing absent: an optional record loses its key, a required or always-built one stores an empty map",
        R"({"anchor":{"x":1},"base":{"x":1},"spot":{"x":1}})",
        [](Dict& m) {
            fx::Sheet s(m);
            s.set_spot(nullptr);
            s.set_anchor(nullptr);
            s.set_base(nullptr);
            // anchor and base now both hold an empty map, yet only base gives a view over it.
            return read(s.has_spot(), s.anchor(), s.base().is_empty());
        },
        "false absent true", R"({"anchor":{},"base":{}})" },
    { "a present record reads as one kept view over the stored map itself", R"({"spot":{"x":1}})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto* spot = s.spot();
            spot->set_y(2);
            // Equal pointers show that the second read returned the kept view and did not build
            // another.
            return read(spot == s.spot(), spot->x());
        },
        "true 1", R"({"spot":{"x":1.0,"y":2}})" },
    { "an always-built record whose key is missing reads as a kept view over a detached map", "{}",
        [](Dict& m) {
            fx::Sheet s(m);
            auto& base = s.base();
            // The 5 goes into a map that only the view holds: base() reads it back, but m gets no
            // base key. Storing the record takes set_base.
            base.set_x(5);
            return read(&base == &s.base(), s.base().x(), s.d().contains("base"));
        },
        "true 5 false", "" },
    { "reading a list twice gives the same list; adding to it leaves the map as it was", R"({"counts":[1,2]})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto& counts = s.counts();
            // counts refers to the view's cached list, so the next counts() sees three items while
            // the stored array keeps its two.
            counts.push_back(3);
            return read(&counts == &s.counts(), s.counts().size(), counts[1]);
        },
        "true 3 2", "" },
    { "writing a list stores a new plain list and empties the list's cache", R"({"counts":[1]})",
        [](Dict& m) {
            fx::Sheet s(m);
            // This read fills the cache; without it, the size of 2 after the write would not show
            // that the cache was emptied.
            auto const before = s.counts().size();
            s.set_counts({ 4, 5 });
            return read(before, s.counts().size());
        },
        "1 2", R"({"counts":[4,5]})" },
    { "writing a list of records stores the views' own maps, shared", "{}",
        [](Dict& m) {
            fx::Sheet s(m);
            fx::Point p;
            p.set_x(1);
            s.set_points({ p });
            // Written after the list was stored, y still turns up in m, because p and the stored
            // element are one map.
            p.set_y(2);
            return read(s.points().size());
        },
        "1", R"({"points":[{"x":1,"y":2}]})" },
    { "a field written through an element view reaches the stored element map", R"({"points":[{"x":1},{"x":2}]})",
        [](Dict& m) {
            fx::Sheet s(m);
            s.points()[1].set_x(9);
            // Shortens only the cached list. m keeps both points, and the second has the 9 written
            // through its view.
            s.points().pop_back();
            return read(s.points().size());
        },
        "1", R"({"points":[{"x":1.0},{"x":9}]})" },
    { "list and dicts share the element maps; dicts makes a new list", R"({"points":[{"x":1},{"x":2}]})",
        [](Dict& m) {
            auto const& stored = *m.get("points").if_array();
            auto views = fx::Point::list(stored);
            auto maps = fx::Point::dicts(views);
            // Follows the sharing over both steps: views[1] against the stored map, then maps[0]
            // against its view.
            return read(views.size(), views[1].d().same(*stored[1].if_dict()), maps[0].if_dict()->same(views[0].d()),
                maps.same(stored));
        },
        "2 true true false", "" },
    { "a cache slot is emptied only by its own field's write through the same view",
        R"({"spot":{"x":1},"tags":["calm"]})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto* spot = s.spot();
            auto tags = s.tags().size();
            // The next three changes go round s, two on the map itself and one through another
            // view, so the caches of s do not notice. m ends up without spot and with empty tags,
            // while s still reads x as 1 and one tag. Writing nick does not clear them either;
            // set_tags clears its own slot.
            m.set("spot", Dict { { "x", 7 } });
            m.set("tags", Array {});
            fx::Sheet(m).set_spot(nullptr);
            s.set_nick("n");
            auto const kept = read(s.spot() == spot, s.spot()->x(), tags, s.tags().size());
            s.set_tags({});
            return kept + " " + read(s.tags().size());
        },
        "true 1 1 1 0", R"({"nick":"n","tags":[]})" },
    { "a field written with its own cached read keeps its value", R"({"points":[{"x":1}],"spot":{"x":2}})",
        [](Dict& m) {
            fx::Sheet s(m);
            // The argument is the view's own cached list, which this setter also empties. It has
            // to take the value before it clears the slot, or the points would be lost. set_spot
            // is in the same position.
            s.set_points(s.points());
            s.set_spot(s.spot());
            return read(s.points()[0].x(), s.spot()->x());
        },
        "1 2", "" },
    { "copy() is deep: writes through the copy leave the map, its nested maps and lists as they were",
        R"({"name":"a","points":[{"x":1}],"spot":{"x":1}})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto c = s.copy();
            c.set_name("b");
            // Like the writes around it, this must stay in the copy. The row expects the starting
            // map unchanged at the top, in the nested map and inside the list.
            c.spot()->set_x(2);
            c.points()[0].set_x(3);
            return read(c.d().same(s.d()), c.name(), c.spot()->x());
        },
        R"(false "b" 2)", "" },
    { "a keyed map's _at: absent for a missing entry; a new view over a present one, whose writes reach it",
        R"({"spots":{"k":{"x":1}}})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto none = s.spots_at("z");
            auto first = s.spots_at("k");
            first->set_y(4);
            // Unlike spot(), whose view is kept, each call makes a view of its own. Both wrap the
            // stored entry, so the y written through first is read through again.
            auto again = s.spots_at("k");
            return read(none, again->y(), first->d().same(again->d()));
        },
        "absent 4 true", R"({"spots":{"k":{"x":1.0,"y":4}}})" },
    { "a plain map reads as the stored map itself, or as a new map kept out of the record", R"({"extra":{"a":1}})",
        [](Dict& m) {
            fx::Sheet s(m);
            s.extra().set("b", 2);
            // label has no key in the map, so c lands in a new map that is not kept, and the next
            // label() is empty again. extra is stored, so b reaches m.
            s.label().set("c", 3);
            return read(s.extra().size(), s.label().size());
        },
        "2 0", R"({"extra":{"a":1.0,"b":2}})" },
    { "make() stamps only the tag; word_of reads it, and a map without it has the empty word", "{}",
        [](Dict&) {
            auto circle = fx::Shape::Circle::make();
            return read(json(circle.d()), fx::Shape::word_of(circle.d()), fx::Shape::word_of(Dict {}),
                json(fx::Message::Packs_::make().d()), json(fx::Ask::Ping::make().d()));
        },
        R"("{"kind":"circle"}" "circle" "" "{"type":"packs"}" "{"type":"ping"}")", "" },
    { "a value of another type reads as the zero, and nothing breaks",
        R"({"name":3,"count":"x","ratio":true,"flag":1,"tags":"calm","counts":[1.5,2,"x",1e300,null],
            "spot":[1],"anchor":"x","base":5,"extra":"x","points":[3,{"x":1}],"spots":{"k":2},"rows":[1,[2]]})",
        [](Dict& m) {
            fx::Sheet s(m);
            // Items are converted one by one and keep their places: 1.5, text, 1e300 and null give
            // 0, and only 2 survives. In the same way the 3 among the points reads as an empty
            // record and the 1 among the rows as an empty list.
            auto const& counts = s.counts();
            return read(s.name(), s.count(), s.ratio(), s.flag(), s.tags().size(), counts[0], counts[1], counts[2],
                counts[3], counts[4], s.spot(), s.anchor(), s.base().is_empty(), s.extra().size(),
                s.points()[0].is_empty(), s.points()[1].x(), s.spots_at("k"), s.rows()[0].size(), s.rows()[1].size());
        },
        R"("" 0 0.0 false 0 0 2 0 0 0 absent absent true 0 true 1 absent 0 1)", "" },
    { "a whole number reads from a whole real inside the int64 range; any other real reads 0",
        R"({"count":3,"level":3.5,"size":1e19,"protected":-9007199254740992,"copy":-0.0})",
        [](Dict& m) {
            fx::Sheet s(m);
            // 1e19 is whole but beyond int64, so size reads 0 just as 3.5 does for level.
            // -9007199254740992 is -2^53, which a real holds exactly, and -0.0 becomes plain 0.
            return read(s.count(), s.level(), s.size(), s.protected_(), s.copy_());
        },
        "3 0 0 -9007199254740992 0", "" },
    { "a real field reads a whole number as a real", R"({"ratio":2})",
        [](Dict& m) {
            fx::Sheet s(m);
            // Numbers from the JSON are reals already, so a true whole number is put straight into
            // the map. Reading it as 3.0 leaves the stored 3 as it is.
            s.d().set("register", 3);
            return read(s.ratio(), s.register_());
        },
        "2.0 3.0", R"({"ratio":2.0,"register":3})" },
    { "nullable scalars read their zero for null, and has_ is false for null",
        R"({"note":null,"size":null,"level":null})",
        [](Dict& m) {
            fx::Sheet s(m);
            // level holds null as well, yet has_level() is true: it is not a nullable field, so
            // only the key counts.
            auto const nulls = read(s.note(), s.has_note(), s.size(), s.has_size(), s.has_level());
            s.set_note("x");
            return nulls + " " + read(s.has_note());
        },
        R"("" false 0 false true true)", R"({"level":null,"note":"x","size":null})" },
    { "a nullable record: an empty map reads as a view, null as absent, and writing absent stores null",
        R"({"hold":{},"spot":null})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto const present = read(s.hold(), s.has_hold());
            s.set_hold(nullptr);
            // spot is optional and not nullable, so its null reads absent while has_spot() stays
            // true.
            return present + " " + read(s.hold(), s.has_hold(), s.spot(), s.has_spot());
        },
        "view true absent false absent true", R"({"hold":null,"spot":null})" },
    { "a nullable map reads as an empty map when it holds null", R"({"label":null})",
        [](Dict& m) {
            fx::Sheet s(m);
            return read(s.label().size(), s.has_label());
        },
        "0 false", "" },
    { "any: absent when missing, else the stored value unconverted, null included",
        R"({"value":null,"maybe_value":[1]})",
        [](Dict& m) {
            fx::Sheet s(m);
            // A stored null comes back as a value that is null, whereas the new sheet has no value
            // at all. The reads are kept in a variable because the next write replaces value.
            auto const reads = read(
                s.value()->is_null(), s.maybe_value()->if_array()->size(), s.has_maybe_value(), fx::Sheet().value());
            s.set_value(Dict { { "k", "v" } });
            return reads;
        },
        "true 1 true absent", R"({"maybe_value":[1.0],"value":{"k":"v"}})" },
    { "a key that cannot name a property keeps its key; only the property takes a trailing underscore", "{}",
        [](Dict& m) {
            fx::Sheet s(m);
            s.set_auto(1);
            s.set_d("x");
            s.set_match("m");
            s.set_in(true);
            s.set_protected(2);
            s.set_default("y");
            s.set_catch(true);
            s.set_register(1.5);
            s.set_copy(3);
            s.set_list("l");
            // This property shares nothing with its key: the 4 is stored under other.
            s.set_second(4);
            return read(s.auto_(), s.d_(), s.match_(), s.in_(), s.protected_(), s.default_(), s.has_default(),
                s.catch_(), s.register_(), s.copy_(), s.list_(), s.second());
        },
        R"(1 "x" "m" true 2 "y" true true 1.5 3 "l" 4)",
        R"({"auto":1,"catch":true,"copy":3,"d":"x","default":"y","in":true,"list":"l","match":"m","other":4,"protected":2,"register":1.5})" },
    { "a union value kept as a plain map is read by word_of and wrapped in its variant's view, sharing the map",
        R"({"shapes":[{"kind":"circle","radius":2}],"shape":{"kind":"square","edge":1}})",
        [](Dict& m) {
            fx::Sheet s(m);
            auto& shapes = s.shapes();
            // shapes[0] is the stored map itself, so wrapping it lets the new radius reach m
            // without a write to the list.
            fx::Shape::Circle circle(shapes[0]);
            circle.set_radius(5);
            return read(
                fx::Shape::word_of(shapes[0]), fx::Shape::word_of(s.shape()), fx::Shape::Square(s.shape()).edge());
        },
        R"("circle" "square" 1)", R"({"shape":{"edge":1.0,"kind":"square"},"shapes":[{"kind":"circle","radius":5}]})" },
    { "union values by key are the stored maps, with no keyed access",
        R"({"shape_book":{"a":{"kind":"circle","radius":2},"b":{"kind":"square"}}})",
        [](Dict& m) {
            fx::Sheet s(m);
            // book is a handle on the stored map, so the radius set through it ends up in m.
            auto book = s.shape_book();
            fx::Shape::Circle(*book.find("a")->if_dict()).set_radius(6);
            return read(fx::Shape::word_of(*book.find("b")->if_dict()), book.size());
        },
        R"("square" 2)", R"({"shape_book":{"a":{"kind":"circle","radius":6},"b":{"kind":"square"}}})" },
    { "a list of lists copies the outer list only", R"({"rows":[[1],[2]]})",
        [](Dict& m) {
            fx::Sheet s(m);
            // The inner rows are the stored arrays, so the 7 reaches m. The pop_back that follows
            // works on the view's own outer list, and the map keeps both rows.
            s.rows()[0].push_back(7);
            s.rows().pop_back();
            return read(s.rows().size());
        },
        "1", R"({"rows":[[1.0,7],[2.0]]})" },
    { "a record's list of its own class nests to any depth", R"({"children":[{"name":"a","children":[{"name":"b"}]}]})",
        [](Dict& m) {
            fx::Tree tree(m);
            // The name travels down through two cached lists into the stored map, and the reads
            // after it go through the same kept views.
            tree.children()[0].children()[0].set_name("c");
            return read(tree.children()[0].name(), tree.children()[0].children().size());
        },
        R"("a" 1)", R"({"children":[{"children":[{"name":"c"}],"name":"a"}]})" },
    { "a view's cache block, given back when the view goes, serves the next view empty",
        R"({"points":[{"x":1}],"spot":{"x":2},"tags":["a"]})",
        [](Dict& m) {
            std::string out;
            {
                fx::Sheet s(m);
                out = read(s.points().size(), s.spot()->x(), s.tags().size());
            }
            // s is gone by now, after filling three caches. The next view, over an empty map, must
            // not show anything s had read, and a later one over m must read the map anew.
            Dict other;
            fx::Sheet t(other);
            out += " " + read(t.points().size(), t.spot(), t.tags().size());
            t.spot(); // reads absent again, caching nothing
            fx::Sheet u(m);
            return out + " " + read(u.spot()->x(), u.tags()[0]);
        },
        "1 2 1 0 absent 0 2 \"a\"", "" },
    { "two classes of one table read the same fields", R"({"side":2})",
        [](Dict& m) { return read(fx::Left(m).side(), fx::Right(m).side(), fx::Right::list(Array { m }).size()); },
        "2 2 1", "" },
    { "a builder returns a new map: the tag and each argument under its name, with its type", "{}",
        [](Dict&) {
            auto first = fx::Input::tick();
            // Changes the map already returned. The tick() built afterwards must come without x,
            // so a builder cannot hand out one shared map.
            first.set("x", 1);
            return read(json(fx::Input::set_side(2)), json(fx::Input::set_bot("2", 1, "h")), json(fx::Input::tick()),
                json(fx::Input::register_("n")), fx::Input::REGISTER);
        },
        R"("{"kind":"set_side","side":2}" "{"hero":"h","index":1,"kind":"set_bot","side":"2"}" "{"kind":"tick"}" )"
        R"("{"kind":"register","name":"n"}" "register")",
        "" },
    { "keyword constants hold their words, named by the words in capitals", "{}",
        [](Dict&) { return read(fx::Mood::CALM, fx::Mood::FIRSTOPEN, fx::Mood::I1, fx::Mood::A, fx::SPOKEN[2]); },
        R"("calm" "firstOpen" "i1" "a" "ping")", "" },
};

TEST(View, EdgeCases)
{
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.what);
        auto parsed = engine::json::parse_dict(c.before);
        // A starting text that does not parse ends the whole test here, before value() is asked
        // for a map.
        ASSERT_TRUE(parsed.ok()) << parsed.detail();
        Dict m = parsed.value();
        // Taken from the parsed map and not from the row's own text, because writing sorts the
        // keys and turns a 1 into 1.0.
        auto const before = json(m);
        EXPECT_EQ(c.act(m), c.read);
        // An empty after means that the act must leave the map as it was. The act got m by
        // reference, so this compares the very map it worked on.
        EXPECT_EQ(json(m), c.after.empty() ? before : std::string(c.after));
    }
}

}
