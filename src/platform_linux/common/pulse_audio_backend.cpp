/*
 * Records audio through libpulse, whose threaded main loop runs the callbacks while callers block
 * on its lock. A shared `Connection` owns the loop and the context; queries and streams lock the
 * loop, start an asynchronous operation and sleep until a callback signals them. Captured data
 * takes the other direction: the read callback peeks at each fragment on the loop thread and
 * passes it through the block assembler to the handler. Streams keep their connection alive by
 * shared ownership, so a replacement connection does not disturb them.
 */
#include "platform_linux/common/pulse_audio_backend.h"

#include "core/audio/block_assembler.h"
#include "platform_linux/common/loop_lock_annotations.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>

namespace quillory {
namespace {

// From the sound server's thread: the report itself must not throw either.
void report_failure(const char* what) noexcept {
    try {
        std::cout << "[Audio] Audio callback failed: " << what << std::endl;
    } catch (...) {
        // Nothing more can be said.
    }
}

// The product is taken in 64 bits so that it cannot overflow an `int`, and the division comes
// before the factor of four so that the result is a whole number of samples. For 250 ms at 16000
// Hz: 4000 samples, 16000 bytes.
std::uint32_t bytes_for(std::chrono::milliseconds span, int sample_rate) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(sample_rate) * span.count() / 1000) *
           static_cast<std::uint32_t>(sizeof(float));
}

// Holds the loop's lock for a scope. Never taken on the loop's own thread (its callbacks
// already run with it held).
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : _loop(loop) {
        pa_threaded_mainloop_lock(_loop);
        // The annotations stay inside the real lock: acquire after it is taken, release before it
        // is given up. The other way round, they would describe an ordering that the lock does not
        // yet provide.
        loop_lock_acquired();
    }
    ~LoopLock() {
        loop_lock_releasing();
        pa_threaded_mainloop_unlock(_loop);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* _loop;
};

// With the loop locked: lets the loop run until it signals.
void wait_on_loop(pa_threaded_mainloop* loop) {
    // The wait gives up the lock while it sleeps and holds it again on return, so the annotations
    // mirror that. Other work may have run in between, and a signal does not say what happened, so
    // callers must check their condition again in a loop.
    loop_lock_releasing();
    pa_threaded_mainloop_wait(loop);
    loop_lock_acquired();
}

}  // namespace

// The loop thread and the context on it; every libpulse call is made with the loop locked.
class PulseAudioBackend::Connection {
public:
    // Returns only with a context that is ready, or throws. A throwing constructor does not get
    // its destructor run, so each failure path below frees by hand what exists by then.
    Connection() {
        _loop = pa_threaded_mainloop_new();
        if (_loop == nullptr) throw AudioError("Could not create the sound server's event loop");
        _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "Quillory");
        if (_context == nullptr) {
            pa_threaded_mainloop_free(_loop);
            throw AudioError("Could not create a sound server context");
        }
        // Installed before the loop starts, so no state change can go by without a signal.
        pa_context_set_state_callback(_context, &Connection::on_context_state, _loop);
        if (pa_threaded_mainloop_start(_loop) < 0) {
            pa_context_unref(_context);
            pa_threaded_mainloop_free(_loop);
            throw AudioError("Could not start the sound server's event loop");
        }
        // Locked by hand rather than with `LoopLock`, because the failure path must have let go of
        // the lock before it stops the loop.
        pa_threaded_mainloop_lock(_loop);
        loop_lock_acquired();
        bool connected = pa_context_connect(_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
        while (connected) {
            // The state is read before each wait: one reached earlier has already sent its signal,
            // and waiting for it first could hang. The loop ends with `connected` still true on
            // READY, or false once the state is failed or terminated.
            const pa_context_state_t state = pa_context_get_state(_context);
            if (state == PA_CONTEXT_READY) break;
            connected = PA_CONTEXT_IS_GOOD(state);
            if (connected) wait_on_loop(_loop);
        }
        // Read while the lock is held and before the context is torn down, since the error number
        // belongs to the context.
        const std::string error = connected ? std::string() : failure_text();
        loop_lock_releasing();
        pa_threaded_mainloop_unlock(_loop);
        if (!connected) {
            pa_threaded_mainloop_stop(_loop);  // from here on nothing runs on the loop thread
            pa_context_set_state_callback(_context, nullptr, nullptr);
            pa_context_disconnect(_context);
            pa_context_unref(_context);
            pa_threaded_mainloop_free(_loop);
            throw AudioError("Could not connect to the sound server: " + error);
        }
    }

    ~Connection() {
        {
            // The lock covers only the disconnect. Stopping the loop joins its thread, which needs
            // the lock to finish, so holding it across `pa_threaded_mainloop_stop` would deadlock.
            // With the thread gone, the context and the loop can be released without it.
            LoopLock lock(_loop);
            // Removed first, so that the disconnect's own state change calls nothing.
            pa_context_set_state_callback(_context, nullptr, nullptr);
            pa_context_disconnect(_context);
        }
        pa_threaded_mainloop_stop(_loop);
        pa_context_unref(_context);
        pa_threaded_mainloop_free(_loop);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Takes the lock itself. The answer is a snapshot: the server can go away right after it.
    bool usable() {
        LoopLock lock(_loop);
        return pa_context_get_state(_context) == PA_CONTEXT_READY;
    }

    pa_threaded_mainloop* loop() const { return _loop; }
    pa_context* context() const { return _context; }
    std::string failure_text() const { return pa_strerror(pa_context_errno(_context)); }

    // With the loop locked: waits until `operation` (which signals the loop) has finished.
    void wait_locked(pa_operation* operation, const char* what) {
        // A null operation means that the request could not even be issued. Callers hold a
        // `LoopLock`, so the exception unlocks the loop on its way out.
        if (operation == nullptr) throw AudioError(std::string(what) + ": " + failure_text());
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) wait_on_loop(_loop);
        // The loop above ends for a cancelled operation as well as for a finished one, as when the
        // connection is lost. No result may have arrived then, so callers must cope with an empty
        // query.
        pa_operation_unref(operation);
    }

private:
    static void on_context_state(pa_context* /*context*/, void* loop) {
        // The 0 means that the loop thread does not wait for the woken thread to acknowledge the
        // signal.
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    pa_threaded_mainloop* _loop = nullptr;
    pa_context* _context = nullptr;

};

namespace {

// Collects source descriptions from libpulse's callbacks.
struct SourceQuery {
    pa_threaded_mainloop* loop;
    std::vector<AudioDeviceInfo> found;
    std::string default_name;
    bool monitor = false;  // of the last source found
};

// For a list, libpulse calls this once per source and then a last time with `end_of_list` set and
// no info. A failed lookup brings only such a closing call, so `found` stays empty and the caller
// decides what that means.
void collect_source(pa_context* /*context*/, const pa_source_info* info, int end_of_list, void* user) {
    auto* query = static_cast<SourceQuery*>(user);
    const LoopCallbackScope scope;
    if (end_of_list == 0 && info != nullptr) {
        query->found.push_back({static_cast<int>(info->index),
                                info->description ? info->description : (info->name ? info->name : ""),
                                static_cast<int>(info->sample_spec.channels)});
        // A real input has no sink behind it and carries `PA_INVALID_INDEX`.
        query->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
    pa_threaded_mainloop_signal(query->loop, 0);
}

void collect_server(pa_context* /*context*/, const pa_server_info* info, void* user) {
    auto* query = static_cast<SourceQuery*>(user);
    const LoopCallbackScope scope;
    // The name is copied because libpulse's text is valid only during the callback. A server
    // without a default source leaves it empty.
    if (info != nullptr && info->default_source_name != nullptr) query->default_name = info->default_source_name;
    pa_threaded_mainloop_signal(query->loop, 0);
}

void signal_loop(pa_stream* /*stream*/, int /*success*/, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// One recording stream, used in the order construct, `open`, `start`. libpulse holds a raw pointer
// to the object from `open` until `_release`, so it must stay at one address, which the deleted
// copy operations ensure.
class PulseInputStream final : public AudioInputStream {
public:
    PulseInputStream(std::shared_ptr<PulseAudioBackend::Connection> connection, const InputStreamRequest& request,
                     AudioBlockHandler handler)
        : _connection(std::move(connection)),
          _sample_rate(request.sample_rate),
          _block_bytes(static_cast<std::uint32_t>(request.frames_per_buffer * sizeof(float))),
          _blocks(request.frames_per_buffer, std::move(handler)) {}

    ~PulseInputStream() override { _release(); }
    PulseInputStream(const PulseInputStream&) = delete;
    PulseInputStream& operator=(const PulseInputStream&) = delete;

    // Kept apart from the constructor so that a throw here meets a fully built object: the lock is
    // dropped in unwinding, then the destructor releases a half-opened stream.
    void open(const InputStreamRequest& request) {
        LoopLock lock(_connection->loop());
        // A sink's monitor shares its latency with the sink: changing it while something plays
        // there makes the server re-render, and what was already captured comes out cut. A
        // monitor keeps the prompt latency throughout.
        SourceQuery query{_connection->loop(), {}, {}};
        _connection->wait_locked(pa_context_get_source_info_by_index(_connection->context(),
                                                                    static_cast<std::uint32_t>(request.device),
                                                                    &collect_source, &query),
                                 "Could not ask the sound server about the audio input");
        if (query.found.empty()) throw AudioError("Invalid audio input device " + std::to_string(request.device));
        // Must be set before `_attributes` is called below, which picks the fragment size by it.
        _monitor = query.monitor;
        // Asks for mono floats in native byte order at the requested rate; the server converts
        // from whatever the source delivers.
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(request.sample_rate), 1};
        _stream = pa_stream_new(_connection->context(), "Microphone", &format, nullptr);
        if (_stream == nullptr)
            throw AudioError("Could not open the audio input stream: " + _connection->failure_text());
        pa_stream_set_state_callback(_stream, &PulseInputStream::on_state, _connection->loop());
        pa_stream_set_read_callback(_stream, &PulseInputStream::on_readable, this);
        const pa_buffer_attr attributes = _attributes(request.capturing);
        const std::string source = std::to_string(request.device);  // the server reads digits as an index
        // The stream starts corked, so no audio flows until `start`. The latency flag lets the
        // server tune the source itself to the fragment size asked for, rather than only
        // regrouping the data.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(_stream, source.c_str(), &attributes, flags) < 0)
            throw AudioError("Could not open the audio input stream: " + _connection->failure_text());
        // The same pattern as for the context: check, then wait, since the state may already have
        // changed.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(_stream);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state))
                throw AudioError("Could not open the audio input stream: " + _connection->failure_text());
            wait_on_loop(_connection->loop());
        }
    }

    void start() override { _cork(false, "Could not start the audio input stream"); }
    void stop() override { _cork(true, "Could not stop the audio input stream"); }
    void close() override { _release(); }

    void set_capturing(bool capturing) override {
        LoopLock lock(_connection->loop());
        // A closed stream is left alone without an error here, whereas `start` and `stop` throw
        // for one.
        if (_stream == nullptr || _monitor) return;
        const pa_buffer_attr attributes = _attributes(capturing);
        // Not waited for: the server applies it shortly, and what it held meanwhile still comes.
        if (pa_operation* operation = pa_stream_set_buffer_attr(_stream, &attributes, nullptr, nullptr))
            pa_operation_unref(operation);
    }

private:
    pa_buffer_attr _attributes(bool capturing) const {
        pa_buffer_attr attributes{};
        // The largest unsigned value leaves the choice to the server. `tlength`, `prebuf` and
        // `minreq` concern playback only; for recording it is `fragsize` that sets how much audio
        // arrives at a time.
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // With 512 frames per buffer at 16000 Hz, capturing asks for 2048 bytes, one block of 32
        // ms, and idling for 16000 bytes, so almost eight blocks arrive together.
        attributes.fragsize =
            capturing || _monitor ? _block_bytes : bytes_for(PulseAudioBackend::IDLE_BATCH, _sample_rate);
        return attributes;
    }

    void _cork(bool cork, const char* what) {
        LoopLock lock(_connection->loop());
        if (_stream == nullptr) throw AudioError(std::string(what) + ": the stream is closed");
        // Waits for the server's acknowledgement. `signal_loop` ignores the success flag, so only
        // a request that cannot be issued is reported as an error.
        _connection->wait_locked(pa_stream_cork(_stream, cork ? 1 : 0, &signal_loop, _connection->loop()), what);
    }

    // After this, no callback of this stream runs: they run on the loop thread with the lock
    // held, and the stream is gone before the lock is given back.
    void _release() {
        LoopLock lock(_connection->loop());
        // Makes a second release harmless: `close` may come first and the destructor after it.
        if (_stream == nullptr) return;
        // The callbacks go before the disconnect, which would otherwise report a state change
        // through them.
        pa_stream_set_read_callback(_stream, nullptr, nullptr);
        pa_stream_set_state_callback(_stream, nullptr, nullptr);
        pa_stream_disconnect(_stream);
        pa_stream_unref(_stream);
        _stream = nullptr;
    }

    static void on_state(pa_stream* /*stream*/, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // The loop thread, lock held: everything readable goes through the block assembler.
    static void on_readable(pa_stream* stream, std::size_t /*bytes*/, void* user) {
        auto* self = static_cast<PulseInputStream*>(user);
        const LoopCallbackScope scope;
        // Drains all that is buffered, as one notification can cover several fragments.
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            // Zero bytes means an empty buffer, where nothing may be dropped. A hole also has null
            // data but a non-zero length, so it goes on to `_deliver` and must be dropped like any
            // fragment.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            self->_deliver(data, bytes / sizeof(float));
            // The data stays valid only until this call, so delivery comes first. It runs after a
            // failed delivery too, which keeps the buffer from filling up.
            pa_stream_drop(stream);
        }
    }

    // `noexcept` because the caller is a callback from libpulse's C code, through which no
    // exception may pass.
    void _deliver(const void* data, std::size_t frames) noexcept {
        if (_failed) return;
        try {
            // A hole (no data for a stretch of the stream) counts as silence.
            if (data == nullptr) {
                _blocks.add_silence(frames);
            } else {
                _blocks.add(std::span<const float>(static_cast<const float*>(data), frames));
            }
        } catch (const std::exception& e) {
            // A failing handler ends this stream's deliveries; the next `stop` closes it
            // and opens a fresh one.
            _failed = true;
            report_failure(e.what());
        } catch (...) {
            _failed = true;
            report_failure("an unknown failure");
        }
    }

    std::shared_ptr<PulseAudioBackend::Connection> _connection;  // outlives the stream below
    const int _sample_rate;
    const std::uint32_t _block_bytes;
    BlockAssembler _blocks;  // loop thread only
    bool _failed = false;    // loop thread only
    bool _monitor = false;   // set by `open`, before any callback
    pa_stream* _stream = nullptr;
};

}  // namespace

PulseAudioBackend::PulseAudioBackend() = default;
PulseAudioBackend::~PulseAudioBackend() = default;

// A lost connection is replaced, not repaired. Streams opened on the old one keep it alive through
// their own reference until they are gone.
std::shared_ptr<PulseAudioBackend::Connection> PulseAudioBackend::_connection() {
    if (!_current || !_current->usable()) _current = std::make_shared<Connection>();
    return _current;
}

std::optional<AudioDeviceInfo> PulseAudioBackend::default_input_device() {
    const auto connection = _connection();
    SourceQuery query{connection->loop(), {}, {}};
    // Declared after `connection` and `query`, so it is destroyed first: the loop is unlocked
    // before the reference to its owner is given up.
    LoopLock lock(connection->loop());
    connection->wait_locked(pa_context_get_server_info(connection->context(), &collect_server, &query),
                            "Could not ask the sound server for its default input");
    if (query.default_name.empty()) return std::nullopt;
    connection->wait_locked(
        pa_context_get_source_info_by_name(connection->context(), query.default_name.c_str(), &collect_source, &query),
        "Could not ask the sound server about its default input");
    // The source can vanish between the two requests, so an empty result counts as having no
    // default.
    if (query.found.empty()) return std::nullopt;
    return query.found.front();
}

// Lists every source the server reports; monitors of sinks are not filtered out.
std::vector<AudioDeviceInfo> PulseAudioBackend::devices() {
    const auto connection = _connection();
    SourceQuery query{connection->loop(), {}, {}};
    LoopLock lock(connection->loop());
    connection->wait_locked(pa_context_get_source_info_list(connection->context(), &collect_source, &query),
                            "Could not list audio devices");
    return query.found;
}

std::unique_ptr<AudioInputStream> PulseAudioBackend::open_input_stream(const InputStreamRequest& request,
                                                                       AudioBlockHandler handler) {
    auto stream = std::make_unique<PulseInputStream>(_connection(), request, std::move(handler));
    // If this throws, `stream` cleans up after itself and the caller gets no half-open stream.
    stream->open(request);
    return stream;
}

}  // namespace quillory
