// SPDX-License-Identifier: MIT
// Saving: a click on "保存图片" until both files are on disk (the dialog confirmed by the bench),
// the capture alone, and the save's work without the dialog against Qt's own writers doing the
// same job (grab, BMP, JPEG at quality 75), all in one run.
#include "bench/bench_report.h"
#include "bench/offscreen_main_window.h"
#include "runtime/runtime.h"
#include "ui/main_window.h"
#include "ui/program_globals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

double since(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Confirms whatever the save dialog asks: the file name, then "replace it?".
void confirmDialogsWith(const QString& file) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [file] {
        static QPointer<QWidget> answered;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered.data() || !modal->isVisible()) {
            return;
        }
        answered = modal;
        // Queued: accepting opens a question inside it, and this timer must go on meanwhile.
        QTimer::singleShot(0, modal, [modal, file] {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                    edit->setText(file);
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->button(QMessageBox::Yes)->click();
            }
        });
    });
    timer->start(0);
}

} // namespace

int main(int argc, char** argv) {
    kelmora::bench::useOffscreenPlatform();
    QApplication application(argc, argv);
    using namespace kelmora;
    QWidget* window = bench::loadMainWindow();
    QWidget* saveButton = window->findChild<QWidget*>("savePictureButton");
    QWidget* outer = window->findChild<QWidget*>("outerCanvas");

    QTemporaryDir folder;
    const QString bitmap = QDir(folder.path()).filePath(QStringLiteral("你的图片.BMP"));
    QFile(bitmap).open(QIODevice::WriteOnly);
    confirmDialogsWith(bitmap);

    std::vector<double> click, capture, ours, qt;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(saveButton, Qt::LeftButton);
        click.push_back(since(timer));
        if (!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("你的图片.jpg")))) {
            std::fputs("the save did not write both files\n", stderr);
            return 1;
        }

        timer.restart();
        ByteBlock snapshot =
            CaptureWindowImage(GetControlWindowHandle(MainWindow, control::outerCanvas));
        capture.push_back(since(timer));
        const QByteArray name = bitmap.toUtf8();
        WriteWholeFile(name.constData(), {snapshot});
        ConvertImageFile(name.constData(), "你的图片.jpg", 0, 75, 1, 0);
        ours.push_back(since(timer));
        ReleaseValue(snapshot);

        timer.restart();
        const QImage grabbed = outer->grab().toImage();
        grabbed.save(QDir(folder.path()).filePath("qt.bmp"), "BMP");
        grabbed.save(QDir(folder.path()).filePath("qt.jpg"), "JPG", 75);
        qt.push_back(since(timer));
    }
    std::printf("save, 21 runs; each figure: median [min-max]; ratio = ours / peer, run by run\n");
    bench::reportPaired("capture, BMP, JPEG vs Qt grab+writers", ours, qt, "ms");
    std::printf("%-48s ours %10.2f ms\n", "save: click until both files are on disk",
                bench::median(click));
    std::printf("%-48s ours %10.3f ms\n", "capture of outerCanvas alone", bench::median(capture));
    ReleaseValue(g_snapshot);
    window->close();
    return 0;
}
