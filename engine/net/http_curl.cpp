// The HTTP client on libcurl's multi interface: one easy handle per client, reused so its connection stays open,
// moved on by curl_multi_perform() at each poll, never blocking the frame.

#include "engine/io/fd.h"
#include "engine/os/environment.h"
#include "engine/net/http_client.h"
#include "engine/net/tls.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

// A long because curl_easy_setopt() is variadic and reads this option as one. The ninth redirect
// ends the request with TooManyRedirects.
constexpr long MOST_REDIRECTS = 8;

// Global set-up has to come before the first handle is made; call_once makes clients built on
// several threads at once wait for it.
void init_curl_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts keep bytes above 0x7f from reaching tolower() as negative numbers, which is undefined.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The result is a view into text. For " 42\r\n" first is 1 and last is 2, so substr(1, 2) gives
// "42"; text of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A line break inside a header line would start another header, and a NUL would cut the line short
// where curl reads it as a C string. Other control characters, such as a tab, pass.
bool has_control(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The scheme when the address is one curl parses and it is http or https.
std::optional<std::string> web_scheme_of(std::string const& url)
{
    // Refuses spaces, control characters and DEL before curl sees the address; a NUL among them
    // would make c_str() show curl only the front part. Bytes above 0x7f pass, thanks to the
    // unsigned cast.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
        return std::nullopt;
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return std::nullopt;
    // curl allocated the string, so it is copied and given back with curl_free() before the checks
    // that can return.
    std::string word(scheme);
    curl_free(scheme);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word != "http" && word != "https")
        return std::nullopt;
    return word;
}

// Groups curl's codes into the few results callers tell apart. CURLE_OK means the transfer
// finished, so a 404 is a Success too. CURLE_PARTIAL_FILE, fewer bytes than announced, counts as a
// broken connection.
HttpResult result_of(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpResult::Success;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpResult::CannotResolve;
    case CURLE_COULDNT_CONNECT:
        return HttpResult::CannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpResult::ConnectionBroke;
    case CURLE_GOT_NOTHING:
        return HttpResult::NoResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return HttpResult::TlsFailed;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpResult::BodyTooBig;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpResult::TooManyRedirects;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpResult::TimedOut;
    // CURLE_WRITE_ERROR, which curl reports when on_body() stops a transfer, also lands here;
    // finish() therefore prefers m_stopped_for.
    default:
        return HttpResult::RequestFailed;
    }
}

// curl calls this while it sets up TLS for a new connection, once its own store settings are in
// the context. A connection that is reused does not come through here again. A failure code ends
// the request as TlsFailed.
CURLcode add_authorities(CURL*, void* context, void*)
{
    return detail::add_test_authorities(static_cast<ssl_ctx_st*>(context)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// request() checks and queues, poll() drives the transfer, and curl calls on_header() and
// on_body() from within poll() to fill m_response or the file. finish() then turns what was
// gathered into the answer. The client goes idle through finish() or cancel(), and both take the
// easy handle out of the multi handle, which must happen before the next request can add it.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient()
    {
        init_curl_once();
        m_easy.reset(curl_easy_init());
        m_multi.reset(curl_multi_init());
    }

    ~CurlHttpClient() override { cancel(); }

    Result<void> request(HttpRequest request) override
    {
        // Tested before anything else, since the steps below overwrite the strings, header list
        // and buffers that a running transfer still uses.
        if (m_running)
            return Result<void>::failure("busy", "a request is already out");
        if (!m_easy || !m_multi)
            return Result<void>::failure("bad_url", "the HTTP library could not be set up");
        auto scheme = web_scheme_of(request.url);
        if (!scheme)
            return Result<void>::failure("bad_url", "not an http:// or https:// address: " + request.url);
        curl_slist* headers = nullptr;
        for (auto const& line : request.headers) {
            // The list built so far is not yet owned by m_headers, so it is freed by hand on this
            // way out.
            if (has_control(line) || line.find(':') == std::string::npos) {
                curl_slist_free_all(headers);
                return Result<void>::failure("bad_header", "a request header is not one line of \"Name: value\"");
            }
            headers = curl_slist_append(headers, line.c_str());
        }
        // A large POST would otherwise wait for a "100 Continue" that some servers never send.
        headers = curl_slist_append(headers, "Expect:");
        // curl does not copy the list, so the client holds it until a later request replaces it.
        m_headers.reset(headers);

        detail::UniqueFd file;
        if (request.download_to) {
            // Opened after the address and headers have passed, so a request refused for those
            // leaves an existing file untouched. From here on its old content is gone.
            file = detail::UniqueFd(
                ::open(request.download_to->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            if (!file.valid())
                return Result<void>::failure(
                    "unwritable", detail::failure_detail("create", *request.download_to, errno));
        }

        // Moved into the client before any option is set, because curl and the callbacks go on
        // using the request after this call returns.
        m_request = std::move(request);
        m_file = std::move(file);
        m_response = HttpResponse {};
        m_received = 0;
        m_body_size = -1;
        m_stopped_for = HttpResult::Success;
        m_error[0] = '\0';

        CURL* easy = m_easy.get();
        // Clears the options of the last request, such as its POST body or timeout, but keeps live
        // connections and the DNS cache.
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, m_request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // The first address decides where redirects may lead: from https only to https, from http
        // to either.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, *scheme == "https" ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MOST_REDIRECTS);
        // Keeps curl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, add_authorities);
        // OpenSSL's own variable names the store of trusted authorities in place of the system's; the
        // WebSocket client's TLS honours it through OpenSSL, and so does this one.
        if (auto const store = engine::env("SSL_CERT_FILE"); store && !store->empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, store->c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
        // Sizes outside curl's range are pulled to its nearest end, so a read_chunk of 0 becomes
        // CURL_MAX_WRITE_SIZE (16 KB), while the default of 64 KB stays as it is.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
            static_cast<long>(std::clamp<std::size_t>(m_request.read_chunk, CURL_MAX_WRITE_SIZE, CURL_MAX_READ_SIZE)));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (m_request.timeout.count() > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_request.timeout.count()));
        if (m_request.method == HttpMethod::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // With the size given, curl does not look for a closing NUL, so the body may hold any
            // bytes. CURLOPT_POSTFIELDS keeps only the pointer; m_request.body must stay unchanged
            // until the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.data());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }

        if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
            m_file.reset();
            return Result<void>::failure("bad_url", "the request could not be queued");
        }
        m_running = true;
        return {};
    }

    void poll() override
    {
        if (!m_running)
            return;
        int still_running = 0;
        curl_multi_perform(m_multi.get(), &still_running);
        // Asked again at each poll until a length is known, as the headers may arrive several
        // polls after the start.
        if (m_body_size < 0)
            m_body_size = announced_length();

        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
            // The result is passed by value because the message is no longer valid once finish()
            // removes the handle. The loop must not go on after finish(), whose callback may have
            // destroyed this client.
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy.get())
                return finish(message->data.result);
        }
    }

    bool busy() const override { return m_running; }

    // Removing the handle first stops the callbacks before their file is closed. The byte counts
    // stay readable, and an idle client is left as it is, so the destructor can call this at any
    // time.
    void cancel() override
    {
        if (!m_running)
            return;
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
        m_running = false;
        m_file.reset();
    }

    std::int64_t bytes_received() const override { return m_received; }
    std::int64_t body_size() const override { return m_body_size; }

private:
    // Gives -1 when the answer carries no length, which is below any limit on_body() compares it
    // with.
    std::int64_t announced_length() const
    {
        curl_off_t length = -1;
        if (curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            return -1;
        return length;
    }

    // Status and length are read while the handle still holds this transfer. The client is made
    // idle before the callback, so that request() called from there is not refused as busy.
    void finish(CURLcode code)
    {
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        m_body_size = announced_length();
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
        m_running = false;

        HttpResponse response = std::move(m_response);
        m_response = HttpResponse {};
        response.status = static_cast<int>(status);
        // The client's own reason for stopping wins: after a body over the limit curl reports just
        // a write error, which would read as RequestFailed.
        response.result = m_stopped_for != HttpResult::Success ? m_stopped_for : result_of(code);
        // close() comes before the result test, so the file is closed however the request ended
        // and the callback may move it. A write error can first show up at close; it turns a
        // Success into FileUnwritable but does not replace an earlier failure.
        if (m_file.valid() && !m_file.close() && response.result == HttpResult::Success) {
            response.result = HttpResult::FileUnwritable;
            m_stop_detail = detail::failure_detail("write", *m_request.download_to, errno);
        }
        if (response.result != HttpResult::Success) {
            // The most exact sentence is taken first: the client's own, then curl's message for
            // this transfer, then the general text for the code.
            if (!m_stop_detail.empty())
                response.detail = std::move(m_stop_detail);
            else
                response.detail = m_error[0] ? std::string(m_error) : std::string(curl_easy_strerror(code));
        }
        m_stop_detail.clear();

        // Last: the callback may start the next request or free this client.
        auto done = on_completed;
        // Calling a copy keeps the function alive if the callback replaces on_completed or frees
        // the client. The response is a local for the same reason, and no member is touched
        // afterwards.
        if (done)
            done(response);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_pointer)
    {
        auto* self = static_cast<CurlHttpClient*>(self_pointer);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new answer (after a redirect or a "100 Continue"): only the last one's headers count.
            self->m_response.headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            self->m_response.headers.emplace_back(
                std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
        }
        return size * count;
    }

    // Takes the next piece of the body. Returning any other number than the length given makes
    // curl end the transfer.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_pointer)
    {
        auto* self = static_cast<CurlHttpClient*>(self_pointer);
        std::size_t const length = size * count;
        auto const limit = self->m_request.body_limit;
        if (limit >= 0) {
            auto const announced = self->announced_length();
            // The announced length can end the request at the first piece; the running count
            // covers answers without one. With a limit of 100 and 90 received, a piece of 10
            // passes and a piece of 20 (110) stops, with none of it stored.
            if (announced > limit || self->m_received + static_cast<std::int64_t>(length) > limit) {
                self->m_stopped_for = HttpResult::BodyTooBig;
                self->m_stop_detail = "the answer's body is over " + std::to_string(limit) + " bytes";
                return 0; // ends the transfer
            }
        }
        if (self->m_file.valid()) {
            if (!detail::write_all(self->m_file.get(), { reinterpret_cast<std::uint8_t const*>(data), length })) {
                self->m_stopped_for = HttpResult::FileUnwritable;
                self->m_stop_detail = detail::failure_detail("write", *self->m_request.download_to, errno);
                return 0;
            }
        } else {
            self->m_response.body.insert(self->m_response.body.end(), data, data + length);
        }
        // Counted only once the piece is stored, so a refused piece does not show in
        // bytes_received().
        self->m_received += static_cast<std::int64_t>(length);
        return length;
    }

    std::unique_ptr<CURL, EasyFree> m_easy;
    std::unique_ptr<CURLM, MultiFree> m_multi;
    std::unique_ptr<curl_slist, ListFree> m_headers;
    HttpRequest m_request;
    HttpResponse m_response;
    detail::UniqueFd m_file;
    std::int64_t m_received { 0 };
    std::int64_t m_body_size { -1 };
    // Success here means that on_body() did not stop the transfer.
    HttpResult m_stopped_for { HttpResult::Success };
    std::string m_stop_detail;
    // curl writes into this array during the transfer, so it has to live as long as the client. An
    // empty string means curl left no message.
    char m_error[CURL_ERROR_SIZE] {};
    bool m_running { false };
};

}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const
{
    // Searched from the back so that the last of several equal names wins. The view points into
    // this response and ends with it.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        if (iequals(it->first, name))
            return std::string_view(it->second);
    }
    return std::nullopt;
}

std::string_view word_of(HttpResult result)
{
    switch (result) {
    case HttpResult::Success:
        return "success";
    case HttpResult::CannotResolve:
        return "cannot_resolve";
    case HttpResult::CannotConnect:
        return "cannot_connect";
    case HttpResult::ConnectionBroke:
        return "connection_broke";
    case HttpResult::NoResponse:
        return "no_response";
    case HttpResult::TlsFailed:
        return "tls_failed";
    case HttpResult::BodyTooBig:
        return "body_too_big";
    case HttpResult::FileUnwritable:
        return "file_unwritable";
    case HttpResult::TooManyRedirects:
        return "too_many_redirects";
    case HttpResult::TimedOut:
        return "timed_out";
    case HttpResult::RequestFailed:
        return "request_failed";
    }
    // Reached only by a number that matches no enumerator.
    return "request_failed";
}

std::unique_ptr<HttpClient> make_http_client()
{
    return std::make_unique<CurlHttpClient>();
}

}
