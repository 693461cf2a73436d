#pragma once

#include "tools/viewgen/schema.h"

#include <string>
#include <string_view>
#include <vector>

namespace viewgen {

struct Problem {
    int line { 0 };
    std::string message;
};

struct Parsed {
    Module module;
    // Empty when the schema is sound; else every fault found, in line order.
    std::vector<Problem> problems;
};

// Reads a schema text and resolves it: types to records, the words and unions that fields name, and the C++
// names of every accessor, constant and builder. `source` names the text in messages.
Parsed parse_schema(std::string_view text, std::string source);

}
