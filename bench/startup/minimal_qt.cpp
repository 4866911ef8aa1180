// The yardstick for zelvanet's start-up: a Qt Widgets program that shows one window and
// ends once it is shown, as zelvanet does with ZELVANET_QUIT_AFTER_STARTUP=1.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Zelvanet"));
    window.resize(240, 320);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
