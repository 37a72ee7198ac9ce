// SPDX-License-Identifier: MIT
// The Debian packages as a user gets them: built by CPack, judged by lintian and the desktop's
// validators, extracted with dpkg-deb, and run from where they were extracted.
#include "convert/convert_image_file.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace kelmora {
namespace {

// Outcome of one child process: status is its exit code, or -1 when it did not start, did not end
// in time or crashed, and then err names which.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// Waits up to 10 s for the start and timeoutMs, five minutes by default, for the end; output is
// read only after the process has ended and is decoded as UTF-8.
Ran runProgram(const QString& program, const QStringList& arguments, int timeoutMs = 300000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {-1, {}, program + " did not start"};
    }
    // A crash counts like a timeout, since exitCode means nothing for a process that did not exit
    // normally.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        // Killed and waited for briefly so the process has ended before the QProcess goes out of
        // scope.
        process.kill();
        process.waitForFinished(5000);
        return {-1, {}, program + " did not finish"};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Text for failure messages: "status N" on a line, then standard output followed directly by
// standard error.
QString describe(const Ran& ran) {
    return QString("status %1\n%2%3").arg(ran.status).arg(ran.out, ran.err);
}

// The packages, built and extracted once for the whole binary: CPack takes seconds.
struct Built {
    // Holds packages/ with CPack's output and root/ with all four packages extracted over one
    // another; null until built, and the folder goes when the static instance is destroyed.
    std::unique_ptr<QTemporaryDir> folder;
    // Package name to absolute .deb path; deb() uses at(), so asking for a package that was not
    // recorded throws.
    std::map<std::string, QString> debs;
    // Empty unless building failed; every test's SetUp asserts on it, so one failure fails each
    // test with the same message.
    QString failure;

    QString path(const QString& name) const { return folder->filePath(name); }
    QString root() const { return path("root"); }
    // The installed path needs its leading slash: "/usr/bin/kelmora" gives
    // "<folder>/root/usr/bin/kelmora".
    QString installed(const QString& path) const { return root() + path; }
    QString deb(const char* package) const { return debs.at(package); }
    // dpkg-deb -f prints the field's value; trimming drops the newline, and a failed run gives an
    // empty string.
    QString controlField(const char* package, const char* field) const {
        return runProgram("dpkg-deb", {"-f", deb(package), field}).out.trimmed();
    }
};

// A function-local static, shared by every suite derived from Packages, so CPack runs once per
// test binary.
Built& built() {
    static Built instance;
    return instance;
}

// Stops at the first failure, leaving failure set and the remaining packages neither recorded nor
// extracted.
void buildAndExtract(Built& packages) {
    packages.folder = std::make_unique<QTemporaryDir>();
    // -B puts CPack's output in packages/ inside the temporary folder.
    const Ran cpack = runProgram(KELMORA_CPACK, {"-G", "DEB", "--config", KELMORA_CPACK_CONFIG,
                                                 "-B", packages.path("packages")});
    if (cpack.status != 0) {
        packages.failure = "cpack failed: " + describe(cpack);
        return;
    }
    // All four go into the same root, so later tests find the files of any package under one tree.
    for (const char* package :
         {"kelmora", "kelmora-convert", "libkelmora-convert1", "libkelmora-convert-dev"}) {
        // The name `apt install ./kelmora_*.deb` picks must pick one package.
        const QStringList found =
            QDir(packages.path("packages")).entryList({QString(package) + "_*.deb"}, QDir::Files);
        // Zero matches and several both fail, naming whatever was found.
        if (found.size() != 1) {
            packages.failure = QString("not one %1_*.deb but: %2").arg(package, found.join(' '));
            return;
        }
        // entryList gives bare file names; joined with the folder they become absolute paths.
        packages.debs[package] = packages.path("packages/" + found.front());
        const Ran extracted =
            runProgram("dpkg-deb", {"-x", packages.deb(package), packages.root()});
        if (extracted.status != 0) {
            packages.failure = "dpkg-deb -x failed: " + describe(extracted);
            return;
        }
    }
}

// The multiarch folder, shared by LD_LIBRARY_PATH, the pkg-config path and the library's entry in
// kShippedBinaries.
constexpr char kLibraryFolder[] = "/usr/lib/x86_64-linux-gnu";

class Packages : public ::testing::Test {
protected:
    // Every derived suite calls this before its first test; the null check keeps the build to one.
    // The variable is set in this process, so each child started afterwards inherits it.
    static void SetUpTestSuite() {
        if (!built().folder) {
            buildAndExtract(built());
            // The extracted converter finds its library where the package put it.
            qputenv("LD_LIBRARY_PATH", QFile::encodeName(built().installed(kLibraryFolder)));
        }
    }
    // An assertion in SetUp keeps the test body from running once the build has failed.
    void SetUp() override {
        ASSERT_TRUE(built().failure.isEmpty()) << built().failure.toStdString();
    }

    static const Built& packages() { return built(); }
};

// A nonzero status marks errors; requiring empty output too makes any tag fail, down to pedantic
// ones.
TEST_F(Packages, LintianPedanticReportsNothing) {
    const Ran lintian = runProgram("lintian", {"--pedantic", packages().deb("kelmora"),
                                               packages().deb("kelmora-convert"),
                                               packages().deb("libkelmora-convert1"),
                                               packages().deb("libkelmora-convert-dev")});
    EXPECT_EQ(lintian.status, 0) << describe(lintian).toStdString();
    // Its tags go to standard output; standard error carries only its remarks on how it runs.
    EXPECT_EQ(lintian.out.toStdString(), "");
}

// Empty output is required as well as status 0, so any message, not only an error, fails the test.
TEST_F(Packages, TheDesktopEntryValidates) {
    const Ran validated = runProgram(
        "desktop-file-validate", {packages().installed("/usr/share/applications/kelmora.desktop")});
    EXPECT_EQ(validated.status, 0) << describe(validated).toStdString();
    EXPECT_EQ((validated.out + validated.err).toStdString(), "");
}

// --no-net keeps the checks offline; the multiline option makes ^ match at the start of every
// line.
TEST_F(Packages, TheMetainfoValidatesPedanticallyWithoutARemark) {
    const Ran validated = runProgram(
        "appstreamcli",
        {"validate", "--pedantic", "--no-net",
         packages().installed("/usr/share/metainfo/io.github.kelmora.kelmora.metainfo.xml")});
    EXPECT_EQ(validated.status, 0) << describe(validated).toStdString();
    // Every remark, down to the pedantic ones, is a line of its own starting "X: ".
    const QRegularExpression remark("^[EWIP]: ", QRegularExpression::MultilineOption);
    EXPECT_FALSE((validated.out + validated.err).contains(remark))
        << describe(validated).toStdString();
}

// ---- the one version, wherever it shows ----

QString metainfoReleaseVersion(const QString& file) {
    // Gives the version attribute of the first release element in document order; an unopenable
    // file, no release element or no version attribute gives an empty string.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader xml(&in);
    // A read error also ends the loop through atEnd, with an empty result.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("release")) {
            return xml.attributes().value("version").toString();
        }
    }
    return {};
}

// dpkg-parsechangelog -l takes a file, so the decompressed text goes to scratch first; the two
// changelog carriers share one scratch path, and WriteOnly truncates what the other left.
QString changelogVersion(const QString& compressed, const QString& scratch) {
    const Ran unpacked = runProgram("gzip", {"-dc", compressed});
    QFile plain(scratch);
    if (unpacked.status != 0 || !plain.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The text round-trips through QString, as runProgram decodes standard output as UTF-8.
    plain.write(unpacked.out.toUtf8());
    plain.close();
    return runProgram("dpkg-parsechangelog", {"-l", scratch, "-S", "Version"}).out.trimmed();
}

// name becomes the test's suffix; version pulls one place's version out of the built packages.
struct VersionCarrier {
    const char* name;
    std::function<QString(const Built& packages)> version;
};

// Derived from Packages, so the one build and the failure check in SetUp apply here too.
class ProjectVersion : public Packages, public ::testing::WithParamInterface<VersionCarrier> {};

// The comparison is exact: an empty result or any extra text fails.
TEST_P(ProjectVersion, IsTheOneEverythingCarries) {
    EXPECT_EQ(GetParam().version(packages()).toStdString(), KELMORA_VERSION);
}

const VersionCarrier kVersionCarriers[] = {
    {"ProgramPackage",
     [](const Built& packages) { return packages.controlField("kelmora", "Version"); }},
    {"ConverterPackage",
     [](const Built& packages) { return packages.controlField("kelmora-convert", "Version"); }},
    {"LibraryPackage",
     [](const Built& packages) { return packages.controlField("libkelmora-convert1", "Version"); }},
    {"ConverterVersionOption",
     [](const Built& packages) {
         // section(' ', 1) keeps everything after the first space: an output of "kelmora-convert
         // 1.2.3" gives "1.2.3". The program runs from the extracted tree, finding its library
         // through LD_LIBRARY_PATH.
         return runProgram(packages.installed("/usr/bin/kelmora-convert"), {"--version"})
             .out.trimmed()
             .section(' ', 1);
     }},
    {"Metainfo",
     [](const Built& packages) {
         return metainfoReleaseVersion(
             packages.installed("/usr/share/metainfo/io.github.kelmora.kelmora.metainfo.xml"));
     }},
    {"ProgramChangelog",
     [](const Built& packages) {
         return changelogVersion(packages.installed("/usr/share/doc/kelmora/changelog.gz"),
                                 packages.path("changelog"));
     }},
    {"ConverterChangelog",
     [](const Built& packages) {
         return changelogVersion(packages.installed("/usr/share/doc/kelmora-convert/changelog.gz"),
                                 packages.path("changelog"));
     }},
};

// Test names end in each carrier's name, e.g. ProjectVersion.IsTheOneEverythingCarries/Metainfo;
// googletest needs them unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packages, ProjectVersion, ::testing::ValuesIn(kVersionCarriers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- relations and binaries ----

struct Relation {
    // Test name suffix; package and field select the control field to read.
    const char* name;
    const char* package;
    const char* field;
    // Regular expression fragments, each of which must appear as a whole entry of the field's
    // comma-separated list.
    QStringList present;
    // A regular expression that must match nowhere in the field.
    const char* absent;
};

// Derived from Packages for the shared build and its failure check.
class Relations : public Packages, public ::testing::WithParamInterface<Relation> {};

TEST_P(Relations, NameWhatThePackageNeeds) {
    const Relation& relation = GetParam();
    const QString value = packages().controlField(relation.package, relation.field);
    for (const QString& name : relation.present) {
        // The name must start the field or follow ", " and be followed by a space, a comma or the
        // end: "libtiff6" matches "libtiff6 (>= 4.0)" but not "libtiff6-dev".
        EXPECT_TRUE(value.contains(QRegularExpression("(^|, )" + name + "( |,|$)")))
            << name.toStdString() << " missing from " << value.toStdString();
    }
    // An empty absent pattern skips the check, because an empty expression would match every
    // field.
    if (relation.absent[0] != '\0') {
        EXPECT_FALSE(value.contains(QRegularExpression(relation.absent))) << value.toStdString();
    }
}

// Names are regular expressions, so "|" and parentheses are escaped; the version macro joins the
// adjacent literals into "libkelmora-convert1 \(= <version>\)", and "(?i)qt" rejects "qt" in any
// case anywhere in the field.
const Relation kRelations[] = {
    {"ProgramDependsOnQtAndThePlatformPlugins",
     "kelmora",
     "Depends",
     {"libqt6widgets6", "libqt6gui6", "qt6-qpa-plugins", "libjpeg62-turbo", "libgif7", "libtiff6",
      R"(fonts-wqy-microhei \| fonts-noto-cjk \| fonts-wqy-zenhei)"},
     ""},
    {"ProgramRecommendsWaylandAndQtsTranslations",
     "kelmora",
     "Recommends",
     {"qt6-wayland", "qt6-translations-l10n"},
     ""},
    {"ConverterNeedsItsLibraryOfItsOwnVersionAndNoQt",
     "kelmora-convert",
     "Depends",
     {R"(libkelmora-convert1 \(= )" KELMORA_VERSION R"(\))"},
     "(?i)qt"},
    {"LibraryNeedsTheReadersLibrariesAndNoQt",
     "libkelmora-convert1",
     "Depends",
     {"libjpeg62-turbo", "libpng16-16", "libtiff6", "libheif1", "libwebp7"},
     "(?i)qt"},
    {"DevelopmentFilesNeedTheLibraryOfTheirVersion",
     "libkelmora-convert-dev",
     "Depends",
     {R"(libkelmora-convert1 \(= )" KELMORA_VERSION R"(\))"},
     ""},
};

// Named after each relation, as with the version carriers.
INSTANTIATE_TEST_SUITE_P(Packages, Relations, ::testing::ValuesIn(kRelations),
                         [](const auto& info) { return std::string(info.param.name); });

// Test name suffix and the binary's path as installed.
struct ShippedBinary {
    const char* name;
    const char* path;
    // Links libjpeg itself (kelmora-convert converts through the library).
    bool linksLibjpeg;
};

// Derived from Packages for the shared build and its failure check.
class Executables : public Packages, public ::testing::WithParamInterface<ShippedBinary> {};

TEST_P(Executables, AreStrippedAndSearchNoLibraryPathOfTheirOwn) {
    // With neither a .symtab nor any .debug_ section the binary counts as stripped; the dynamic
    // section must hold no RPATH or RUNPATH tag, which readelf prints in parentheses, e.g.
    // "(RUNPATH)".
    const QString executable = packages().installed(GetParam().path);
    const Ran sections = runProgram("readelf", {"--section-headers", "--wide", executable});
    ASSERT_EQ(sections.status, 0) << describe(sections).toStdString();
    EXPECT_FALSE(sections.out.contains(".symtab"));
    EXPECT_FALSE(sections.out.contains(".debug_"));
    const Ran dynamic = runProgram("readelf", {"--dynamic", executable});
    ASSERT_EQ(dynamic.status, 0) << describe(dynamic).toStdString();
    EXPECT_FALSE(dynamic.out.contains(QRegularExpression(R"(\((RPATH|RUNPATH)\))")))
        << dynamic.out.toStdString();
}

// libtiff and the five libraries it brings are loaded when a TIFF is first read, not at start.
TEST_P(Executables, StartWithoutLibtiff) {
    // A plain substring search over the whole --dynamic output, so a NEEDED entry naming libjpeg
    // or libtiff is caught.
    const QString executable = packages().installed(GetParam().path);
    const Ran dynamic = runProgram("readelf", {"--dynamic", executable});
    ASSERT_EQ(dynamic.status, 0) << describe(dynamic).toStdString();
    // Equality with the flag: a binary marked false fails if it names libjpeg at all.
    EXPECT_EQ(dynamic.out.contains("libjpeg"), GetParam().linksLibjpeg)
        << dynamic.out.toStdString();
    EXPECT_FALSE(dynamic.out.contains("libtiff")) << dynamic.out.toStdString();
}

// The library is named by its fully versioned file, so that path changes whenever the library's
// version does.
const ShippedBinary kShippedBinaries[] = {
    {"kelmora", "/usr/bin/kelmora", true},
    {"kelmoraconvert", "/usr/bin/kelmora-convert", false},
    {"libkelmoraconvert", "/usr/lib/x86_64-linux-gnu/libkelmora-convert.so.1.1.0", true},
};

INSTANTIATE_TEST_SUITE_P(Packages, Executables, ::testing::ValuesIn(kShippedBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- run from the extracted tree ----

TEST_F(Packages, TheExtractedProgramOpensItsWindowAndEndsOnACloseRequest) {
    testing::XvfbSession x;
    // Without a running display the window test has nothing to draw on.
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    QProcess program;
    // An empty string means no window with the title Kelmora appeared; the string returned is what
    // the close request is sent to.
    const QString window =
        x.startWithWindow(program, packages().installed("/usr/bin/kelmora"), "Kelmora");
    ASSERT_FALSE(window.isEmpty()) << "no window titled Kelmora appeared:\n"
                                   << program.readAllStandardError().toStdString();
    EXPECT_TRUE(x.run(SEND_CLOSE_REQUEST, {window}).has_value()) << "close request not sent";
    // The program must end of itself within 15 s of the close request, normally and with status 0.
    ASSERT_TRUE(program.waitForFinished(15000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(Packages, TheExtractedConverterWritesWhatConvertImageFileWrites) {
    // Written into the shared temporary folder; 41 × 27 pixels with red 6x and green 9y stay
    // within a byte, at most 240 and 234.
    const QString source = packages().path("rose.bmp");
    {
        const testing::Bytes bmp = testing::bmp24(41, 27, [](int x, int y) {
            return testing::Rgb{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(9 * y),
                                120};
        });
        // The inner scope closes the file before the converter reads it.
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<qint64>(bmp.size()));
    }
    const QString converted = packages().path("rose.jpg");
    // The extracted converter and the library linked into this test must write identical bytes
    // from the same source.
    const Ran ran = runProgram(packages().installed("/usr/bin/kelmora-convert"),
                               {"-q", "85", source, converted});
    ASSERT_EQ(ran.status, 0) << describe(ran).toStdString();

    const QString reference = packages().path("reference.jpg");
    ASSERT_EQ(ConvertImageFile(QFile::encodeName(source).constData(),
                               QFile::encodeName(reference).constData(), 0, 85, 1, 0),
              kConverted);
    QFile a(converted);
    QFile b(reference);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray written = a.readAll();
    // Checked for content so that two empty files cannot pass as equal.
    EXPECT_FALSE(written.isEmpty());
    EXPECT_TRUE(written == b.readAll());
}

// A program of a user's, built against the development package with pkg-config and run: the
// header, the link, the .pc file (which finds the tree from where it lies) and the library.
TEST_F(Packages, AProgramBuiltAgainstTheDevelopmentPackageConverts) {
    // The C program exits 0 only with exactly two arguments and a converted result; it prints the
    // library's version, the result code and the reason.
    const QString program = packages().path("user.c");
    {
        QFile out(program);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"(#include <kelmora_convert.h>
#include <stdio.h>
int main(int argc, char** argv) {
    kelmora_options options;
    kelmora_options_init(&options);
    options.quality = 85;
    kelmora_result result = kelmora_convert_file(argv[1], argv[2], &options);
    printf("%s %d %s\n", kelmora_convert_version(), result.code, result.reason);
    return argc == 3 && result.code == KELMORA_CONVERTED ? 0 : 1;
}
)");
    }
    QProcess pkgConfig;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // pkg-config finds kelmora-convert.pc in the extracted pkgconfig folder rather than in any
    // installed one.
    environment.insert("PKG_CONFIG_PATH",
                       packages().installed(QString(kLibraryFolder) + "/pkgconfig"));
    pkgConfig.setProcessEnvironment(environment);
    pkgConfig.start("pkg-config", {"--cflags", "--libs", "kelmora-convert"});
    ASSERT_TRUE(pkgConfig.waitForFinished(30000));
    ASSERT_EQ(pkgConfig.exitCode(), 0) << pkgConfig.readAllStandardError().toStdString();
    // The one-line output split into separate arguments for cc, with empty pieces from doubled
    // spaces dropped.
    const QStringList flags = QString::fromUtf8(pkgConfig.readAllStandardOutput())
                                  .trimmed()
                                  .split(QChar(0x20), Qt::SkipEmptyParts);
    const QString built = packages().path("user");
    const Ran compiled =
        runProgram("cc", QStringList{"-Wall", "-Werror", program, "-o", built} + flags);
    ASSERT_EQ(compiled.status, 0) << describe(compiled).toStdString();

    const QString source = packages().path("user.bmp");
    {
        // 17 × 9 pixels: green 20y reaches 160 at the last row, red 9x 144.
        const testing::Bytes bmp = testing::bmp24(17, 9, [](int x, int y) {
            return testing::Rgb{static_cast<std::uint8_t>(9 * x), static_cast<std::uint8_t>(20 * y),
                                40};
        });
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<qint64>(bmp.size()));
    }
    // The program finds the library at run time through the LD_LIBRARY_PATH set in SetUpTestSuite.
    const Ran ran = runProgram(built, {source, packages().path("user.jpg")});
    ASSERT_EQ(ran.status, 0) << describe(ran).toStdString();
    // "<version> 1 \n" means result code 1 and an empty reason.
    EXPECT_EQ(ran.out.toStdString(), std::string(KELMORA_VERSION) + " 1 \n");
    // The extracted converter writes the reference at the same quality, replacing any
    // reference.jpg an earlier test left.
    const Ran reference = runProgram(packages().installed("/usr/bin/kelmora-convert"),
                                     {"-q", "85", source, packages().path("reference.jpg")});
    ASSERT_EQ(reference.status, 0) << describe(reference).toStdString();
    QFile a(packages().path("user.jpg"));
    QFile b(packages().path("reference.jpg"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

// ---- the converter's examples, run as the README and the manual page show them ----

// The command lines of the converter a document gives as examples: in the README, the lines of
// its sh blocks; in a manual page, the lines of its EXAMPLES section.
QStringList converterExamples(const QString& text, bool markdown) {
    // A fence line toggles the state, but only "```sh" opens examples and any fence closes them;
    // in the manual each .SH line sets the state, other macro lines are skipped and the roff "\-"
    // becomes "-", so "kelmora-convert \-q 85 a.bmp" runs as "kelmora-convert -q 85 a.bmp".
    QStringList found;
    bool inExamples = false;
    // line is taken by value, so replace can change it.
    for (QString line : text.split('\n')) {
        if (markdown) {
            if (line.startsWith("```")) {
                inExamples = !inExamples && line == "```sh";
            } else if (inExamples && line.startsWith("kelmora-convert ")) {
                found << line;
            }
        } else if (line.startsWith(".SH")) {
            inExamples = line == ".SH EXAMPLES";
        } else if (inExamples && !line.startsWith('.')) {
            found << line.replace("\\-", "-");
        }
    }
    return found;
}

TEST_F(Packages, EveryConverterExampleRunsAsWritten) {
    // The README comes from the source tree; the manual page comes from the extracted package.
    QFile readme(KELMORA_README);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList fromReadme = converterExamples(QString::fromUtf8(readme.readAll()), true);
    const Ran manual = runProgram(
        "gzip", {"-dc", packages().installed("/usr/share/man/man1/kelmora-convert.1.gz")});
    ASSERT_EQ(manual.status, 0) << describe(manual).toStdString();
    const QStringList fromManual = converterExamples(manual.out, false);
    // Both documents must give examples, so a change in their layout cannot leave nothing to run.
    ASSERT_FALSE(fromReadme.isEmpty());
    ASSERT_FALSE(fromManual.isEmpty());

    // Red 8x and green 8y reach 184 at the largest coordinate used, 23.
    const testing::PixelAt pixel = [](int x, int y) {
        return testing::Rgb{static_cast<std::uint8_t>(8 * x), static_cast<std::uint8_t>(8 * y), 77};
    };
    for (const QString& example : fromReadme + fromManual) {
        // The pictures the examples name, in a folder of their own for each.
        QTemporaryDir scratch;
        ASSERT_TRUE(QDir(scratch.path()).mkdir("scans"));
        const auto put = [&](const QString& name, const testing::Bytes& bytes) {
            QFile out(QDir(scratch.path()).filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size()));
        };
        // The files the examples name, relative to the working directory below.
        put("photo.png", testing::pngRgb(24, 16, pixel));
        put("scans/a.bmp", testing::bmp24(24, 16, pixel));
        put("scans/b.png", testing::pngRgb(16, 24, pixel));
        ASSERT_TRUE(testing::writeTiff(
            QFile::encodeName(QDir(scratch.path()).filePath("scan.tif")).constData(), 16, 16,
            pixel));

        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The extracted /usr/bin comes first on PATH, so "kelmora-convert" resolves to the
        // packaged program.
        env.insert("PATH", packages().installed("/usr/bin") + ":" + env.value("PATH"));
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(scratch.path());
        // Run through sh, so globs and redirections in an example work as in a user's shell.
        shell.start("sh", {"-c", example});
        ASSERT_TRUE(shell.waitForFinished(60000)) << example.toStdString();
        // Only the exit status is checked, not what the example wrote.
        EXPECT_EQ(shell.exitCode(), 0) << example.toStdString() << "\n"
                                       << shell.readAllStandardError().toStdString();
    }
}

} // namespace
} // namespace kelmora
