// SPDX-License-Identifier: MIT
#include "bench/first_paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace kelmora::bench {
namespace {

// Installed on the application object, so it sees the events of every object; it acts only on a
// Paint of a top-level widget whose objectName equals the name given.
class FirstPaintFilter : public QObject {
public:
    explicit FirstPaintFilter(QString name)
        : name_(std::move(name)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget != nullptr && widget->isWindow() &&
            widget->objectName() == name_) {
            // Children are painted in the same pass; end once it has finished.
            QTimer::singleShot(0, [] {
                // The zero-delay timer runs after the current paint pass, children included, so
                // "painted" is printed only once the whole window is drawn.
                std::puts("painted");
                std::fflush(stdout);
                // std::_Exit runs no destructors or atexit handlers and flushes no stdio, so the
                // flush above is what gets "painted" to the reader.
                std::_Exit(0);
            });
        }
        // Returning false lets the paint go on to the widget as usual.
        return false;
    }

private:
    QString name_;
};

} // namespace

void exitOnFirstPaintOf(const QString& windowName) {
    auto* filter = new FirstPaintFilter(windowName);
    // Parented to the application so it lives as long as it; a QCoreApplication must exist before
    // this is called.
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace kelmora::bench
