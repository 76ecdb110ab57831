// --screenshot: the picture is drawn from the program's own windows, and an empty one is
// an error rather than a saved black file.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "Application.h"

namespace tourview {
namespace {

TEST(ScreenshotTest, APictureOfOneColourIsEmpty) {
    const auto filled = [](QImage::Format format, QColor colour) {
        QImage image(40, 30, format);
        image.fill(colour);
        return image;
    };
    QImage oneDot = filled(QImage::Format_RGB32, Qt::black);
    oneDot.setPixel(39, 29, qRgb(0, 0, 1));
    QImage seeThrough = filled(QImage::Format_ARGB32_Premultiplied, Qt::red);
    seeThrough.setPixel(3, 4, qRgba(0, 0, 0, 0));
    struct Case {
        const char* name;
        QImage picture;
        bool empty;
    } cases[] = {
        {"null", QImage(), true},
        {"black", filled(QImage::Format_RGB32, Qt::black), true},
        {"transparent", filled(QImage::Format_ARGB32_Premultiplied, Qt::transparent), true},
        {"dark blue", filled(QImage::Format_RGB32, QColor(0, 40, 64)), true},
        {"one pixel differs", oneDot, false},
        {"one pixel transparent", seeThrough, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureIsEmpty(c.picture), c.empty) << c.name;
}

// Two windows at known places: the picture holds the stage's child and the window over
// it, whatever the screen shows.
TEST(ScreenshotTest, GrabsTheStageAndOurWindowsOverIt) {
    QWidget stage;
    stage.setGeometry(100, 80, 200, 150);
    stage.setAutoFillBackground(true);
    stage.setPalette(QPalette(QColor(0, 40, 64)));
    QWidget child(&stage);
    child.setGeometry(10, 10, 20, 20);
    child.setAutoFillBackground(true);
    child.setPalette(QPalette(Qt::green));
    QWidget box(nullptr, Qt::Dialog);
    box.setGeometry(150, 130, 30, 30);
    box.setAutoFillBackground(true);
    box.setPalette(QPalette(Qt::red));
    stage.show();
    box.show();
    QApplication::processEvents();
    const QImage picture = GrabOwnWindows(stage);
    ASSERT_EQ(picture.size(), QSize(200, 150));
    struct Case {
        QPoint at;
        QColor colour;
    } cases[] = {{{0, 0}, QColor(0, 40, 64)},
                 {{15, 15}, Qt::green},
                 {{50 + 15, 50 + 15}, Qt::red},
                 {{199, 149}, QColor(0, 40, 64)}};
    for (const Case& c : cases) {
        EXPECT_EQ(picture.pixelColor(c.at), c.colour) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(qAlpha(picture.pixel(c.at)), 255);
    }
    EXPECT_FALSE(PictureIsEmpty(picture));
}

}  // namespace
}  // namespace tourview
