#pragma once

#include <QImage>
#include <QRect>

#include <string>

namespace quillory::test {

// The box of pixels where `image` differs from `background` by more than `threshold` in
// any channel (alpha included); empty when none does.
QRect ink_box(const QImage& image, const QImage& background, int threshold = 48);

// Compares two same-sized images channel by channel. Pixels inside `skip` are left out.
// Returns an empty text when every other pixel is within `tolerance`, else a description of
// the first difference and how many pixels differ.
std::string compare_pixels(const QImage& actual, const QImage& expected, int tolerance, const QRect& skip = {});

}  // namespace quillory::test
