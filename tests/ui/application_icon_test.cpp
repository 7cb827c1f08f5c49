/*
 * Checks that the application icon holds exactly six square sizes from 16 to 256 pixels, and that
 * each size renders opaque artwork left of the middle and a transparent top-right corner.
 */
#include "application_icon.h"

#include <QtTest>

#include <algorithm>

class ApplicationIconTest : public QObject {
    Q_OBJECT

  private slots:
    void holdsEveryRenderedSize();
    void drawsTheArtworkAtEachSize();
};

void ApplicationIconTest::holdsEveryRenderedSize() {
    QList<QSize> sizes = application_icon().availableSizes();
    // Sorting by width makes the comparison independent of the order in which the icon lists its
    // sizes.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
}

void ApplicationIconTest::drawsTheArtworkAtEachSize() {
    const QIcon icon = application_icon();
    for (const QSize &size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        // The cartridge's label lies left of the middle; the top-right corner stays clear.
        QCOMPARE(qAlpha(image.pixel(size.width() / 4, size.height() / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(size.width() - 1, 0)), 0);
    }
}

QTEST_MAIN(ApplicationIconTest)
#include "application_icon_test.moc"
