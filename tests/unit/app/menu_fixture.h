#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/lifecycle/autostart_entry.h"
#include "core/stores/preferences_store.h"
#include "core/stores/snippet_store.h"
#include "fakes/fake_menu_dialogs.h"
#include "support/scratch_dir.h"

namespace quillory::test {

// The controller over the real preference and snippet files and a real autostart entry in
// a scratch folder, with scripted dialogs and a listener factory that records each listener.
class MenuFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        customize = [this](AppDependencies& deps) {
            deps.stores.get_hotkey = [this] { return preferences->get_hotkey(); };
            deps.stores.set_hotkey = [this](const std::string& name) { preferences->set_hotkey(name); };
            deps.stores.get_watermark_enabled = [this] { return preferences->get_watermark_enabled(); };
            deps.stores.set_watermark_enabled = [this](bool on) { preferences->set_watermark_enabled(on); };
            deps.stores.get_tts_enabled = [this] { return preferences->get_tts_enabled(); };
            deps.stores.set_tts_enabled = [this](bool on) { preferences->set_tts_enabled(on); };
            deps.stores.is_first_launch = [this] { return preferences->is_first_launch(); };
            deps.stores.load_snippets = [this] { return snippets->load_snippets(); };
            deps.stores.save_snippet = [this](const std::string& trigger, const std::string& content) {
                return snippets->save_snippet(trigger, content).id;
            };
            deps.stores.delete_snippet = [this](const std::string& id) { snippets->delete_snippet(id); };
            deps.stores.get_style_rules = [this] { return preferences->get_style_rules(); };
            deps.stores.set_style_rules = [this](const std::string& rules) { preferences->set_style_rules(rules); };
            deps.dialogs = dialogs;
            deps.launch_at_login = launch_at_login;
            deps.wording = wording;
            deps.installed_application = installed;
            deps.hooks = hooks;
        };
        listener_factory = [this](const std::optional<std::string>& name) {
            auto made = std::make_shared<FakeKeyListener>(name.value_or(""));
            built_listeners.push_back(made);
            return made;
        };
    }

    // Titles of `items` in order, "---" for a separator.
    static std::vector<std::string> titles(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.kind == MenuItem::Kind::separator ? "---" : item.title);
        return out;
    }
    const MenuItem& item(const std::string& id) const {
        const auto* found = desktop->menu.find(id);
        if (!found) throw std::runtime_error("no menu item " + id);
        return *found;
    }
    // Chooses the item as a click would.
    void choose(const std::string& id) {
        const auto action = item(id).action;
        if (!action) throw std::runtime_error("menu item " + id + " has no action");
        action();
    }
    // The titles of the checked children of a submenu.
    std::vector<std::string> checked_in(const std::string& submenu_id) const {
        std::vector<std::string> out;
        for (const auto& child : item(submenu_id).children) {
            if (child.checked) out.push_back(child.title);
        }
        return out;
    }

    ScratchDir storage;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(storage.path());
    std::shared_ptr<SnippetStore> snippets = std::make_shared<SnippetStore>(storage / "snippets.json");
    std::shared_ptr<FakeMenuDialogs> dialogs = std::make_shared<FakeMenuDialogs>();
    std::shared_ptr<AutostartEntry> launch_at_login =
        std::make_shared<AutostartEntry>(storage / "autostart", "com.example.Quillory", "/opt/quillory/bin/quillory");
    KeyWording wording = KeyWording::for_platform(Platform::macos);
    bool installed = false;
    ControllerHooks hooks;
    std::vector<std::shared_ptr<FakeKeyListener>> built_listeners;
};

}  // namespace quillory::test
