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

} // namespace kelmora
