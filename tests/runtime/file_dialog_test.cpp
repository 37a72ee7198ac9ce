// ShowFileDialog with each option, driven through the real dialog.
#include "runtime/file_dialog.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/modal_script.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelmora {
namespace {

using testing::ModalScript;

class FileDialog : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QFile existing(path("existing.bmp"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("BM");
    }
    QString path(const char* name) const { return QDir(folder_.path()).filePath(name); }

    static void set(ControlId dialog, int property, std::int32_t value) {
        WriteProperty(MainWindow, dialog, property, kWholeValue, value, 0);
    }
    static QString fileName(ControlId dialog) {
        Text name = std::get<Text>(ReadProperty(MainWindow, dialog, dialog::FileName, kWholeValue));
        const QString result = name != nullptr ? QString::fromUtf8(name) : QString();
        ReleaseValue(name);
        return result;
    }
    // Shows the dialog while the script runs; what ShowFileDialog answered.
    static bool show(ControlId dialog, ModalScript& script) {
        const bool confirmed = ShowFileDialog(MainWindow, dialog);
        EXPECT_EQ(script.pending(), 0u) << "the dialog closed before the script ended";
        return confirmed;
    }

    QTemporaryDir folder_;
};

TEST_F(FileDialog, FileMustExistRefusesANewNameEvenWhenSaving) {
    ModalScript script({ModalScript::typeAndAccept(path("new.bmp")),
                        ModalScript::answer(QMessageBox::Ok), ModalScript::cancel()});
    EXPECT_FALSE(show(control::saveDialog, script));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("new.bmp"));
    EXPECT_EQ(fileName(control::saveDialog), QString());
    EXPECT_FALSE(QFile::exists(path("new.bmp")));
}

TEST_F(FileDialog, OverwritePromptAsksBeforeAnExistingFileIsChosen) {
    ModalScript declined({ModalScript::typeAndAccept(path("existing.bmp")),
                          ModalScript::answer(QMessageBox::No), ModalScript::cancel()});
    EXPECT_FALSE(show(control::saveDialog, declined));
    EXPECT_EQ(declined.messages().size(), 1);

    ModalScript accepted(
        {ModalScript::typeAndAccept(path("existing.bmp")), ModalScript::answer(QMessageBox::Yes)});
    EXPECT_TRUE(show(control::saveDialog, accepted));
    EXPECT_EQ(fileName(control::saveDialog), path("existing.bmp"));
}

TEST_F(FileDialog, CreatePromptAsksBeforeANewFileAndDefaultExtensionIsAddedAsGiven) {
    set(control::saveDialog, dialog::FileMustExist, 0);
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
    EXPECT_EQ(QDir::currentPath(), before);

    set(control::openDialog, dialog::NoChangeDirectory, 0);
    ModalScript moved({ModalScript::typeAndAccept(path("existing.bmp"))});
    EXPECT_TRUE(show(control::openDialog, moved));
    EXPECT_EQ(QDir::currentPath(), QDir(folder_.path()).canonicalPath());
}

TEST_F(FileDialog, CancelKeepsTheLastConfirmedName) {
    ModalScript first({ModalScript::typeAndAccept(path("existing.bmp"))});
    EXPECT_TRUE(show(control::openDialog, first));
    ModalScript second({ModalScript::cancel()});
    EXPECT_FALSE(show(control::openDialog, second));
    EXPECT_EQ(fileName(control::openDialog), path("existing.bmp"));
}

TEST_F(FileDialog, AControlThatIsNotADialogIsFatal) {
    EXPECT_EXIT(ShowFileDialog(MainWindow, 0x16019999), ::testing::ExitedWithCode(255),
                "指定窗口或窗口组件不存在或尚未载入");
}

struct FilterCase {
    const char* filter;
    std::vector<const char*> expected;
};

class FilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterText, BecomesQtNameFilters) {
    QStringList expected;
    for (const char* entry : GetParam().expected) {
        expected << QString::fromUtf8(entry);
    }
    EXPECT_EQ(nameFiltersOf(QString::fromUtf8(GetParam().filter)), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterText,
                         ::testing::Values(FilterCase{"", {}}, FilterCase{"   ", {}},
                                           FilterCase{"图片|*.BMP;*.JPG|全部|*.*  ",
                                                      {"图片 (*.BMP *.JPG)", "全部 (*.*)"}},
                                           FilterCase{"Bitmaps|*.bmp||", {"Bitmaps (*.bmp)"}},
                                           FilterCase{"Bitmaps|*.bmp|Lonely description",
                                                      {"Bitmaps (*.bmp)"}}));

} // namespace
} // namespace kelmora
