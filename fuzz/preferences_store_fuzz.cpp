// The preferences file as a user's disk may hold it: every reading, then one write.
#include "core/stores/preferences_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    const auto folder = fuzz::scratch_folder() / "preferences";
    std::filesystem::remove_all(folder);
    PreferencesStore store(folder);
    fuzz::write_bytes(store.file(), fuzz::as_text(data, size));
    static_cast<void>(store.is_first_launch());
    static_cast<void>(store.get_hotkey());
    static_cast<void>(store.get_watermark_enabled());
    static_cast<void>(store.get_tts_enabled());
    static_cast<void>(store.get_style_rules());
    static_cast<void>(store.get_model_override("transcription_model"));
    store.set_hotkey("alt_r");  // a write keeps whatever else the file holds
    static_cast<void>(store.get_hotkey());
    return 0;
}
