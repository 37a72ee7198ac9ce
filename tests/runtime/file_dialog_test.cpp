// SPDX-License-Identifier: MIT
// ShowFileDialog with each option, driven through the real dialog.
#include "runtime/file_dialog.h"
#include "runtime/runtime_state.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/modal_script.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace kelmora {
namespace {

using testing::ModalScript;

class FileDialog : public testing::MainWindowTest {
protected:
    // Calls the base set-up first so that MainWindow is loaded, then writes the two bytes "BM" to
    // existing.bmp; the overwrite and must-exist tests need one name that exists and others that
    // do not.
    void SetUp() override {
        MainWindowTest::SetUp();
        QFile existing(path("existing.bmp"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("BM");
    }
    // Joins a name onto this test's own temporary folder, so path("new.bmp") gives
    // "<folder>/new.bmp" and no test touches another's files.
    QString path(const char* name) const { return QDir(folder_.path()).filePath(name); }

    // Writes a whole integer property of a dialog control on MainWindow, the way the program
    // itself sets dialog options.
    static void set(ControlId dialog, int property, std::int32_t value) {
        WriteProperty(MainWindow, dialog, property, kWholeValue, value, 0);
    }
    static QString fileName(ControlId dialog) {
        // FileName comes back as Text, and it is null while no name has been confirmed; the null
        // case maps to an empty QString.
        Text name = std::get<Text>(ReadProperty(MainWindow, dialog, dialog::FileName, kWholeValue));
        const QString result = name != nullptr ? QString::fromUtf8(name) : QString();
        // The QString already holds its own copy of the name, so the Text can be released here.
        ReleaseValue(name);
        return result;
    }
    // Shows the dialog while the script runs; what ShowFileDialog answered.
    static bool show(ControlId dialog, ModalScript& script) {
        // ShowFileDialog blocks until the dialog closes, and the script runs its steps against the
        // modal dialog meanwhile.
        const bool confirmed = ShowFileDialog(MainWindow, dialog);
        // Steps still pending mean the dialog closed before the test reached them, so the result
        // would not show what the script meant to test.
        EXPECT_EQ(script.pending(), 0u) << "the dialog closed before the script ended";
        return confirmed;
    }

    QTemporaryDir folder_;
};

// The save dialog does not check existence by design, so setting FileMustExist on it shows that
// the option is honoured in whichever dialog sets it.
TEST_F(FileDialog, FileMustExistRefusesANewNameInAnyDialogThatSetsIt) {
    set(control::saveDialog, dialog::FileMustExist, 1);
    // Steps run in order: the new name is refused with a message, OK dismisses it, and the dialog
    // that is still open is then cancelled.
    ModalScript script({ModalScript::typeAndAccept(path("new.bmp")),
                        ModalScript::answer(QMessageBox::Ok), ModalScript::cancel()});
    EXPECT_FALSE(show(control::saveDialog, script));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("new.bmp"));
    // The refused name is never stored, so FileName stays null and reads as empty.
    EXPECT_EQ(fileName(control::saveDialog), QString());
    EXPECT_FALSE(QFile::exists(path("new.bmp")));
}

// With its design values the save dialog accepts a name that does not exist yet, and it neither
// asks about it nor writes the file.
TEST_F(FileDialog, TheDesignedSaveDialogTakesANewNameWithoutCreatingIt) {
    ModalScript script({ModalScript::typeAndAccept(path("new.bmp"))});
    EXPECT_TRUE(show(control::saveDialog, script));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(fileName(control::saveDialog), path("new.bmp"));
    EXPECT_FALSE(QFile::exists(path("new.bmp")));
}

TEST_F(FileDialog, OverwritePromptAsksBeforeAnExistingFileIsChosen) {
    // No on the overwrite prompt leaves the dialog open, so a cancel step is needed to close it
    // and make show return false.
    ModalScript declined({ModalScript::typeAndAccept(path("existing.bmp")),
                          ModalScript::answer(QMessageBox::No), ModalScript::cancel()});
    EXPECT_FALSE(show(control::saveDialog, declined));
    EXPECT_EQ(declined.messages().size(), 1);

    ModalScript accepted(
        {ModalScript::typeAndAccept(path("existing.bmp")), ModalScript::answer(QMessageBox::Yes)});
    // Yes on the same prompt confirms the existing file, and its name is stored.
    EXPECT_TRUE(show(control::saveDialog, accepted));
    EXPECT_EQ(fileName(control::saveDialog), path("existing.bmp"));
}

// "picture" has no extension, so the design's DefaultExtension ".PNG" is appended with its case
// unchanged, and the create prompt already names "picture.PNG".
TEST_F(FileDialog, CreatePromptAsksBeforeANewFileAndDefaultExtensionIsAddedAsGiven) {
    set(control::saveDialog, dialog::CreatePrompt, 1);
    ModalScript script(
        {ModalScript::typeAndAccept(path("picture")), ModalScript::answer(QMessageBox::Yes)});
    EXPECT_TRUE(show(control::saveDialog, script));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("picture.PNG"));
    EXPECT_EQ(fileName(control::saveDialog), path("picture.PNG"));
}

TEST_F(FileDialog, ConfirmMovesTheCurrentDirectoryUnlessNoChangeDirectory) {
    const QString before = QDir::currentPath();
    set(control::openDialog, dialog::NoChangeDirectory, 1);
    ModalScript kept({ModalScript::typeAndAccept(path("existing.bmp"))});
    EXPECT_TRUE(show(control::openDialog, kept));
    // With NoChangeDirectory set, confirming a file leaves the process's working folder as it was.
    EXPECT_EQ(QDir::currentPath(), before);

    set(control::openDialog, dialog::NoChangeDirectory, 0);
    ModalScript moved({ModalScript::typeAndAccept(path("existing.bmp"))});
    EXPECT_TRUE(show(control::openDialog, moved));
    // Compared with the canonical path, because the working folder is reported with symbolic links
    // resolved and the temporary folder's path may not be.
    EXPECT_EQ(QDir::currentPath(), QDir(folder_.path()).canonicalPath());
}

// A cancelled dialog does not clear or replace the name that the earlier confirmation stored.
TEST_F(FileDialog, CancelKeepsTheLastConfirmedName) {
    ModalScript first({ModalScript::typeAndAccept(path("existing.bmp"))});
    EXPECT_TRUE(show(control::openDialog, first));
    ModalScript second({ModalScript::cancel()});
    EXPECT_FALSE(show(control::openDialog, second));
    EXPECT_EQ(fileName(control::openDialog), path("existing.bmp"));
}

// The detail view's Size, Type and Date columns are as wide as their contents, and the name
// column takes what is left of the view, so that nothing is cut short or hidden to the right.
TEST_F(FileDialog, TheDetailColumnsFitTheirContentsInTheView) {
    // Each file gets 123456 bytes so the Size column has real contents, and the long name pushes
    // on the name column; together with existing.bmp the folder lists three rows.
    for (const char* name : {"a_very_long_name_of_a_holiday_photo_taken_by_the_sea.jpg", "b.png"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, 'x'));
    }
    ModalScript first({ModalScript::typeAndAccept(path("existing.bmp"))});
    ASSERT_TRUE(show(control::openDialog, first)); // the next dialog opens in this folder
    ModalScript measured({[](QWidget* modal, ModalScript&) {
        // "treeView" is the object name QFileDialog gives its detail view.
        auto* tree = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        // The folder is listed after the dialog appears, so the step polls every 10 ms for up to
        // 5000 ms until all three rows are present.
        for (int waited = 0; tree->model()->rowCount(tree->rootIndex()) < 3 && waited < 5000;
             waited += 10) {
            QTest::qWait(10);
        }
        ASSERT_EQ(tree->model()->rowCount(tree->rootIndex()), 3);
        QTest::qWait(50); // the header's sizes follow the rows
        const QHeaderView* header = tree->header();
        // Column 0 is the name column; every column from 1 on must be at least as wide as the
        // widest of its cells, or its text is elided.
        for (int column = 1; column < header->count(); ++column) {
            EXPECT_GE(header->sectionSize(column),
                      static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column))
                << "column " << column << " cuts its contents short";
        }
        // The sum of the column widths must fit the viewport, so no column is pushed past the
        // right edge.
        EXPECT_LE(header->length(), tree->viewport()->width());
        EXPECT_GT(header->sectionSize(0), header->sectionSize(1));
        // The dialog is closed by rejecting it, so the show below returns false.
        qobject_cast<QDialog*>(modal)->reject();
    }});
    EXPECT_FALSE(show(control::saveDialog, measured));
}

// Where a dialog with no initial folder opens, with HOME pointing at a fresh folder.
class StartFolder : public FileDialog {
protected:
    // The previous HOME and XDG_CONFIG_HOME are saved first; qgetenv gives a null array for an
    // unset variable, and TearDown uses that to tell unsetting apart from restoring.
    void SetUp() override {
        FileDialog::SetUp();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME"}) {
            saved_.emplace_back(variable, qgetenv(variable));
        }
        qputenv("HOME", home_.path().toUtf8());
        // Unsetting XDG_CONFIG_HOME makes the configuration folder follow HOME as well, so the
        // fresh folder is all the dialog can see.
        qunsetenv("XDG_CONFIG_HOME");
        runtimeState().lastConfirmedFile.clear(); // as at the start of a run
    }
    void TearDown() override {
        // Restored before the base tear-down, so no later test inherits the fake home.
        for (const auto& [variable, value] : saved_) {
            value.isNull() ? qunsetenv(variable) : qputenv(variable, value);
        }
        FileDialog::TearDown();
    }
    // The folder the dialog shows when it comes up (and the name it offers, kept in
    // offeredName_); the dialog is then cancelled.
    QString openedIn(ControlId dialog) {
        QString folder;
        // The step records the folder and the name the dialog offers, then rejects the dialog; the
        // result of show is not needed.
        ModalScript script({[&folder, this](QWidget* modal, ModalScript&) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(box, nullptr);
            folder = box->directory().absolutePath();
            offeredName_ = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            box->reject();
        }});
        show(dialog, script);
        return folder;
    }

    QTemporaryDir home_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    QString offeredName_;
};

// First, with no Pictures folder, the dialog opens in home; once Pictures exists both dialogs open
// there, and neither moves the working folder.
TEST_F(StartFolder, IsPicturesThenHomeBeforeAnyChoiceAndNeverTheProgramsFolder) {
    const QString programFolder = QDir::currentPath();
    EXPECT_EQ(openedIn(control::saveDialog), home_.path());
    ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
    EXPECT_EQ(openedIn(control::saveDialog), QDir(home_.path()).filePath("Pictures"));
    EXPECT_EQ(openedIn(control::openDialog), QDir(home_.path()).filePath("Pictures"));
    EXPECT_EQ(QDir::currentPath(), programFolder);
}

// Qt's home without HOME is the root folder; the dialogs stay where the program works instead.
TEST_F(StartFolder, IsTheCurrentFolderWithoutAHome) {
    // SetUp has already saved HOME, so TearDown still restores it after this unset.
    qunsetenv("HOME");
    EXPECT_EQ(openedIn(control::openDialog), QDir::currentPath());
    EXPECT_EQ(openedIn(control::saveDialog), QDir::currentPath());
}

TEST_F(StartFolder, IsTheFolderOfTheLastFileConfirmedInEitherDialog) {
    ASSERT_TRUE(QDir(home_.path()).mkdir("Pictures"));
    ModalScript saved(
        {ModalScript::typeAndAccept(path("existing.bmp")), ModalScript::answer(QMessageBox::Yes)});
    ASSERT_TRUE(show(control::saveDialog, saved));
    // The open dialog starts where the save dialog last confirmed a file, so both dialogs share
    // one last folder.
    EXPECT_EQ(openedIn(control::openDialog), folder_.path());

    // A later choice elsewhere moves both dialogs; the save dialog offers its own name there.
    QTemporaryDir elsewhere;
    const QString picture = QDir(elsewhere.path()).filePath("picture.bmp");
    // A real copy is made because the open dialog requires existing files by design.
    ASSERT_TRUE(QFile::copy(path("existing.bmp"), picture));
    ModalScript opened({ModalScript::typeAndAccept(picture)});
    ASSERT_TRUE(show(control::openDialog, opened));
    EXPECT_EQ(openedIn(control::saveDialog), elsewhere.path());
    // The folder comes from the open dialog's choice, but the name offered is the save dialog's
    // own stored FileName, not picture.bmp.
    EXPECT_EQ(offeredName_, "existing.bmp");
}

// Kind 2 is the font dialog: a confirmed font fills the font properties, Cancel keeps them.
TEST_F(FileDialog, TheFontKindChoosesAFontIntoTheFontProperties) {
    set(control::openDialog, dialog::DialogKind, 2);
    set(control::openDialog, dialog::FontSize, 12);
    // The step changes the dialog's current font to 20 points with strike-out and underline, then
    // accepts it.
    auto chooseFont = [](QWidget* modal, ModalScript&) {
        auto* box = qobject_cast<QFontDialog*>(modal);
        ASSERT_NE(box, nullptr) << "expected a font dialog";
        QFont font = box->currentFont();
        font.setPointSize(20);
        font.setStrikeOut(true);
        font.setUnderline(true);
        box->setCurrentFont(font);
        box->accept();
    };
    ModalScript cancelled({ModalScript::cancel()});
    // Cancelling first shows that a closed font dialog leaves the size of 12 set above and the
    // underline flag of 0 untouched.
    EXPECT_FALSE(show(control::openDialog, cancelled));
    EXPECT_EQ(number(control::openDialog, dialog::FontSize), 12);
    EXPECT_EQ(number(control::openDialog, dialog::FontUnderline), 0);

    ModalScript chosen({chooseFont});
    EXPECT_TRUE(show(control::openDialog, chosen));
    EXPECT_EQ(number(control::openDialog, dialog::FontSize), 20);
    EXPECT_EQ(number(control::openDialog, dialog::FontUnderline), 1);
    EXPECT_EQ(number(control::openDialog, dialog::FontStrikeOut), 1);
}

TEST_F(FileDialog, AControlThatIsNotADialogIsFatal) {
    // The fatal path exits with code 255, and EXPECT_EXIT runs it in a child process and matches
    // the message against its stderr.
    EXPECT_EXIT(ShowFileDialog(MainWindow, 0x16019999), ::testing::ExitedWithCode(255),
                "指定窗口或窗口组件不存在或尚未载入");
}

struct FilterCase {
    const char* filter;
    std::vector<const char*> expected;
};

class FilterText : public ::testing::TestWithParam<FilterCase> {};

// The expected entries are decoded from UTF-8 so that the Chinese descriptions compare equal.
TEST_P(FilterText, BecomesQtNameFilters) {
    QStringList expected;
    for (const char* entry : GetParam().expected) {
        expected << QString::fromUtf8(entry);
    }
    EXPECT_EQ(nameFiltersOf(QString::fromUtf8(GetParam().filter)), expected);
}

// Pieces pair up as description|patterns and become "description (patterns)" with ";" turned into
// spaces; empty or blank text gives no filters, trailing blanks and empty pieces are dropped, and
// a description with no pattern after it is dropped too.
INSTANTIATE_TEST_SUITE_P(Table, FilterText,
                         ::testing::Values(FilterCase{"", {}}, FilterCase{"   ", {}},
                                           FilterCase{"图片|*.BMP;*.JPG|全部|*.*  ",
                                                      {"图片 (*.BMP *.JPG)", "全部 (*.*)"}},
                                           FilterCase{"Bitmaps|*.bmp||", {"Bitmaps (*.bmp)"}},
                                           FilterCase{"Bitmaps|*.bmp|Lonely description",
                                                      {"Bitmaps (*.bmp)"}}));

struct CutCase {
    const char* text;
    qsizetype limit;
    const char* expected;
};

class FileNameCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(FileNameCut, EndsOnAWholeUtf8Character) {
    // limit is a byte count, and the result never ends partway through a multi-byte character.
    EXPECT_EQ(wholeCharactersWithin(GetParam().text, GetParam().limit), GetParam().expected);
}

// "图" is three bytes (E5 9B BE), "é" two (C3 A9).
INSTANTIATE_TEST_SUITE_P(Table, FileNameCut,
                         ::testing::Values(CutCase{"abc", 259, "abc"}, CutCase{"abcd", 3, "abc"},
                                           CutCase{"a图", 4, "a图"}, CutCase{"a图", 3, "a"},
                                           CutCase{"a图", 2, "a"}, CutCase{"aé", 2, "a"},
                                           CutCase{"图", 0, ""}));

TEST_F(FileDialog, ALongNameIsOfferedCutAtAWholeCharacter) {
    // 86 three-byte characters: 258 bytes, so the 259-byte limit falls inside the 87th.
    QByteArray name;
    // 87 characters make 261 bytes, and with ".bmp" the name is 265 bytes.
    for (int i = 0; i < 87; ++i) {
        name += "图";
    }
    const QByteArray text = name + ".bmp";
    WriteProperty(MainWindow, control::saveDialog, dialog::FileName, kWholeValue, text.constData(),
                  0);
    QString offered;
    ModalScript script({[&offered](QWidget* modal, ModalScript&) {
        auto* box = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(box, nullptr);
        offered = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        box->reject();
    }});
    show(control::saveDialog, script);
    // The offered name is the first 86 characters alone, so the ".bmp" is lost along with the 87th
    // character.
    EXPECT_EQ(offered.toUtf8(), name.left(258));
}

} // namespace
} // namespace kelmora
