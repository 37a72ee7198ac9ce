// SPDX-License-Identifier: MIT
// The file dialogs' model as their views see it, with one change: the picture that QFileSystemModel
// gives the name column's header (a blank that lines the caption up with the file icons) is made
// once for the whole run. Qt makes a new one at every paint, and the header's icon of each new
// picture takes a new place in QPixmapCache, kept until the cache is full (10 MiB): a little more
// memory for every dialog ever shown.
#pragma once

#include <QIdentityProxyModel>

namespace kelmora {

class SteadyHeaderModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

} // namespace kelmora
