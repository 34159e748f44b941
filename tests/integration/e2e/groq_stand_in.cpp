/*
 * Serves scripted answers over HTTP on loopback and records each request for the test to examine.
 * Handlers run on the server's threads while the test calls in from its own, so the queues and
 * records they share are guarded by one mutex, and one condition variable wakes the waiting test.
 * An upload takes a queued fault if there is one, otherwise the next transcript; a chat request
 * takes the next cleaned text. Script the answers before the app sends the request that should
 * receive them.
 */
#include "groq_stand_in.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

namespace quillory::test {
namespace {

// base_url() ends at the port, so the client has to add these full paths itself.
constexpr const char* TRANSCRIPTION_PATH = "/openai/v1/audio/transcriptions";
constexpr const char* CHAT_PATH = "/openai/v1/chat/completions";
constexpr const char* MODELS_PATH = "/openai/v1/models";

}  // namespace

GroqStandIn::GroqStandIn(int port) : _server(std::make_unique<httplib::Server>()) {
    // Runs once the request line and headers are read, before the body: the moment the
    // upload's first bytes are in.
    _server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        if (request.path == TRANSCRIPTION_PATH) {
            std::lock_guard lock(_mutex);
            // There is one slot for this time, read by the upload handler below, so it fits
            // uploads that come one after another.
            _pending_first_byte = Clock::now();
        }
        // Unhandled passes the request on to the handlers below.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    _server->Post(TRANSCRIPTION_PATH, [this](const httplib::Request& request, httplib::Response& response) {
        std::string transcript;
        {
            // A unique_lock, because the stall below waits on the condition variable and has to
            // give up the mutex meanwhile.
            std::unique_lock lock(_mutex);
            Upload upload{request.get_header_value("Authorization"),
                          request.has_file("file") ? request.get_file_value("file").content : std::string(),
                          _pending_first_byte};
            if (request.has_file("prompt")) upload.prompt = request.get_file_value("prompt").content;
            // A fault leaves the transcript queue alone, so a retry gets the scripted answer:
            // after fail_next(Fault::unavailable) and script("a"), the first upload gets 503 and
            // the second "a".
            if (!_faults.empty()) {
                const auto [fault, stall] = _faults.front();
                _faults.pop_front();
                upload.status = fault == Fault::unavailable ? 503 : 0;
                _uploads.push_back(std::move(upload));
                // The upload is stored and announced before the stall, so wait_for_uploads() can
                // return while the request still hangs.
                _changed.notify_all();
                // The wait releases the mutex, so other requests and the test carry on.
                // Notifications for other events do not end it; only the time or _stopping does.
                if (fault == Fault::stall) _changed.wait_for(lock, stall, [this] { return _stopping; });
                response.status = 503;
                response.set_content(R"({"error":{"message":"Service Unavailable"}})", "application/json");
                return;
            }
            _uploads.push_back(std::move(upload));
            if (!_transcripts.empty()) {
                transcript = _transcripts.front();
                _transcripts.pop_front();
            }
        }
        _changed.notify_all();
        response.set_content(nlohmann::json{{"text", transcript}, {"x_groq", {{"id", "req_e2e"}}}}.dump(), "application/json");
    });
    _server->Post(CHAT_PATH, [this](const httplib::Request& request, httplib::Response& response) {
        // With exceptions turned off, a body that is not JSON gives a value that is no object; the
        // chat is then still recorded, with empty fields.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        Chat chat;
        if (body.is_object()) {
            chat.model = body.value("model", "");
            // The second message is taken as the user's, so a request with a single message leaves
            // user_message empty.
            if (body.contains("messages") && body["messages"].size() > 1) {
                chat.user_message = body["messages"][1].value("content", "");
            }
        }
        // Starts as an echo of the user's text with cut false, and is replaced when a scripted
        // answer is waiting.
        CleanedAnswer answer{chat.user_message};
        {
            std::lock_guard lock(_mutex);
            if (!_cleaned.empty()) {
                answer = _cleaned.front();
                _cleaned.pop_front();
            }
        }
        response.set_content(nlohmann::json{{"choices",
                                             {{{"index", 0},
                                               {"message", {{"role", "assistant"}, {"content", answer.text}}},
                                               {"finish_reason", answer.cut ? "length" : "stop"}}}}}
                                 .dump(),
                             "application/json");
        // The reply goes out only after this handler returns, so a client that has its answer can
        // rely on the chat being recorded already.
        chat.replied = Clock::now();
        {
            std::lock_guard lock(_mutex);
            _chats.push_back(std::move(chat));
        }
        _changed.notify_all();
    });
    // The settings window's key test: the model list, for the key the stand-in accepts.
    _server->Get(MODELS_PATH, [this](const httplib::Request& request, httplib::Response& response) {
        const std::string authorization = request.get_header_value("Authorization");
        bool accepted = false;
        {
            std::lock_guard lock(_mutex);
            // Recorded whether or not the key is accepted, so a test can also wait for a refused
            // one.
            _key_checks.push_back(authorization);
            // Until accept_key() sets a key, every check is refused; without the empty test a bare
            // "Bearer " would match.
            accepted = !_accepted_key.empty() && authorization == "Bearer " + _accepted_key;
        }
        _changed.notify_all();
        if (accepted) {
            response.set_content(R"({"object":"list","data":[{"id":"whisper-large-v3","object":"model"}]})", "application/json");
        } else {
            response.status = 401;
            response.set_content(R"({"error":{"message":"Invalid API Key","code":"invalid_api_key"}})", "application/json");
        }
    });
    if (port > 0) {
        _port = _server->bind_to_port("127.0.0.1", port) ? port : 0;
    } else {
        _port = _server->bind_to_any_port("127.0.0.1");
    }
    // Covers both branches: a failed fixed port was turned into 0, and bind_to_any_port reports
    // failure as a negative number. Throwing before the thread exists leaves no thread to join.
    if (_port <= 0) throw std::runtime_error("the stand-in server could not bind");
    // The port is already bound here, so base_url() is valid as soon as the constructor returns.
    _thread = std::thread([this] { _server->listen_after_bind(); });
}

GroqStandIn::~GroqStandIn() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that a stalled handler cannot miss it between testing the flag
        // and going to sleep. It must be woken before the join, which would otherwise last as long
        // as the stall, 40 s by default.
        _stopping = true;
    }
    _changed.notify_all();
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

void GroqStandIn::accept_key(std::string key) {
    std::lock_guard lock(_mutex);
    _accepted_key = std::move(key);
}

bool GroqStandIn::wait_for_key_checks(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    // The count is the total since construction, not the number of new arrivals, and requests that
    // came before the call are included.
    return _changed.wait_for(lock, timeout, [&] { return _key_checks.size() >= count; });
}

std::vector<std::string> GroqStandIn::key_checks() const {
    std::lock_guard lock(_mutex);
    return _key_checks;
}

std::string GroqStandIn::base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

void GroqStandIn::script(std::string transcript, std::string cleaned) {
    std::lock_guard lock(_mutex);
    // Transcripts and cleaned texts sit in separate queues and are matched only by order.
    _transcripts.push_back(std::move(transcript));
    _cleaned.push_back({std::move(cleaned)});
}

void GroqStandIn::script_cut_cleanup(std::string transcript, std::string cut_cleaned) {
    std::lock_guard lock(_mutex);
    _transcripts.push_back(std::move(transcript));
    _cleaned.push_back({std::move(cut_cleaned), true});
}

void GroqStandIn::script(std::string transcript) {
    std::lock_guard lock(_mutex);
    // Adds no cleaned text: after script("a") and script("b", "B"), a chat request made for "a"
    // would take "B".
    _transcripts.push_back(std::move(transcript));
}

void GroqStandIn::fail_next(Fault fault, std::chrono::milliseconds stall) {
    std::lock_guard lock(_mutex);
    // Faults queue up, so two calls make the next two uploads fail, in that order.
    _faults.emplace_back(fault, stall);
}

bool GroqStandIn::wait_for_uploads(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _uploads.size() >= count; });
}

bool GroqStandIn::wait_for_chats(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _chats.size() >= count; });
}

std::vector<GroqStandIn::Upload> GroqStandIn::uploads() const {
    std::lock_guard lock(_mutex);
    // Returns a copy made under the lock, so the caller can read it while further uploads arrive.
    return _uploads;
}

std::vector<GroqStandIn::Chat> GroqStandIn::chats() const {
    std::lock_guard lock(_mutex);
    return _chats;
}

}  // namespace quillory::test
