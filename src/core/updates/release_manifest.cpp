#include "core/updates/release_manifest.h"

#include <nlohmann/json.hpp>

#include "core/updates/update_error.h"
#include "core/util/json_nesting.h"

namespace quillory {
namespace {

std::string string_member(const nlohmann::json& manifest, const char* name) {
    const auto member = manifest.find(name);
    if (member == manifest.end()) return {};
    if (!member->is_string()) {
        throw UpdateError(std::string("the manifest's \"") + name + "\" is not a string");
    }
    return member->get<std::string>();
}

}  // namespace

ReleaseManifest read_release_manifest(const std::string& body) {
    if (!json_nesting_within(body)) throw UpdateError("the manifest is not valid JSON: it nests too deeply");
    // No exceptions from the parser: invalid text becomes a "discarded" value.
    const nlohmann::json manifest = nlohmann::json::parse(body, nullptr, false);
    if (manifest.is_discarded()) throw UpdateError("the manifest is not valid JSON");
    if (!manifest.is_object()) throw UpdateError("the manifest is not a JSON object");
    return {string_member(manifest, "version"), string_member(manifest, "url")};
}

}  // namespace quillory
