#include "fakes/recording_canvas.h"

namespace quillory::test {

namespace {

DrawCall call_of(DrawCall::Kind kind) {
    DrawCall call;
    call.kind = kind;
    return call;
}

}  // namespace

Size TableTextMeasure::measure_text(const std::string& text, const Font& font) const {
    fonts_asked.push_back(font);
    if (auto found = sizes.find(text); found != sizes.end()) return found->second;
    return Size{6.0 * static_cast<double>(text.size()), 12};
}

void RecordingCanvas::fill_capsule(const Rect& rect, const Rgba& color) {
    DrawCall call = call_of(DrawCall::Kind::fill_capsule);
    call.rect = rect;
    call.color = color;
    calls.push_back(call);
}

void RecordingCanvas::stroke_capsule(const Rect& rect, double line_width, const Rgba& color) {
    DrawCall call = call_of(DrawCall::Kind::stroke_capsule);
    call.rect = rect;
    call.line_width = line_width;
    call.color = color;
    calls.push_back(call);
}

void RecordingCanvas::fill_triangle(const Point& a, const Point& b, const Point& c, const Rgba& color) {
    DrawCall call = call_of(DrawCall::Kind::fill_triangle);
    call.points = {a, b, c};
    call.color = color;
    calls.push_back(call);
}

void RecordingCanvas::draw_image(const CanvasImage& image, const Rect& rect, double opacity) {
    const auto* named = dynamic_cast<const NamedImage*>(&image);
    DrawCall call = call_of(DrawCall::Kind::draw_image);
    call.rect = rect;
    call.image = named ? named->name : "?";
    call.opacity = opacity;
    calls.push_back(call);
}

void RecordingCanvas::draw_text(const std::string& text, const Point& origin, const Font& font, const Rgba& color) {
    DrawCall call = call_of(DrawCall::Kind::draw_text);
    call.points = {origin};
    call.text = text;
    call.font = font;
    call.color = color;
    calls.push_back(call);
}

void RecordingCanvas::save() { calls.push_back(call_of(DrawCall::Kind::save)); }

void RecordingCanvas::clip_capsule(const Rect& rect) {
    DrawCall call = call_of(DrawCall::Kind::clip_capsule);
    call.rect = rect;
    calls.push_back(call);
}

void RecordingCanvas::restore() { calls.push_back(call_of(DrawCall::Kind::restore)); }

std::vector<DrawCall> RecordingCanvas::of_kind(DrawCall::Kind kind) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : calls) {
        if (call.kind == kind) found.push_back(call);
    }
    return found;
}

}  // namespace quillory::test
