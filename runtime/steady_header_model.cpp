// SPDX-License-Identifier: MIT
#include "runtime/steady_header_model.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>

namespace kelmora {
namespace {

// The pictures, one per section, owned by the application so that they go with it.
class KeptPictures : public QObject {
public:
    using QObject::QObject;
    QHash<int, QPixmap> bySection;
};

// Made on the first call while an application exists, as its child; the QPointer turns null when
// the application goes, so nullptr comes back then.
KeptPictures* keptPictures() {
    static QPointer<KeptPictures> kept;
    if (!kept && QCoreApplication::instance() != nullptr) {
        kept = new KeptPictures(QCoreApplication::instance());
    }
    return kept.data();
}

} // namespace

QVariant SteadyHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    QVariant answer = QIdentityProxyModel::headerData(section, orientation, role);
    KeptPictures* kept = keptPictures();
    // Only horizontal decoration images are kept; anything else, or no application, passes through
    // unchanged.
    if (role != Qt::DecorationRole || orientation != Qt::Horizontal || kept == nullptr ||
        answer.typeId() != QMetaType::QImage) {
        return answer;
    }
    // The first image a section gives is converted once; later ones are ignored, so every paint
    // returns the same pixmap.
    auto found = kept->bySection.constFind(section);
    if (found == kept->bySection.constEnd()) {
        found = kept->bySection.insert(section, QPixmap::fromImage(answer.value<QImage>()));
    }
    return *found;
}

} // namespace kelmora
