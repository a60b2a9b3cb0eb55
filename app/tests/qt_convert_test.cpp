#include "app/qt_convert.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel::app {
namespace {

TEST(QtConvert, BoundsRoundToTheNearestWholePixelHalvesUp) {
    struct Case {
        Bounds in;
        QRect out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{{0, 0, 1, 1}, QRect(0, 0, 1, 1)},
             Case{{10.4, 10.5, 100.49, 100.5}, QRect(10, 11, 100, 101)},
             Case{{0.2, 0.7, 1.2, 1.7}, QRect(0, 1, 1, 2)},
             // Past what a widget holds, and values that are no number: the nearest that is.
             Case{{1e12, 1e12, 1e12, 1e12}, QRect(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
             Case{{nan, -3, nan, 0.2}, QRect(0, 0, 1, 1)},
         }) {
        EXPECT_EQ(to_rect(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
    }
}

TEST(QtConvert, TextAndAddressesKeepTheirBytes) {
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(qstr(text), QStringLiteral(u"café €"));
    EXPECT_EQ(qstr(text).toStdString(), text);
    EXPECT_EQ(qbytes(std::string_view("a\0b", 3)).size(), 3);
    // An encoded address goes through unchanged, escapes included.
    const std::string address = "https://example.com/a%20b?q=%C3%A9#frag";
    EXPECT_EQ(text_of(url_of(address)), address);
}

}  // namespace
}  // namespace vantrel::app
