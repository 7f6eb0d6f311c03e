#pragma once

#include <QColor>
#include <QFont>

namespace shell {

// Fonts chosen by family lists: the first one installed wins.
QFont windowFont();  // a Song/Ming style CJK face, 12 px
QFont clockFont();   // a bold monospace face, 16 px

inline const QColor kCream(255, 251, 240);

} // namespace shell
