#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A small PCRE2 wrapper. Patterns are compiled once with UTF and UCP, so \b, \w and \s
// follow Unicode rules ("é" is a word character), optionally caseless.
namespace quillory {

class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Regex {
public:
    enum class Case { sensitive, insensitive };

    // Throws RegexError naming the offset when the pattern does not compile.
    explicit Regex(std::string_view pattern, Case case_mode = Case::sensitive);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    struct Match {
        std::vector<std::optional<std::string>> groups;  // [0] is the whole match
    };

    bool search(std::string_view subject) const;
    std::optional<Match> first_match(std::string_view subject) const;
    // Every non-overlapping match, left to right.
    std::vector<Match> all_matches(std::string_view subject) const;
    // Where the first match at or after byte `start` lies: its byte range and the lowest
    // numbered capture group that took part in it (0 when none did).
    struct Found {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t group = 0;
    };
    std::optional<Found> find_from(std::string_view subject, std::size_t start) const;
    // Replaces every match; `replacement` may use $1, ${name} (PCRE2 extended substitution).
    std::string replace_all(std::string_view subject, std::string_view replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace quillory
