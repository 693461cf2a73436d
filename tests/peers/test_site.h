#pragma once

// A web site on 127.0.0.1 for tests (cpp-httplib, on a thread of its own): each path answers what the test
// set for it, any other path 404. It listens on a free port from construction until destruction.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tavik::test {

class TestSite {
public:
    TestSite();
    ~TestSite();
    TestSite(TestSite const&) = delete;
    TestSite& operator=(TestSite const&) = delete;

    // What a GET of the path answers from now on.
    void serve(std::string path, int status, std::string body);
    // "http://127.0.0.1:<port><path>".
    std::string url(std::string_view path) const;
    int port() const;
    // GET requests heard so far.
    int requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
