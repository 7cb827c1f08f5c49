#include <QCoreApplication>

#include <gtest/gtest.h>

#include <malloc.h>

int main(int argc, char **argv) {
    // Heap memory comes filled with a non-zero byte, so that a dump buffer that is not cleared
    // shows in the files.
    mallopt(M_PERTURB, 0x5A);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
