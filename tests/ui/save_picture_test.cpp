// SPDX-License-Identifier: MIT
// "保存图片" through the real save dialog: what is written where, and what is converted.
#include "imaging/canvas_decoders.h"
#include "runtime/heap.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/temporary_folder.h"
#include "ui/program_globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace kelmora {
namespace {

using testing::contentOf;
using testing::ModalScript;

// Each test drives the real main window. TearDown releases g_snapshot and sets it back to nullptr,
// because the save handler keeps the last capture in that global and releases it on the next
// click. Without the reset, the next test's first save would release a block this test already
// freed.
class SavePicture : public testing::MainWindowTest {
protected:
    void TearDown() override {
        ReleaseValue(g_snapshot);
        g_snapshot = nullptr;
        MainWindowTest::TearDown();
    }
    QString path(const QString& name) const { return folder_.filePath(name); }
    // Builds a 24-bit bitmap of one colour, 140 by 224 pixels, the same size the tests expect the
    // capture to have.
    static QByteArray solidBmp(testing::Rgb colour) {
        const auto bytes = testing::bmp24(140, 224, [colour](int, int) { return colour; });
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }
    // The scripted steps answer, in order, the modal dialogs that the click opens. pending() == 0
    // checks that every step was used, so a dialog that never opened fails the test.
    static void clickSave(std::vector<ModalScript::Step> steps) {
        ModalScript script(std::move(steps));
        QTest::mouseClick(widget("savePictureButton"), Qt::LeftButton);
        EXPECT_EQ(script.pending(), 0u);
    }
    static QByteArray snapshotBytes() {
        const auto bytes = BlockBytes(g_snapshot);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }
    // Used for both the saved BMP and the converted JPEG. The result is only usable after ready().
    static imaging::Outcome<imaging::Picture> decode(const QByteArray& bytes) {
        return imaging::decodeCanvasPicture(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
             static_cast<std::size_t>(bytes.size())});
    }

    testing::TemporaryFolder folder_;
};

TEST_F(SavePicture, ConfirmingTheFixedNameWritesTheBitmapAndItsJpegBesideIt) {
    // The chosen name already exists. The script's second step answers the question box that
    // follows with Yes.
    folder_.putBytes(QStringLiteral("你的图片.BMP"), QByteArray("old"));
    clickSave(
        {ModalScript::typeAndAccept(path("你的图片.BMP")), ModalScript::answer(QMessageBox::Yes)});
    const QByteArray bmp = contentOf(path("你的图片.BMP"));
    // 54 header bytes + 140 × 224 × 3 = 94134. Each row is 420 bytes, a multiple of 4, so there is
    // no row padding.
    EXPECT_EQ(bmp.size(), 94134);
    EXPECT_EQ(bmp, snapshotBytes());
    // The accepted dialog moves the current directory to the chosen folder. That is where the
    // fixed name is then looked up for conversion.
    EXPECT_EQ(QDir::currentPath(), QDir(folder_.filePath()).canonicalPath());
    const auto jpeg = decode(contentOf(path("你的图片.jpg")));
    ASSERT_TRUE(jpeg.ready());
    EXPECT_EQ(jpeg->width, 140);
    EXPECT_EQ(jpeg->height, 224);
    // The JPEG is the composition: compare a pixel inside the portrait, within JPEG's tolerance.
    const auto composition = decode(bmp);
    ASSERT_TRUE(composition.ready());
    // The shifts 16, 8 and 0 pick the red, green and blue bytes of a packed pixel. Each channel
    // may differ by up to 16.
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(static_cast<int>(jpeg->row(100)[60] >> shift & 0xFF),
                    static_cast<int>(composition->row(100)[60] >> shift & 0xFF), 16);
    }
}

TEST_F(SavePicture, AnotherNameWritesTheBitmapAndMakesNoJpegWithoutTheFixedFile) {
    // No "你的图片" file exists in the folder, so the conversion has no source and no JPEG appears.
    folder_.putBytes(QStringLiteral("mine.bmp"), QByteArray(""));
    clickSave(
        {ModalScript::typeAndAccept(path("mine.bmp")), ModalScript::answer(QMessageBox::Yes)});
    EXPECT_EQ(contentOf(path("mine.bmp")), snapshotBytes());
    EXPECT_FALSE(QFile::exists(path("你的图片.jpg")));
}

TEST_F(SavePicture, AnOldFixedFileIsConvertedInsteadOfTheNewSnapshot) {
    // An old green bitmap under the fixed name is the conversion source, even though mine.bmp
    // receives the new snapshot.
    folder_.putBytes(QStringLiteral("你的图片.BMP"), solidBmp({0, 255, 0}));
    folder_.putBytes(QStringLiteral("mine.bmp"), QByteArray(""));
    clickSave(
        {ModalScript::typeAndAccept(path("mine.bmp")), ModalScript::answer(QMessageBox::Yes)});
    const auto jpeg = decode(contentOf(path("你的图片.jpg")));
    ASSERT_TRUE(jpeg.ready());
    EXPECT_NEAR(static_cast<int>(jpeg->row(100)[60] >> 8 & 0xFF), 255, 3); // the old green picture
    EXPECT_NEAR(static_cast<int>(jpeg->row(100)[60] >> 16 & 0xFF), 0, 3);
}

TEST_F(SavePicture, TheFirstSaveCancelledWritesNothing) {
    const QString programFolder = QDir::currentPath();
    const QStringList before = QDir(programFolder).entryList(QDir::Files);
    // The capture happens before the dialog, so g_snapshot is set even when the dialog is
    // cancelled.
    clickSave({ModalScript::cancel()});
    EXPECT_NE(g_snapshot, nullptr); // captured all the same
    EXPECT_EQ(QDir::currentPath(), programFolder);
    EXPECT_EQ(QDir(programFolder).entryList(QDir::Files), before);
}

TEST_F(SavePicture, ACancelAfterASaveWritesAndConvertsNothing) {
    clickSave({ModalScript::typeAndAccept(path("你的图片.BMP"))});
    const QByteArray bitmap = contentOf(path("你的图片.BMP"));
    const QByteArray jpeg = contentOf(path("你的图片.jpg"));
    ASSERT_EQ(bitmap.size(), 94134);
    ASSERT_FALSE(jpeg.isEmpty());
    // Moving the inner canvas two pixels makes the next capture differ from the saved bitmap.
    QTest::mouseClick(widget("rightButton"), Qt::LeftButton);
    clickSave({ModalScript::cancel()});
    EXPECT_NE(snapshotBytes(), bitmap); // the new composition was captured all the same
    EXPECT_EQ(contentOf(path("你的图片.BMP")), bitmap);
    EXPECT_EQ(contentOf(path("你的图片.jpg")), jpeg);
}

const void* g_firstSnapshot = nullptr;
int g_firstReleases = 0;
// Counts releases of the first snapshot's storage only, then frees every block as the default
// would.
void countingRelease(void* storage) {
    g_firstReleases += storage == g_firstSnapshot ? 1 : 0;
    std::free(storage);
}

TEST_F(SavePicture, TwoSavesHoldOnlyTheSecondSnapshotHavingReleasedTheFirst) {
    // The heap is swapped for malloc and countingRelease. The second click must release the first
    // snapshot exactly once before keeping the new one.
    const heap::Heap previous = heap::replace({&std::malloc, &countingRelease});
    clickSave({ModalScript::cancel()});
    g_firstSnapshot = g_snapshot;
    g_firstReleases = 0;
    clickSave({ModalScript::cancel()});
    EXPECT_NE(g_snapshot, nullptr);
    EXPECT_EQ(g_firstReleases, 1);
    heap::replace(previous);
}

} // namespace
} // namespace kelmora
