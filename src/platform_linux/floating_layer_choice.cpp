// Picks how the floating indicators float in this session (see choose_floating_backend).
#include <iostream>
#include <memory>
#include <string>

#include "core/platform/platform_floating_window.h"
#include "platform_linux/backend_selection.h"
#include "platform_linux/wayland/layer_shell_layer.h"

namespace quillory {
namespace {

class HiddenSurface final : public FloatingSurface {
public:
    void redraw() override {}
};

// Where nothing can float without taking the focus: the indicators exist for the rest of
// the program but show nowhere.
class HiddenLayer final : public FloatingLayer {
public:
    std::unique_ptr<FloatingSurface> open(const Rect&, const Rect&, Draw) override {
        return std::make_unique<HiddenSurface>();
    }
};

}  // namespace

std::shared_ptr<FloatingLayer> make_platform_floating_layer(const std::string& toolkit_platform) {
    const SessionKind session = detect_session(SessionEnvironment::from_process()).kind;
    FloatingProbes probes;
    probes.toolkit_on_x_server = toolkit_platform == "xcb";
    std::shared_ptr<wayland::Connection> connection;
    if (session == SessionKind::wayland) {
        std::string error;
        connection = wayland::Connection::connect(error);
        if (!connection) std::cout << "[Overlay] No layer shell: " << error << std::endl;
        probes.layer_shell = connection && wayland::LayerShellLayer::usable(*connection);
    }
    const FloatingChoice choice = choose_floating_backend(session, probes);
    std::cerr << choice.log_line << std::endl;
    switch (choice.backend) {
        case FloatingBackend::layer_shell: return std::make_shared<wayland::LayerShellLayer>(std::move(connection));
        case FloatingBackend::hidden: return std::make_shared<HiddenLayer>();
        case FloatingBackend::toolkit_windows: return nullptr;
    }
    return nullptr;
}

}  // namespace quillory
