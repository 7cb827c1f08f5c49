// The entry of every gtest program whose tests need a Qt application object (threads with queued
// signals, widgets). Built twice from this one file: with Qt Widgets it makes a QApplication that
// draws offscreen, otherwise a QCoreApplication.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

#include <malloc.h>

int main(int argc, char **argv) {
    // Heap memory comes filled with a non-zero byte, so that a dump buffer that is not cleared
    // shows in the files.
    mallopt(M_PERTURB, 0x5A);
#ifdef QT_WIDGETS_LIB
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
