// One click on "→" until the canvas is repainted at its new place, against a plain Qt button
// whose click moves a plain widget of the same size and repaints the same area, in one run.
#include "bench/bench_report.h"
#include "bench/offscreen_main_window.h"
#include "runtime/runtime.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

int main(int argc, char** argv) {
    kelmora::bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    using namespace kelmora;
    QWidget* window = bench::loadMainWindow();
    QWidget* right = window->findChild<QWidget*>("rightButton");
    QWidget* left = window->findChild<QWidget*>("leftButton");
    if (!QTest::qWaitForWindowExposed(window)) {
        return 1;
    }

    QWidget plainParent;
    plainParent.resize(230, 262);
    QWidget plain(&plainParent);
    plain.setGeometry(4, 8, 129, 208);
    plain.setAutoFillBackground(true);
    QPushButton plainButton(QStringLiteral("→"), &plainParent);
    plainButton.setGeometry(201, 45, 17, 11);
    int direction = 2;
    QObject::connect(&plainButton, &QPushButton::clicked, [&] {
        const QRect before = plain.geometry();
        plain.move(before.topLeft() + QPoint(direction, 0));
        plainParent.repaint(before.united(plain.geometry()));
        direction = -direction;
    });
    plainParent.show();
    if (!QTest::qWaitForWindowExposed(&plainParent)) {
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> peer;
    for (int i = 0; i < 1001; ++i) {
        QWidget* button = i % 2 == 0 ? right : left; // back and forth, so the place stays put
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);

        timer.restart();
        QTest::mouseClick(&plainButton, Qt::LeftButton);
        peer.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    bench::reportRatio("nudge: click until repainted (vs plain Qt click+move)", bench::median(ours),
                       bench::median(peer), "us");
    window->close();
    return 0;
}
