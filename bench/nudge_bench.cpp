// SPDX-License-Identifier: MIT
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
#include <cstdio>
#include <vector>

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

    // Rounds of clicks, ours and the plain one in turn; a round's figure is its median click.
    constexpr int kRounds = 7;
    constexpr int kClicksPerRound = 301;
    std::vector<double> ours;
    std::vector<double> peer;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> ourClicks;
        std::vector<double> plainClicks;
        for (int i = 0; i < kClicksPerRound; ++i) {
            QWidget* button = i % 2 == 0 ? right : left; // back and forth, so the place stays put
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(button, Qt::LeftButton);
            ourClicks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);

            timer.restart();
            QTest::mouseClick(&plainButton, Qt::LeftButton);
            plainClicks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
        }
        ours.push_back(bench::median(ourClicks));
        peer.push_back(bench::median(plainClicks));
    }
    std::printf("nudge, %d rounds of %d clicks; each figure: median [min-max] of the rounds' "
                "median clicks; ratio = ours / peer, round by round\n",
                kRounds, kClicksPerRound);
    bench::reportPaired("click until repainted vs plain Qt click+move", ours, peer, "us");
    window->close();
    return 0;
}
