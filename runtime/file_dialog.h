// SPDX-License-Identifier: MIT
// The open and save dialogs of a common-dialog control, with every option enforced here.
#pragma once

#include <QFileDialog>

namespace kelmora {

struct FileDialogOptions {
    bool save = false;
    bool createPrompt = false;
    bool fileMustExist = false;
    bool overwritePrompt = false;
    bool pathMustExist = false;
};

class RuntimeFileDialog : public QFileDialog {
    Q_OBJECT
public:
    RuntimeFileDialog(QWidget* parent, const FileDialogOptions& options);

    // The chosen file with the default extension applied to a name that has none.
    QString chosenFile() const;

public slots:
    void accept() override;

private:
    bool confirm(const QString& question);
    void refuse(const QString& message);

    FileDialogOptions options_;
};

// "description|pattern|description|pattern||" as Qt name filters ("description (pattern ...)"),
// after removing trailing white space and adding "||" where it is missing.
QStringList nameFiltersOf(const QString& filter);

// The longest start of a UTF-8 text within `limit` bytes that ends on a whole character.
QByteArray wholeCharactersWithin(const QByteArray& utf8, qsizetype limit);

// Where a dialog with no initial folder starts: beside the last file confirmed in this run, or
// before any, in the user's Pictures folder when it exists, else at home. The current directory,
// which at start is the program's own folder, only when there is no home at all.
QString startFolder(const QString& lastConfirmedFile);

// Qt's file dialog reads its last folder, history and view from the user's settings when it
// opens and writes them back when it closes. A run keeps nothing for the next one, so from this
// call on, Qt's settings live where no file can be: nothing is read, nothing is written.
void keepNoDialogStateBetweenRuns();

} // namespace kelmora
