// SPDX-License-Identifier: MIT
// Damaged sources through kelmora-convert: converted as their readers decode them with status 2
// and one line naming the damage, refused with --strict (status 3, no target), and told apart in
// the log and the summary.
#include "tests/support/converter_command_line.h"
#include "tests/support/image_fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using testing::Bytes;
using testing::ConverterCommandLine;
using testing::Finished;
using testing::Rgb;

Rgb texture(int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3),
               static_cast<std::uint8_t>((x ^ y) * 7)};
}

// Where the entropy-coded data of a baseline JPEG starts: past its start-of-scan segment.
std::size_t scanStart(const Bytes& jpeg) {
    for (std::size_t at = 2; at + 3 < jpeg.size();) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA) {
            return at + 2 + length;
        }
        at += 2 + length;
    }
    return 0;
}

Bytes cutAt(const Bytes& bytes, double part) {
    const std::size_t scan = scanStart(bytes);
    return {bytes.begin(),
            bytes.begin() +
                static_cast<long>(scan + part * static_cast<double>(bytes.size() - scan))};
}

Bytes photo() {
    return testing::jpeg(96, 64, 3, texture, 90);
}

struct DamagedSource {
    const char* name;
    Bytes (*make)();
    // The reader's first warning, as the line and the log give it.
    const char* warning;
};

const DamagedSource kDamagedSources[] = {
    {"JpegCutAQuarterIntoItsScan", [] { return cutAt(photo(), 0.25); },
     "Premature end of JPEG file"},
    {"JpegCutHalfwayThroughItsScan", [] { return cutAt(photo(), 0.5); },
     "Premature end of JPEG file"},
    {"JpegWithoutItsEndOfImage",
     [] {
         const Bytes whole = photo();
         return Bytes(whole.begin(), whole.end() - 2);
     },
     "Premature end of JPEG file"},
    {"JpegWithItsScanScrambled",
     [] {
         Bytes scrambled = photo();
         const std::size_t middle = scanStart(scrambled) + 200;
         for (std::size_t i = 0; i < 400; ++i) {
             // Never 0xFF: the damage is in the data, not a marker.
             scrambled[middle + i] = static_cast<std::uint8_t>((i * 37 + 11) % 255);
         }
         return scrambled;
     },
     nullptr},
    {"JpegWithAWrongRestartMarker",
     [] {
         Bytes jpeg = testing::jpeg(96, 64, 3, texture, 90, false, 1);
         // The second restart marker (RST1) is changed to RST5.
         for (std::size_t at = scanStart(jpeg); at + 1 < jpeg.size(); ++at) {
             if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xD1) {
                 jpeg[at + 1] = 0xD5;
                 break;
             }
         }
         return jpeg;
     },
     "Corrupt JPEG data: found marker 0xd5 instead of RST1"},
    {"TiffWithAStripCutShort",
     [] {
         const Bytes tiff = testing::tiffDirectoryFirst(16, 32, 8, texture);
         return Bytes(tiff.begin(), tiff.end() - 16 * 3 * 12);
     },
     nullptr},
};

class DamagedSources : public ConverterCommandLine,
                       public ::testing::WithParamInterface<DamagedSource> {
protected:
    void SetUp() override {
        ConverterCommandLine::SetUp();
        folder_.put("damaged", GetParam().make());
    }

    // The line says the file, the outcome and the reader's first warning.
    void expectLine(const Finished& finished, const std::string& outcome) const {
        const std::string err = finished.err.toStdString();
        const std::string start = "kelmora-convert: damaged: " + outcome + ": ";
        ASSERT_EQ(std::ranges::count(err, '\n'), 1) << err;
        EXPECT_TRUE(err.starts_with(start)) << err;
        if (GetParam().warning != nullptr) {
            EXPECT_EQ(err, start + GetParam().warning + "\n");
        }
    }
};

TEST_P(DamagedSources, AreConvertedAsDecodedWithStatusTwoAndALine) {
    const Finished finished = run({"damaged", "damaged.jpg"});
    EXPECT_EQ(finished.status, 2);
    expectLine(finished, "damaged, converted as decoded");
    // The picture as far as it could be decoded, the size the source gives.
    EXPECT_TRUE(QFile::exists(path("damaged.jpg")));
}

TEST_P(DamagedSources, AreRefusedWithStrictAndNothingIsWritten) {
    for (const std::string target : {"damaged.jpg", "-"}) {
        const Finished finished = run({"--strict", "damaged", target});
        EXPECT_EQ(finished.status, 3) << target;
        expectLine(finished, "damaged, not converted");
        EXPECT_FALSE(QFile::exists(path("damaged.jpg")));
        EXPECT_TRUE(finished.out.isEmpty()) << target;
    }
}

TEST_P(DamagedSources, AreLoggedAndCountedApart) {
    const Finished finished = run({"-d", "out", "--log=run.jsonl", "damaged", "rose.bmp"});
    EXPECT_EQ(finished.status, 2);
    EXPECT_TRUE(finished.summary.startsWith(
        "kelmora-convert: 1 converted, 1 damaged, 0 skipped, 0 failed in "))
        << finished.summary.toStdString();
    QFile log(path("run.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two records and the empty rest after the last newline
    for (const QByteArray& line : lines.mid(0, 2)) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record["source"].toString() != "damaged") {
            EXPECT_EQ(record["status"].toString(), "converted");
            continue;
        }
        EXPECT_EQ(record["status"].toString(), "damaged");
        EXPECT_EQ(record["exit"].toInt(), 2);
        const std::string reason = record["reason"].toString().toStdString();
        EXPECT_TRUE(reason.starts_with("damaged: damaged, converted as decoded: ")) << reason;
        EXPECT_FALSE(record["output_bytes"].isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(Converter, DamagedSources, ::testing::ValuesIn(kDamagedSources),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage ranks below every failure: a run with a damaged and a missing SOURCE ends with 1.
TEST_F(ConverterCommandLine, ARunEndsWithItsWorstFailureAboveDamage) {
    folder_.put("cut.jpg", cutAt(photo(), 0.5));
    EXPECT_EQ(run({"-d", "out", "cut.jpg", "rose.bmp"}).status, 2);
    EXPECT_EQ(run({"-d", "out", "cut.jpg", "absent.bmp"}).status, 1);
    EXPECT_EQ(run({"-d", "out", "cut.jpg", "notes.txt"}).status, 3);
}

} // namespace
} // namespace kelmora
