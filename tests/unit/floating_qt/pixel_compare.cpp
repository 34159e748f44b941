#include "pixel_compare.h"

#include <QColor>

#include <cstdlib>
#include <sstream>

namespace quillory::test {

namespace {

int channel_distance(QRgb a, QRgb b) {
    const int dr = std::abs(qRed(a) - qRed(b));
    const int dg = std::abs(qGreen(a) - qGreen(b));
    const int db = std::abs(qBlue(a) - qBlue(b));
    const int da = std::abs(qAlpha(a) - qAlpha(b));
    return std::max(std::max(dr, dg), std::max(db, da));
}

QImage normalised(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

}  // namespace

QRect ink_box(const QImage& image, const QImage& background, int threshold) {
    const QImage a = normalised(image);
    const QImage b = normalised(background);
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (channel_distance(a.pixel(x, y), b.pixel(x, y)) > threshold) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

std::string compare_pixels(const QImage& actual, const QImage& expected, int tolerance, const QRect& skip) {
    if (actual.size() != expected.size()) {
        std::ostringstream out;
        out << "size " << actual.width() << "x" << actual.height() << " instead of " << expected.width() << "x"
            << expected.height();
        return out.str();
    }
    const QImage a = normalised(actual);
    const QImage e = normalised(expected);
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(x, y)) continue;
            const int distance = channel_distance(a.pixel(x, y), e.pixel(x, y));
            if (distance <= tolerance) continue;
            if (differing++ == 0) {
                first << "pixel (" << x << ", " << y << ") is #" << std::hex << a.pixel(x, y) << " instead of #"
                      << e.pixel(x, y) << std::dec << " (off by " << distance << ")";
            }
        }
    }
    if (differing == 0) return {};
    return first.str() + "; " + std::to_string(differing) + " pixels differ";
}

}  // namespace quillory::test
