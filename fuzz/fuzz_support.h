#pragma once

// What the fuzz targets share: a scratch folder for the store readers, an HTTP client that
// answers every request with the fuzzer's bytes, and the failures a reader may raise by
// design (any other exception, crash or sanitizer report is a finding).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/services/http_client.h"

namespace quillory::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One folder for the whole run, emptied by each input that writes into it.
inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("quillory-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Splits an input in two at the first "\n--\n" (the second part empty when there is none).
inline std::pair<std::string, std::string> split_input(std::string_view input) {
    const auto at = input.find("\n--\n");
    if (at == std::string_view::npos) return {std::string(input), {}};
    return {std::string(input.substr(0, at)), std::string(input.substr(at + 4))};
}

// Every request gets the next canned reply (the last one repeats) with status 200.
class CannedHttpClient final : public HttpClient {
public:
    explicit CannedHttpClient(std::vector<std::string> bodies) : _bodies(std::move(bodies)) {}

    HttpResponse get(const std::string&, const HttpHeaders&, const HttpOptions&) const override { return _next(); }
    HttpResponse post_json(const std::string&, const HttpHeaders&, const std::string&, const HttpOptions&) const override {
        return _next();
    }
    HttpResponse post_multipart(const std::string&, const HttpHeaders&, const std::vector<MultipartPart>&,
                                const HttpOptions&) const override {
        return _next();
    }
    HttpResponse download_to_file(const std::string&, const HttpHeaders&, const std::filesystem::path&,
                                  const HttpOptions&) const override {
        return {200, {}};
    }

private:
    HttpResponse _next() const {
        const std::string& body = _bodies.empty() ? _empty : _bodies[std::min(_served, _bodies.size() - 1)];
        ++_served;
        return {200, body};
    }
    std::vector<std::string> _bodies;
    std::string _empty;
    mutable std::size_t _served = 0;
};

}  // namespace quillory::fuzz
