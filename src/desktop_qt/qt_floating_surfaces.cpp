#include "desktop_qt/qt_floating_surfaces.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <utility>

#include "desktop_qt/qt_painter_canvas.h"

namespace quillory {

namespace {

// The window of one floating surface; it paints through the core's painter.
class FloatingWidget final : public QWidget {
public:
    explicit FloatingWidget(FloatingSurfaces::Painter paint)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
          _paint(std::move(paint)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_MacAlwaysShowToolWindow);  // a tool window would hide with the app
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("Quillory"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QtPainterCanvas canvas(painter, Size{static_cast<double>(width()), static_cast<double>(height())}, _fonts);
        _paint(canvas);
    }

private:
    FloatingSurfaces::Painter _paint;
    QtFontCache _fonts;
};

// The screen whose frame holds the middle of `frame`, else the main screen's; `frame` itself
// without screens.
Rect screen_holding(const ScreenLayout& layout, const Rect& frame) {
    const double x = frame.x + frame.width / 2;
    const double y = frame.y + frame.height / 2;
    for (const Rect& screen : layout.screens) {
        if (x >= screen.x && x < screen.x + screen.width && y >= screen.y && y < screen.y + screen.height) return screen;
    }
    if (layout.main_screen < layout.screens.size()) return layout.screens[layout.main_screen];
    return frame;
}

class QtFloatingSurface final : public FloatingSurface {
public:
    QtFloatingSurface(const Rect& frame, FloatingSurfaces::Painter paint, const FloatingWindowHooks& hooks)
        : _widget(std::make_unique<FloatingWidget>(std::move(paint))) {
        const QRect geometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                             static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
        _widget->setGeometry(geometry);
        if (hooks.has_compositor && !hooks.has_compositor()) {
            const QPainterPath shape = capsule_path(QRectF(0, 0, geometry.width(), geometry.height()));
            _widget->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        _widget->show();
        if (hooks.prepare_window) hooks.prepare_window(static_cast<std::uintptr_t>(_widget->winId()));
    }

    void redraw() override { _widget->update(); }

private:
    std::unique_ptr<FloatingWidget> _widget;
};

}  // namespace

QtFloatingSurfaces::QtFloatingSurfaces(FloatingWindowHooks hooks) : _hooks(std::move(hooks)) {}

ScreenLayout QtFloatingSurfaces::screen_layout() const {
    ScreenLayout layout;
    const QPoint pointer = QCursor::pos();
    layout.pointer = Point{static_cast<double>(pointer.x()), static_cast<double>(pointer.y())};
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect frame = screens[i]->geometry();
        layout.screens.push_back(Rect{static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                                      static_cast<double>(frame.width()), static_cast<double>(frame.height())});
        if (screens[i] == QGuiApplication::primaryScreen()) layout.main_screen = static_cast<std::size_t>(i);
    }
    return layout;
}

std::unique_ptr<FloatingSurface> QtFloatingSurfaces::open(const Rect& frame, Painter paint) {
    if (!_hooks.layer) return std::make_unique<QtFloatingSurface>(frame, std::move(paint), _hooks);
    const Size size{frame.width, frame.height};
    auto fonts = std::make_shared<QtFontCache>();
    return _hooks.layer->open(frame, screen_holding(screen_layout(), frame),
                              [size, paint = std::move(paint), fonts](PixelFrame& picture) {
                                  render_into(picture, size, paint, *fonts);
                              });
}

std::shared_ptr<const CanvasImage> QtFloatingSurfaces::load_image(const std::filesystem::path& file) {
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return nullptr;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);  // the painter's own format: no conversion per paint
    return std::make_shared<QtCanvasImage>(std::move(image));
}

Size QtFloatingSurfaces::measure_text(const std::string& text, const Font& font) const {
    return qt_measure_text(text, font);
}

void render_into(PixelFrame& frame, const Size& size, const FloatingSurfaces::Painter& paint, QtFontCache& fonts) {
    QImage image(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(frame.scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QtPainterCanvas canvas(painter, size, fonts);
    paint(canvas);
}

QImage render_offscreen(const Size& size, const FloatingSurfaces::Painter& paint) {
    QImage image(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QtFontCache fonts;
    QtPainterCanvas canvas(painter, size, fonts);
    paint(canvas);
    painter.end();
    return image;
}

}  // namespace quillory
