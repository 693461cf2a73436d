#pragma once

// A touch-loop server for tests, on 127.0.0.1 only (cpp-httplib). It records every request to "/controls",
// "/client" and "/wrong" and answers as the test sets:
// - GET /controls: 304 when the request's If-None-Match is the current entity tag, else 200 with
//   {"values": ..., "version": ...} and the tag;
// - POST /client and /wrong: the status and body set for the path (200 and "{}" by default). A post can be
//   held: the next `hold(path, n)` posts wait until release() (or 5 s, or the server's stop) before answering.
//
// The server answers on its own threads; every member may be called from the test's thread at any time.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tavik::test {

class LoopServer {
public:
    struct Heard {
        std::string method;
        std::string path;
        std::string body;
        std::string build;
        std::string if_none_match;
        std::string content_type;
    };

    LoopServer();
    ~LoopServer();
    LoopServer(LoopServer const&) = delete;
    LoopServer& operator=(LoopServer const&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>".
    std::string address() const;

    // The controls' answer: the JSON texts of "values" and "version", and the entity tag.
    void set_controls(std::string values, std::string version, std::string etag);
    void set_answer(std::string const& path, int status, std::string body);
    void hold(std::string const& path, int posts = 1);
    void release();

    std::vector<Heard> heard() const;
    std::vector<Heard> heard(std::string const& path) const;
    std::size_t count(std::string const& path) const;

private:
    struct Answer {
        int status { 200 };
        std::string body { "{}" };
    };

    void post(
        std::string const& path, std::string const& body, std::string const& type, int& status, std::string& answer);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port { 0 };

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stopping { false };
    std::vector<Heard> m_heard;
    std::string m_values { "{}" };
    std::string m_version { "0" };
    std::string m_etag;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_holds;
    int m_releases { 0 };
};

}
