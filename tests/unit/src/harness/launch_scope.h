#pragma once

// Launch words for one test: the facts the reading step sees, a words file the test writes, and every kept
// list dropped before and after, so no test sees another's words.

#include "src/harness/launch_words.h"
#include "src/harness/parade_words.h"
#include "src/harness/storm_words.h"

#include <map>
#include <optional>
#include <string>

namespace tavik::test {

class LaunchScope {
public:
    LaunchScope()
        : m_facts(harness::LaunchWords::facts_of_run)
        , m_read(harness::LaunchWords::read_file)
        , m_picks(harness::StormWords::picks)
    {
        forget();
        harness::LaunchWords::facts_of_run = [this] { return facts; };
        harness::LaunchWords::read_file = [this](std::string const& path) -> std::optional<std::string> {
            ++reads;
            auto const found = files.find(path);
            return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    }

    ~LaunchScope()
    {
        forget();
        harness::LaunchWords::facts_of_run = m_facts;
        harness::LaunchWords::read_file = m_read;
        harness::StormWords::picks = m_picks;
    }

    LaunchScope(LaunchScope const&) = delete;
    LaunchScope& operator=(LaunchScope const&) = delete;

    static void forget()
    {
        harness::LaunchWords::forget();
        harness::ParadeWords::forget();
        harness::StormWords::forget();
    }

    // A development build of a desktop app with no words, until the test says otherwise.
    harness::LaunchWords::Facts facts;
    std::map<std::string, std::string> files;
    int reads { 0 };

private:
    decltype(harness::LaunchWords::facts_of_run) m_facts;
    decltype(harness::LaunchWords::read_file) m_read;
    decltype(harness::StormWords::picks) m_picks;
};

}
