// SPDX-License-Identifier: MIT
// ShowFileDialog: the dialog of a common-dialog control, built from its properties.
#include "runtime/apply_properties.h"
#include "runtime/file_dialog.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

#include <QDir>
#include <QFontDialog>

namespace kelmora {
namespace {

constexpr qsizetype kFileNameBytes = 259; // the name buffer holds 260 with its zero

// The dialog's settings are its properties, read and kept through the table like any others.
std::int32_t number(LoadedControl& dialog, int which) {
    // `which` must be in the common-dialog table, since the lookup is dereferenced; a value that
    // is not a word reads as 0, so an unset setting counts as off.
    const StoredValue value = currentValue(dialog, *findProperty(ControlKind::CommonDialog, which));
    const auto* word = std::get_if<std::int32_t>(&value);
    return word != nullptr ? *word : 0;
}

// The bytes are moved out of the local copy; a value held as a word gives an empty array, which
// callers treat as not set.
QByteArray bytes(LoadedControl& dialog, int which) {
    StoredValue value = currentValue(dialog, *findProperty(ControlKind::CommonDialog, which));
    auto* kept = std::get_if<QByteArray>(&value);
    return kept != nullptr ? std::move(*kept) : QByteArray();
}

// Every result the dialogs produce is written back this way, through the property's table entry,
// so the next number or bytes read returns it.
void keep(LoadedControl& dialog, int which, StoredValue value) {
    applyProperty(dialog, *findProperty(ControlKind::CommonDialog, which), std::move(value));
}

// Only a confirmed choice writes the six font properties back; cancel leaves all of them as they
// were. A FontSize of 0 or less keeps QFont's default size.
bool showFontDialog(LoadedControl& dialog, QWidget* parent) {
    QFont font(QString::fromUtf8(bytes(dialog, dialog::FontName)));
    if (number(dialog, dialog::FontSize) > 0) {
        font.setPointSize(number(dialog, dialog::FontSize));
    }
    font.setBold(number(dialog, dialog::FontBold) != 0);
    font.setItalic(number(dialog, dialog::FontItalic) != 0);
    font.setStrikeOut(number(dialog, dialog::FontStrikeOut) != 0);
    font.setUnderline(number(dialog, dialog::FontUnderline) != 0);
    bool confirmed = false;
    const QFont chosen =
        QFontDialog::getFont(&confirmed, font, parent, QString(), QFontDialog::DontUseNativeDialog);
    if (confirmed) {
        keep(dialog, dialog::FontName, chosen.family().toUtf8());
        keep(dialog, dialog::FontSize, chosen.pointSize());
        keep(dialog, dialog::FontBold, chosen.bold() ? 1 : 0);
        keep(dialog, dialog::FontItalic, chosen.italic() ? 1 : 0);
        keep(dialog, dialog::FontStrikeOut, chosen.strikeOut() ? 1 : 0);
        keep(dialog, dialog::FontUnderline, chosen.underline() ? 1 : 0);
    }
    return confirmed;
}

} // namespace

bool ShowFileDialog(WindowId window, ControlId control) {
    LoadedWindow* loaded = loadedWindow(window);
    LoadedControl* dialog = loaded != nullptr ? loaded->find(control) : nullptr;
    // RaiseFatalError does not return, so past this check loaded and dialog are both non-null and
    // the widget is alive.
    if (dialog == nullptr || !dialog->widget || dialog->kind != ControlKind::CommonDialog) {
        RaiseFatalError("指定窗口或窗口组件不存在或尚未载入");
    }
    // Kinds: 0 open, 1 save, 2 font, 3 help; out-of-range values are pulled in, so -5 opens a file
    // and 9 acts as help.
    const int kind = std::clamp(number(*dialog, dialog::DialogKind), 0, 3);
    if (kind == 3) {
        return false; // the help system: there is none
    }
    if (kind == 2) {
        return showFontDialog(*dialog, loaded->widget);
    }

    const FileDialogOptions options{
        .save = kind == 1,
        .createPrompt = number(*dialog, dialog::CreatePrompt) != 0,
        .fileMustExist = number(*dialog, dialog::FileMustExist) != 0,
        .overwritePrompt = number(*dialog, dialog::OverwritePrompt) != 0,
        .pathMustExist = number(*dialog, dialog::PathMustExist) != 0,
    };
    RuntimeFileDialog box(loaded->widget, options);
    if (const QByteArray title = bytes(*dialog, dialog::Title); !title.isEmpty()) {
        box.setWindowTitle(QString::fromUtf8(title));
    }
    const QByteArray folder = bytes(*dialog, dialog::InitialDirectory);
    // Without an InitialDirectory the dialog starts from the last file confirmed by any dialog in
    // this run, through startFolder.
    box.setDirectory(folder.isEmpty() ? startFolder(runtimeState().lastConfirmedFile)
                                      : QString::fromUtf8(folder));
    const QStringList filters = nameFiltersOf(QString::fromUtf8(bytes(*dialog, dialog::Filter)));
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        // FilterIndex counts from 0; a negative index becomes 0, and one past the end falls back
        // to the first filter, e.g. index 5 of three filters picks the first.
        const int index = std::max(number(*dialog, dialog::FilterIndex), 0);
        box.selectNameFilter(filters.value(index, filters.first()));
    }
    if (const QByteArray extension = bytes(*dialog, dialog::DefaultExtension);
        !extension.isEmpty()) {
        box.setDefaultSuffix(QString::fromUtf8(extension)); // Qt drops a leading period
    }
    // FileName is cut to kFileNameBytes before being offered, so a longer name is shortened rather
    // than refused.
    if (const QByteArray name =
            wholeCharactersWithin(bytes(*dialog, dialog::FileName), kFileNameBytes);
        !name.isEmpty()) {
        // Without an initial folder the start folder holds; a name is then offered by itself,
        // since a folder in it would move the dialog elsewhere.
        const QString offered = QString::fromUtf8(name);
        box.selectFile(folder.isEmpty() ? QFileInfo(offered).fileName() : offered);
    }

    // exec runs a nested event loop in which the window can be destroyed, so the widget is watched
    // through a QPointer and the control is looked up again afterwards.
    const QPointer<QWidget> dialogWidget = dialog->widget;
    if (box.exec() != QDialog::Accepted) {
        return false;
    }
    const QString chosen = QDir::toNativeSeparators(box.chosenFile());
    // The window may have gone while the dialog was open; then nothing is kept.
    LoadedWindow* stillLoaded = loadedWindow(window);
    LoadedControl* stillThere = stillLoaded != nullptr ? stillLoaded->find(control) : nullptr;
    if (stillThere == nullptr || !dialogWidget) {
        return false;
    }
    keep(*stillThere, dialog::FileName, chosen.toUtf8());
    // Remembered as the start folder of every later dialog, so open and save dialogs share it.
    runtimeState().lastConfirmedFile = chosen;
    if (number(*stillThere, dialog::NoChangeDirectory) == 0) {
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    }
    return true;
}

} // namespace kelmora
