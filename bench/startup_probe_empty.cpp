// The baselines: an empty Qt window of the same client size, ended at its first paint; with
// --caption it also shows one line of Chinese text, so the font set-up is paid as well.
#include "bench/first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool withCaption = argc > 1 && std::strcmp(argv[1], "--caption") == 0;
    int frameworkArgc = 1;
    QApplication application(frameworkArgc, argv);
    kelmora::bench::exitOnFirstPaintOf(QStringLiteral("empty"));
    QWidget window;
    window.setObjectName(QStringLiteral("empty"));
    window.setFixedSize(230, 262);
    QLabel caption(QStringLiteral("显示区"), &window);
    caption.setVisible(withCaption);
    window.show();
    return QApplication::exec();
}
