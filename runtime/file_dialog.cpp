// SPDX-License-Identifier: MIT
#include "runtime/file_dialog.h"

#include "runtime/steady_header_model.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>

namespace kelmora {
namespace {

// Messages in the words of Qt's own file dialog, so its translations apply.
QString fileNotFound(const QString& name) {
    return QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.")
        .arg(name);
}
QString folderNotFound(const QString& name) {
    return QFileDialog::tr(
               "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
        .arg(name);
}
QString replaceQuestion(const QString& name) {
    return QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(name);
}
// Qt's dialog has no such question; it is asked in Chinese or English by the user's locale.
QString createQuestion(const QString& name) {
    if (QLocale().language() == QLocale::Chinese) {
        return QStringLiteral("%1\n该文件不存在。\n要创建该文件吗？").arg(name);
    }
    return QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?").arg(name);
}

} // namespace

QStringList nameFiltersOf(const QString& filter) {
    QString text = filter;
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    if (text.isEmpty()) {
        return {};
    }
    if (!text.endsWith(QLatin1String("||"))) {
        text += QLatin1String("||");
    }
    text.chop(2);
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QByteArray wholeCharactersWithin(const QByteArray& utf8, qsizetype limit) {
    if (utf8.size() <= limit) {
        return utf8;
    }
    qsizetype end = std::max<qsizetype>(limit, 0);
    // Back off over continuation bytes (10xxxxxx) to the lead byte of the character that the
    // limit would split.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return utf8.left(end);
}

QString startFolder(const QString& lastConfirmedFile) {
    if (!lastConfirmedFile.isEmpty()) {
        return QFileInfo(lastConfirmedFile).absolutePath();
    }
    // Without HOME, Qt's home is the root folder, where nobody keeps pictures.
    if (qEnvironmentVariableIsEmpty("HOME")) {
        return QDir::currentPath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures;
    }
    return QDir::homePath();
}

void keepNoDialogStateBetweenRuns() {
    // A path under a device file: opening a file there fails with ENOTDIR, and making the folder
    // fails because the name is taken, so Qt finds no settings and cannot store any.
    const QString nowhere = QStringLiteral("/dev/null");
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(QSettings::NativeFormat, scope, nowhere);
        QSettings::setPath(QSettings::IniFormat, scope, nowhere);
    }
}

RuntimeFileDialog::RuntimeFileDialog(QWidget* parent, const FileDialogOptions& options)
    : QFileDialog(parent)
    , options_(options) {
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(new SteadyHeaderModel(this));
    // Qt sizes the detail view's columns by sample texts, too narrow for most sizes, types and
    // dates: they follow their contents instead, and the name takes the rest of the view.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // The run time asks its own questions, in the order of the options.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    setModal(true);
    setSizeGripEnabled(true);
}

QString RuntimeFileDialog::chosenFile() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
}

bool RuntimeFileDialog::confirm(const QString& question) {
    return QMessageBox::question(this, windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void RuntimeFileDialog::refuse(const QString& message) {
    QMessageBox::warning(this, windowTitle(), message);
}

void RuntimeFileDialog::accept() {
    const QString file = chosenFile();
    const QFileInfo info(file);
    if (file.isEmpty() || info.isDir()) {
        QFileDialog::accept(); // a folder: Qt's dialog opens it
        return;
    }
    if (options_.pathMustExist && !info.dir().exists()) {
        refuse(folderNotFound(info.dir().path()));
        return;
    }
    if (!info.exists()) {
        if (options_.fileMustExist) {
            refuse(fileNotFound(info.fileName()));
            return;
        }
        if (options_.createPrompt && !confirm(createQuestion(info.fileName()))) {
            return;
        }
    } else if (options_.save && options_.overwritePrompt &&
               !confirm(replaceQuestion(info.fileName()))) {
        return;
    }
    QFileDialog::accept();
}

} // namespace kelmora
