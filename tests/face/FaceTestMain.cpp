#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program scales its layouts itself.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Tests answer every question themselves and write their own pictures.
    qunsetenv("ZELVANET_QUIT_AFTER_STARTUP");
    qunsetenv("ZELVANET_SNAPSHOT_DIR");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
