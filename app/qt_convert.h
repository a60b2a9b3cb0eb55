#pragma once
// Conversions between the features' plain types and Qt's: UTF-8 text, addresses and
// rectangles. Every Qt glue file uses these and no conversion of its own.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <string>
#include <string_view>

#include "shell/args.h"

namespace vantrel::app {

// UTF-8 text to a QString.
inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Bytes as they are (scheme names, encoded addresses).
inline QByteArray qbytes(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// An address in its encoded form, as the features read it.
inline std::string text_of(const QUrl& url) { return url.toEncoded().toStdString(); }

// An address the features built or checked, read back without any repair.
inline QUrl url_of(std::string_view encoded) { return QUrl::fromEncoded(qbytes(encoded)); }

// Logical pixels to whole widget pixels: the nearest whole pixel, halves up, no less than
// `least` and no more than a widget holds (a NaN reads as `least`).
inline int widget_pixels(double v, int least) {
    if (!(v >= least)) return least;
    if (v >= double(QWIDGETSIZE_MAX)) return QWIDGETSIZE_MAX;
    return static_cast<int>(std::floor(v + 0.5));
}

// A rectangle of the main window's client area. Bounds arrive clamped (x, y >= 0; width,
// height >= 1), and stay so after rounding.
inline QRect to_rect(const Bounds& b) {
    return QRect(widget_pixels(b.x, 0), widget_pixels(b.y, 0), widget_pixels(b.width, 1), widget_pixels(b.height, 1));
}

}  // namespace vantrel::app
