#pragma once

namespace quillory {

// The floating hint as the controller sees it.
class HintIslandView {
public:
    virtual ~HintIslandView() = default;
    virtual void hide() = 0;
};

// Stands in until the real hint island is wired.
class NullHintIsland final : public HintIslandView {
public:
    void hide() override {}
};

}  // namespace quillory
