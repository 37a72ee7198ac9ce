// SPDX-License-Identifier: MIT
// "打开图片" through the real dialog: every row of the opening table.
#include "tests/support/image_fixtures.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/modal_script.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace kelmora {
namespace {

using testing::ModalScript;
using testing::Rgb;

// Each test gets a temporary folder of its own for the files it opens.
class OpenPicture : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
    }

    // A file of the test's folder by name.
    QString path(const char* name) const { return QDir(folder_.path()).filePath(name); }
    static void save(const QString& file, const std::vector<std::uint8_t>& bytes) {
        QFile out(file);
        // Truncate makes a second save of the same name replace the old content completely, as the
        // cancel test needs.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    static std::vector<std::uint8_t> solid(Rgb colour) {
        return testing::bmp24(10, 10, [colour](int, int) { return colour; });
    }
    // Clicks "打开图片" while the script answers the dialog.
    static void clickOpen(ModalScript::Step step) {
        // The script answers the modal dialog that the click opens; no step pending afterwards
        // means the dialog did come and was answered.
        ModalScript script({std::move(step)});
        QTest::mouseClick(widget("openPictureButton"), Qt::LeftButton);
        EXPECT_EQ(script.pending(), 0u);
    }
    static QString fileName() {
        Text name = std::get<Text>(
            ReadProperty(MainWindow, control::openDialog, dialog::FileName, kWholeValue));
        // The name is copied into a QString before its value is released; a null name gives an
        // empty QString, and ReleaseValue is called in both cases.
        const QString result = name != nullptr ? QString::fromUtf8(name) : QString();
        ReleaseValue(name);
        return result;
    }
    static QColor innerPixel(int x, int y) { return grab("innerCanvas").pixelColor(x, y); }

    QTemporaryDir folder_;
};

TEST_F(OpenPicture, ConfirmedPictureIsTiledAndItsFolderBecomesCurrent) {
    save(path("tiles.bmp"), testing::bmp24(10, 10, [](int x, int y) {
             return x == 0 && y == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
         }));
    clickOpen(ModalScript::typeAndAccept(path("tiles.bmp")));
    EXPECT_EQ(fileName(), path("tiles.bmp"));
    // Compared with the canonical path, since the current folder carries no symbolic links while
    // the temporary folder's path may.
    EXPECT_EQ(QDir::currentPath(), QDir(folder_.path()).canonicalPath());
    EXPECT_EQ(innerPixel(0, 0), QColor(255, 0, 0));
    // The tile is 10 x 10: 120 and 200 fall on the start of the 13th column and 21st row of tiles,
    // so they are red again, while 121 lies inside the tile, in blue.
    EXPECT_EQ(innerPixel(120, 200), QColor(255, 0, 0)); // the 13th column, 21st row
    EXPECT_EQ(innerPixel(121, 200), QColor(0, 0, 255));
}

// A file that holds no picture still becomes the dialog's name, and the canvas shows only the
// background, from its corner (0, 0) to its last pixel (128, 207).
TEST_F(OpenPicture, EmptyFileAndNonPictureLeaveOnlyTheBackgroundColour) {
    save(path("empty.bmp"), {});
    save(path("notes.txt"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
    for (const char* name : {"empty.bmp", "notes.txt"}) {
        clickOpen(ModalScript::typeAndAccept(path(name)));
        EXPECT_EQ(fileName(), path(name));
        EXPECT_EQ(innerPixel(0, 0), buttonFace()) << name;
        EXPECT_EQ(innerPixel(128, 207), buttonFace()) << name;
    }
}

TEST_F(OpenPicture, CancelBeforeAnyChoiceRemovesTheDesignPicture) {
    const QString before = QDir::currentPath();
    EXPECT_NE(innerPixel(64, 100), buttonFace()); // the portrait
    clickOpen(ModalScript::cancel());
    // Cancelling with no file ever chosen leaves the name empty, takes the picture away and keeps
    // the current folder.
    EXPECT_EQ(fileName(), QString());
    EXPECT_EQ(innerPixel(64, 100), buttonFace());
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(OpenPicture, CancelAfterAChoiceReadsThatFileAgainAsItIsNow) {
    save(path("f.bmp"), solid({0, 200, 0}));
    clickOpen(ModalScript::typeAndAccept(path("f.bmp")));
    EXPECT_EQ(innerPixel(3, 3), QColor(0, 200, 0));

    // Cancel reads the last chosen file again from disk: the new content shows, and once the file
    // is removed only the background is left, the name kept.
    save(path("f.bmp"), solid({200, 0, 200})); // replaced on disk
    clickOpen(ModalScript::cancel());
    EXPECT_EQ(fileName(), path("f.bmp"));
    EXPECT_EQ(innerPixel(3, 3), QColor(200, 0, 200));

    ASSERT_TRUE(QFile::remove(path("f.bmp"))); // gone
    clickOpen(ModalScript::cancel());
    EXPECT_EQ(fileName(), path("f.bmp"));
    EXPECT_EQ(innerPixel(3, 3), buttonFace());
}

TEST_F(OpenPicture, AMovedCanvasKeepsItsPlaceAndTilesFromItsOwnCorner) {
    QTest::mouseClick(widget("rightButton"), Qt::LeftButton);
    save(path("corner.bmp"), testing::bmp24(5, 5, [](int x, int y) {
             return x == 0 && y == 0 ? Rgb{255, 255, 0} : Rgb{0, 0, 0};
         }));
    clickOpen(ModalScript::typeAndAccept(path("corner.bmp")));
    // Opening does not put the canvas back to its design place; the 5 x 5 tiles start from the
    // canvas's own corner, yellow at (0, 0) and again at (5, 5).
    EXPECT_EQ(number(control::innerCanvas, property::Left), 6);
    EXPECT_EQ(innerPixel(0, 0), QColor(255, 255, 0));
    EXPECT_EQ(innerPixel(5, 5), QColor(255, 255, 0));
}

} // namespace
} // namespace kelmora
