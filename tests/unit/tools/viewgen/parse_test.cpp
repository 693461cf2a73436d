/*
 * Parses small schemas given as text and checks the module that results, the C++ names chosen for
 * it, the problems reported and some of the emitted output. parse_schema returns the module and
 * its problems together, so a test first checks that list and then reads the module or hands it to
 * emit_dump or emit_tables. The refusals form one table of faulty bodies with the line and message
 * expected for each. The last tests cover how field probes are spread over sources and the rules
 * for names.
 */
#include "tools/viewgen/parse.h"

#include "tools/viewgen/emit.h"
#include "tools/viewgen/names.h"

#include "engine/value/json.h"

#include <gtest/gtest.h>

namespace {

using viewgen::parse_schema;

TEST(Viewgen, ReadsDeclarationsNamesAndDocs)
{
    // The keys are chosen to need care: auto, register and delete are C++ keywords and can't be
    // used as identifiers, while d and in are also given a changed name. The -- text under the
    // record line continues the doc above it.
    auto const parsed = parse_schema(R"(# a comment
module demo tavik::demo -- The demo.

keywords Mood -- Moods.
    calm firstOpen
    i1

record Bar, Meter element -- Two classes
                          -- of one table.
    value       int       optional -- How full.
    auto        text      words Mood
    d           map<Bar>  optional
    other       bool      as second

union Ask tag type strict
    ping Ping
        in      any       nullable
        note    text      empty
    leave -- No view.

builders Input tag kind
    register
        name    text
        delete  int
)",
        "demo.schema");
    // The message reads problems[0], but a streamed message is evaluated only when the check
    // fails, and then the list has an entry.
    ASSERT_TRUE(parsed.problems.empty()) << parsed.problems[0].line << ": " << parsed.problems[0].message;
    auto const& m = parsed.module;
    EXPECT_EQ(m.cpp_namespace, "tavik::demo");
    // One record line with two names makes two records.
    ASSERT_EQ(m.records.size(), 2u);
    EXPECT_EQ(m.records[1].name, "Meter");
    EXPECT_TRUE(m.records[1].element);
    // The two doc lines are joined by a single space.
    EXPECT_EQ(m.records[0].doc, "Two classes of one table.");
    auto const& fields = m.records[0].fields;
    EXPECT_EQ(fields[0].has, "has_value");
    EXPECT_EQ(fields[1].property, "auto_");
    // Only the property needs the underscore: set_auto is already a legal name, so the setter is
    // built from the bare key. The same holds for d_at and has_in below.
    EXPECT_EQ(fields[1].setter, "set_auto");
    EXPECT_EQ(fields[2].property, "d_");
    EXPECT_EQ(fields[2].at, "d_at");
    // The as word renames both property and setter.
    EXPECT_EQ(fields[3].property, "second");
    EXPECT_EQ(fields[3].setter, "set_second");
    EXPECT_EQ(m.keywords[0].words, (std::vector<std::string> { "calm", "firstOpen", "i1" }));
    auto const& ask = m.unions[0];
    EXPECT_EQ(ask.check, viewgen::Check::Strict);
    EXPECT_EQ(ask.words[0].view.fields[0].property, "in_");
    EXPECT_EQ(ask.words[0].view.fields[0].has, "has_in");
    EXPECT_EQ(ask.words[0].view.fields[1].form, viewgen::Form::Empty);
    // A text marked empty has a presence check too, like the optional and nullable fields.
    EXPECT_EQ(ask.words[0].view.fields[1].has, "has_note");
    EXPECT_FALSE(ask.words[1].has_view());
    EXPECT_EQ(ask.words[1].doc, "No view.");
    auto const& input = m.builders[0].words[0];
    // The function gets an underscore because register is a keyword; the constant in capitals does
    // not clash and stays plain.
    EXPECT_EQ(input.function, "register_");
    EXPECT_EQ(input.constant, "REGISTER");
    EXPECT_EQ(input.params[1].name, "delete_");
    // Files follow the order records, unions, builders. The keyword class Mood is not among them,
    // and neither is Ping, a view class inside the union Ask.
    EXPECT_EQ(viewgen::class_files(m), (std::vector<std::string> { "bar", "meter", "ask", "input" }));

    // The dump keeps the stored keys and names only the renames.
    auto const dump = engine::json::parse_dict(viewgen::emit_dump(m)).value();
    auto const& bar = *dump.get("records").if_array()->get(0).if_dict();
    auto const& auto_field = *bar.get("fields").if_array()->get(1).if_dict();
    EXPECT_EQ(auto_field.get("key").string_or(), "auto");
    EXPECT_EQ(auto_field.get("property").string_or(), "auto_");
    EXPECT_EQ(auto_field.get("words").string_or(), "Mood");
    // The field value keeps its key as its property, so the dump leaves the entry out.
    EXPECT_FALSE(bar.get("fields").if_array()->get(0).if_dict()->contains("property"));
    EXPECT_EQ(dump.get("unions").if_array()->get(0).if_dict()->get("strict").bool_or(false), true);
    EXPECT_FALSE(dump.contains("spoken"));
}

TEST(Viewgen, UnionValuesOneByKeyOrInOrder)
{
    auto const parsed = parse_schema(R"(module demo tavik::demo
union U tag kind
    a
record A
    one     map        union U
    by_key  map<map>   union U
    ordered list<map>  union U
)",
        "demo.schema");
    ASSERT_TRUE(parsed.problems.empty()) << parsed.problems[0].message;
    auto const& fields = parsed.module.records[0].fields;
    // A plain map is a single union value and has no item kind. The other two hold many values, by
    // key or in order, and their items are maps.
    EXPECT_EQ(fields[0].type.item, viewgen::Kind::None);
    EXPECT_EQ(fields[1].type.item, viewgen::Kind::Map);
    EXPECT_EQ(fields[1].at, "") << "no keyed access";
    EXPECT_EQ(fields[2].type.item, viewgen::Kind::Map);

    // The dump has one plain map.
    auto const dump = engine::json::parse_dict(viewgen::emit_dump(parsed.module)).value();
    auto const& dumped = *dump.get("records").if_array()->get(0).if_dict()->get("fields").if_array();
    // In the dump a map<map> of union values is written as map, with the union named beside it.
    EXPECT_EQ(dumped.get(1).if_dict()->get("type").string_or(), "map");
    EXPECT_EQ(dumped.get(1).if_dict()->get("union").string_or(), "U");
}

TEST(Viewgen, RefusesFaultySchemasWithTheirLine)
{
    struct Case {
        std::string_view body; // after a module line
        int line;
        std::string_view message; // a part of the message
    };
    Case const cases[] = {
        { "record A\n    x   Nowhere   optional\n", 3, "`Nowhere` is no record" },
        { "record A\n    x   A\n", 3, "a nested record takes a form" },
        { "record A\n    x   int  required\n", 3, "only a nested record can be required" },
        { "record A\n    x   int  words Mood\n", 3, "words go on a text" },
        { "record A\n    x   text words Mood\n", 3, "`Mood` is no keyword class" },
        { "record A\n    x   list<bool>\n", 3, "`list<bool>` is no type" },
        { "record A\n    x   map<text>\n", 3, "`map<text>` is no type" },
        { "union U tag kind\n    a\nrecord A\n    x   list<int>  union U\n", 5,
            "held by a map, a map<map> or a list<map>" },
        { "record A\n    x   int\n    x   int\n", 4, "the key `x` is given twice" },
        { "record A\n    x   int  sometimes\n", 3, "`sometimes` after a field's type" },
        { "record A\n    x   int  optional optional\n", 3, "a field takes one form" },
        { "record A\n    set_x int\n    x   int\n", 4, "clashes with the field set_x" },
        { "record A element\n    x   int  as list\n", 3, "`list` cannot name a property" },
        { "record A\nrecord A\n", 3, "`A` is declared twice (first on line 2)" },
        { "record lower\n", 2, "not an UpperCamel class name" },
        { "record Meta\n", 2, "a file the module keeps for itself" },
        { "record View\n", 2, "names the views' base class" },
        { "union U tag kind\n    go View\n", 3, "`View` cannot name a view class" },
        { "record AbC\nrecord Ab_c\n", 3, "would share the file" },
        { "record A\n  x int\n", 3, "indent by 4 spaces" },
        { "record A\n\tx int\n", 3, "a tab" },
        { "table A\n", 2, "`table` is no declaration" },
        { "    x int\n", 2, "outside any declaration" },
        { "union U\n    a\n", 2, "needs its tag key" },
        { "union U tag kind\n    a\n        x int\n", 4, "has no view class" },
        { "union U tag kind\n    go Go\n        kind text\n", 4, "stamped by make()" },
        { "union U tag kind\n    go Go\n    run Go\n", 4, "clashes with another member" },
        { "union U tag kind\n    a A\n", 3, "the class `A` clashes with another member" },
        { "union U tag kind\n    a-b\n", 3, "makes no constant name" },
        { "builders B tag kind\n    go\n        x real\n", 4, "`<key> text` or `<key> int`" },
        { "builders B\n", 2, "builders <Name> tag <key>" },
        { "keywords K\n    a A\n", 3, "given twice, or another makes the constant A" },
        { "keywords K\n    a -- doc\n", 3, "takes no doc" },
        { "spoken\n    a b\n    a\n", 4, "the word `a` is given twice" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        auto const parsed = parse_schema("module demo tavik::demo\n" + std::string(c.body), "demo.schema");
        // Stops the case here when nothing was reported, as the lines below read the first
        // problem.
        ASSERT_FALSE(parsed.problems.empty());
        EXPECT_EQ(parsed.problems[0].line, c.line);
        EXPECT_NE(parsed.problems[0].message.find(c.message), std::string::npos) << parsed.problems[0].message;
    }
    // These two stand outside the table because the loop always puts a module line first.
    EXPECT_EQ(parse_schema("record A\n", "x").problems[0].message, "declarations come after the module line");
    EXPECT_EQ(parse_schema("-- a doc\nmodule demo tavik::demo\n", "x").problems[0].message,
        "a doc line with no item above it");
}

TEST(Viewgen, SharesTheFieldProbesOutOverTheNumberedSources)
{
    auto const parsed = parse_schema(R"(module demo tavik::demo
record A
    x   int
record B
    y   int
record C
union U tag kind
    go Go
        z   text
)",
        "demo.schema");
    ASSERT_TRUE(parsed.problems.empty());
    // The 2 asks for two numbered sources. They come after the three fixed files, so files[3] and
    // files[4] hold the probes.
    auto const files = viewgen::emit_tables(parsed.module, 2);
    std::vector<std::string> paths;
    for (auto const& f : files)
        paths.push_back(f.path);
    EXPECT_EQ(paths,
        (std::vector<std::string> { "views/demo/meta.h", "views/demo/meta.cpp", "views/demo/probes.cpp",
            "views/demo/probes_0.cpp", "views/demo/probes_1.cpp" }));

    // A, B, C and U are the four class files: A and B go to the first source, U's variant to the second, and C has
    // no fields. probes.cpp declares every array it points at.
    auto const defines = [](std::string const& text, std::string_view array) {
        return text.find("FieldProbe const " + std::string(array) + " = {") != std::string::npos;
    };
    auto const& tables = files[2].text;
    auto const& first = files[3].text;
    auto const& second = files[4].text;
    // The number is the place among the class files, counted from 0, and the size is the number of
    // fields. With four classes over two sources, 0 and 1 go to the first, 2 and 3 to the second.
    EXPECT_TRUE(defines(first, "FIELDS_0[1]") && defines(first, "FIELDS_1[1]"));
    EXPECT_TRUE(defines(second, "FIELDS_3[1]"));
    EXPECT_FALSE(defines(second, "FIELDS_0[1]") || defines(first, "FIELDS_3[1]"));
    // C keeps its number though it has no array, so U stays at 3 and 2 is left out.
    EXPECT_EQ(tables.find("FIELDS_2"), std::string::npos);
    for (auto const* array : { "FIELDS_0[1];", "FIELDS_1[1];", "FIELDS_3[1];" })
        EXPECT_NE(tables.find(std::string("extern engine::view::FieldProbe const ") + array), std::string::npos);
}

TEST(Viewgen, Names)
{
    struct Case {
        std::string_view name;
        std::string_view snake;
    };
    // A break goes before a capital that follows a small letter or a digit, as in xp2_gain. A run
    // of capitals is not split, so ABc gives abc.
    Case const cases[] = { { "MeterBar", "meter_bar" }, { "Frame", "frame" }, { "ABc", "abc" },
        { "Xp2Gain", "xp2_gain" }, { "FlowInput", "flow_input" } };
    for (auto const& c : cases)
        EXPECT_EQ(viewgen::snake_case(c.name), c.snake);
    // Constants are only put in capitals, with no underscore between the words, unlike snake_case.
    EXPECT_EQ(viewgen::constant_name("firstOpen"), "FIRSTOPEN");
    EXPECT_TRUE(viewgen::is_reserved("register"));
    // errno is no keyword but a standard macro, which would break a member of that name just the
    // same.
    EXPECT_TRUE(viewgen::is_reserved("errno"));
    // match is free in C++ but taken by the views' own members, so the two checks are separate and
    // a name may need both.
    EXPECT_FALSE(viewgen::is_reserved("match"));
    EXPECT_TRUE(viewgen::is_view_member("match"));
}

}
