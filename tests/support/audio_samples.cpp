#include "support/audio_samples.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quillory::test {

std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

int run_command(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<float> load_samples_16k(const std::filesystem::path& source, const std::filesystem::path& dir) {
    return load_samples(source, dir, 16000);
}

std::vector<float> load_samples(const std::filesystem::path& source, const std::filesystem::path& dir, int rate) {
    const auto raw = dir / (source.stem().string() + "." + std::to_string(rate) + ".f32");
    const std::string command = "sox " + shell_quote(source.string()) + " -r " + std::to_string(rate) +
                                " -c 1 -b 32 -e floating-point -t raw " + shell_quote(raw.string());
    if (run_command(command) != 0) throw std::runtime_error("sox failed: " + command);
    std::ifstream in(raw, std::ios::binary);
    const auto bytes = std::filesystem::file_size(raw);
    std::vector<float> samples(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    if (!in) throw std::runtime_error("could not read " + raw.string());
    return samples;
}

std::filesystem::path speak_to_wav(const std::string& text, const std::filesystem::path& dir, const std::string& name) {
    const auto wav = dir / name;
    const std::string command = "espeak-ng -w " + shell_quote(wav.string()) + " " + shell_quote(text);
    if (run_command(command) != 0) throw std::runtime_error("espeak-ng failed: " + command);
    return wav;
}

}  // namespace quillory::test
