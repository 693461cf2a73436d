#pragma once

// An HTTP client (http:// and https://) for one request at a time, polled once a frame on the main thread.
//
// A client is reused from request to request (and so keeps its connection to a host). The body of the answer
// is kept in memory, or written straight to a file the caller names; either way a body limit can end the
// request. Redirects are followed (at most 8; never from https:// down to http://). https:// checks the
// certificate chain against the system's store (the file that SSL_CERT_FILE names in its place, as OpenSSL
// reads it; and any test authority, see engine/net/test_authority.h) and the host name. The client sets no time limit unless the request asks for one: callers watch bytes_received()
// for a stall.
//
// Every member is called from the owning thread only. `on_completed` runs inside poll(); it may start the
// next request, cancel, or even destroy the client.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// How a request ended. The numbers are stable: logs show them ("result %d").
enum class HttpResult : int {
    Success = 0, // an answer came whole, whatever its status
    CannotResolve = 1,
    CannotConnect = 2,
    ConnectionBroke = 3, // the connection failed after it was made
    NoResponse = 4, // the server closed without answering
    TlsFailed = 5, // the TLS handshake failed or the certificate was not trusted
    BodyTooBig = 6, // the answer's body went over the request's limit
    FileUnwritable = 7, // the download file could not be written
    TooManyRedirects = 8,
    TimedOut = 9, // the request's own time limit passed
    RequestFailed = 10, // anything else
};

// "success", "cannot_resolve", "cannot_connect", "connection_broke", "no_response", "tls_failed",
// "body_too_big", "file_unwritable", "too_many_redirects", "timed_out", "request_failed".
std::string_view word_of(HttpResult result);

enum class HttpMethod { Get, Post };

struct HttpRequest {
    static constexpr std::int64_t NO_LIMIT = -1;

    HttpMethod method { HttpMethod::Get };
    std::string url;
    // Whole header lines, "Name: value". A line holding a line break or a NUL is refused.
    std::vector<std::string> headers;
    // Sent with a POST.
    std::string body;
    // When set, the body of the answer goes to this file (created or truncated when the request starts) and is
    // not kept in memory. It is written under exactly this name: the caller picks a temporary name and moves
    // the file once it has judged the answer. A failed or cancelled request leaves what had arrived.
    std::optional<std::filesystem::path> download_to;
    // More body bytes than this end the request with BodyTooBig (also when the announced length is larger).
    std::int64_t body_limit { NO_LIMIT };
    // How much the client reads from the connection at a time (clamped to what the library allows).
    std::size_t read_chunk { std::size_t { 64 } << 10 };
    // 0: none. Otherwise the whole request ends with TimedOut after this long.
    std::chrono::milliseconds timeout { 0 };
};

struct HttpResponse {
    HttpResult result { HttpResult::RequestFailed };
    // The status of the last answer heard; 0 when none came.
    int status { 0 };
    // The header lines of the last answer, in order, names as sent and values trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body when it was kept in memory (also the part that came before a failure).
    Bytes body;
    // A sentence for people on a failure; empty on success.
    std::string detail;

    // The value of the last header of that name, in any letter case; nullopt when absent.
    std::optional<std::string_view> header(std::string_view name) const;
    std::string_view body_text() const { return { reinterpret_cast<char const*>(body.data()), body.size() }; }
    // Success with a status of 200.
    bool ok_200() const { return result == HttpResult::Success && status == 200; }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts a request. Why words: "busy" (a request is out), "bad_url" (not an http:// or https:// address),
    // "bad_header", "unwritable" (the download file cannot be created; detail() says why). Nothing is sent then.
    [[nodiscard]] virtual Result<void> request(HttpRequest request) = 0;

    // Moves the request on without blocking; when it ends, the client is idle again and `on_completed` runs.
    virtual void poll() = 0;

    // A request is out.
    virtual bool busy() const = 0;

    // Drops the request under way; `on_completed` does not run for it.
    virtual void cancel() = 0;

    // Body bytes of the current (or last) request so far.
    virtual std::int64_t bytes_received() const = 0;
    // The body length the answer announced; -1 when it announced none or no answer came yet.
    virtual std::int64_t body_size() const = 0;

    std::function<void(HttpResponse const&)> on_completed;
};

// The client on libcurl's multi interface.
std::unique_ptr<HttpClient> make_http_client();

}
