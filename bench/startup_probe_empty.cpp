// SPDX-License-Identifier: MIT
// The baselines, ended at their first paint: an empty Qt window of the same client size, and
// with --captions the same window showing the same captions as Kelmora's (two group boxes and six
// buttons of plain Qt at the design's places), so the font set-up is paid as well.
#include "bench/first_paint_probe.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool withCaptions = argc > 1 && std::strcmp(argv[1], "--captions") == 0;
    int frameworkArgc = 1;
    QApplication application(frameworkArgc, argv);
    kelmora::bench::exitOnFirstPaintOf(QStringLiteral("empty"));
    QWidget window;
    window.setObjectName(QStringLiteral("empty"));
    window.setWindowTitle(QStringLiteral("Kelmora"));
    window.setFixedSize(230, 262);
    if (withCaptions) {
        auto* display = new QGroupBox(QStringLiteral("显示区"), &window);
        display->setGeometry(2, 1, 154, 249);
        auto* operations = new QGroupBox(QStringLiteral("操作"), &window);
        operations->setGeometry(162, 1, 65, 249);
        const struct {
            const char* caption;
            QRect place;
        } buttons[] = {
            {"→", {39, 44, 17, 11}}, {"←", {8, 44, 17, 11}},         {"↓", {27, 57, 11, 17}},
            {"↑", {27, 24, 11, 17}}, {"打开图片", {4, 174, 56, 24}}, {"保存图片", {4, 209, 56, 24}},
        };
        for (const auto& button : buttons) {
            (new QPushButton(QString::fromUtf8(button.caption), operations))
                ->setGeometry(button.place);
        }
    }
    window.show();
    return QApplication::exec();
}
