#pragma once

#include <QIcon>
#include <QString>

namespace quillory {

// A tray icon showing a short text title ("QY", "QY*"), for trays that cannot show text
// next to the icon: light letters with a dark outline, readable on light and dark panels.
QIcon render_title_icon(const QString& title);

}  // namespace quillory
