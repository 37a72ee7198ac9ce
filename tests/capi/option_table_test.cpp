// SPDX-License-Identifier: MIT
// The conversion options' table against what is made from it (the command line's reading and
// help, the C API's defaults and checks) and what must say the same (the manual page and the
// README's option table).
#include "capi/kelmora_convert.h"
#include "capi/option_table.h"
#include "cli/options.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <getopt.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using capi::ConversionOption;
using capi::OptionKind;

// The command line with `arguments` before a SOURCE and a TARGET, read in this process.
cli::CommandLine commandLine(std::vector<std::string> arguments) {
    // The program name goes first as argv[0] and the two paths go last, so the parser always has
    // the SOURCE and TARGET it requires and only the arguments under test vary.
    arguments.insert(arguments.begin(), "kelmora-convert");
    arguments.insert(arguments.end(), {"a.png", "a.jpg"});
    // The pointers point into the strings of `arguments` itself, which lives until this function
    // returns, so they stay valid for the whole parse.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // The count passed excludes this trailing null, as a C main's argc does.
    argv.push_back(nullptr);
    // getopt starts afresh.
    optind = 0;
    return cli::parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

kelmora_options defaults() {
    kelmora_options options;
    kelmora_options_init(&options);
    return options;
}

// The C API's answer to these options: KELMORA_INVALID_ARGUMENTS where it refuses them, else
// KELMORA_SOURCE_UNREADABLE for the empty bytes it is given.
kelmora_result libraryAnswer(const kelmora_options& options) {
    // The output buffer starts zeroed and is freed on every path, whatever code comes back.
    kelmora_buffer jpeg{};
    const unsigned char nothing = 0;
    // A readable one-byte object with a length of 0 is passed, so options that pass the checks can
    // only fail on the empty source.
    const kelmora_result result = kelmora_convert_memory(&nothing, 0, &options, &jpeg);
    kelmora_buffer_free(&jpeg);
    return result;
}

// The pointers keep the table's order. An empty result means the table has no option of that kind,
// which the first test refuses.
std::vector<const ConversionOption*> optionsOfKind(OptionKind kind) {
    std::vector<const ConversionOption*> found;
    for (const ConversionOption& option : capi::conversionOptions()) {
        if (option.kind == kind) {
            found.push_back(&option);
        }
    }
    return found;
}

// An option named "quality" with the value "90" gives "--quality=90".
std::string longForm(const ConversionOption& option, const std::string& value) {
    return std::string("--") + option.name + "=" + value;
}

// Each kind needs at least one option, or the per-kind tests below would loop over nothing and
// pass.
TEST(OptionTable, EveryKindOfOptionIsInTheTable) {
    for (const OptionKind kind : {OptionKind::Set, OptionKind::Clear, OptionKind::Number,
                                  OptionKind::Choice, OptionKind::Colour, OptionKind::Box}) {
        // The kind is printed as its number when it has no option.
        EXPECT_FALSE(optionsOfKind(kind).empty()) << static_cast<int>(kind);
    }
}

// The command line and the C API take the same numbers: both ends of the range, and nothing
// past them.
TEST(OptionTable, NumbersAreTakenWithinTheirRangeByTheCommandLineAndTheLibraryAlike) {
    for (const ConversionOption* option : optionsOfKind(OptionKind::Number)) {
        SCOPED_TRACE(option->name);
        const std::string range =
            "from " + std::to_string(option->lowest) + " to " + std::to_string(option->highest);
        // For a range of 1 to 100, 1 and 100 must be taken and 0 and 101 refused.
        const struct {
            int value;
            bool taken;
        } cases[] = {{option->lowest, true},
                     {option->highest, true},
                     {option->lowest - 1, false},
                     {option->highest + 1, false}};
        for (const auto& c : cases) {
            const std::string value = std::to_string(c.value);
            // Each value is tried as one long argument and, where the option has a short name, as
            // two arguments such as "-q" "90"; the brace form builds the two-character string from
            // '-' and the letter.
            std::vector<std::vector<std::string>> forms = {{longForm(*option, value)}};
            if (option->shortName != 0) {
                forms.push_back({std::string{'-', option->shortName}, value});
            }
            for (const std::vector<std::string>& form : forms) {
                const cli::CommandLine line = commandLine(form);
                if (c.taken) {
                    EXPECT_EQ(line.error, "") << form[0];
                    // The pointer to member reads the same kelmora_options field that the C API
                    // check below is given.
                    EXPECT_EQ(line.options.conversion.*option->field, c.value) << form[0];
                } else {
                    // The error must quote both the range and the refused text, e.g. "from 1 to
                    // 100, not '0'".
                    EXPECT_NE(line.error.find(range + ", not '" + value + "'"), std::string::npos)
                        << line.error;
                }
            }
            kelmora_options options = defaults();
            options.*option->field = c.value;
            const kelmora_result answer = libraryAnswer(options);
            // Taken values get past the argument checks and fail only on the empty source; refused
            // ones stop at the checks.
            EXPECT_EQ(answer.code, c.taken ? KELMORA_SOURCE_UNREADABLE : KELMORA_INVALID_ARGUMENTS)
                << value;
            if (!c.taken) {
                // The library's reason must name the range, but it is not held to quote the value.
                EXPECT_NE(std::string(answer.reason).find(range), std::string::npos)
                    << answer.reason;
            }
        }
        // "1x" begins with a digit, so a reader that stopped at the first non-digit would take 1;
        // it must be refused with the same wording instead.
        const cli::CommandLine notANumber = commandLine({longForm(*option, "1x")});
        EXPECT_NE(notANumber.error.find(range + ", not '1x'"), std::string::npos);
    }
}

// Each choice sets both its fields; a pair that is none of them is refused by both, with the
// same reason, which names every choice.
TEST(OptionTable, ChoicesAreTheOnlyValuesEitherTakes) {
    for (const ConversionOption* option : optionsOfKind(OptionKind::Choice)) {
        SCOPED_TRACE(option->name);
        // Each choice's name must set both fields of its pair, and the C API must take that pair.
        for (const capi::OptionChoice& choice : option->choices) {
            const cli::CommandLine line = commandLine({longForm(*option, choice.name)});
            EXPECT_EQ(line.error, "");
            EXPECT_EQ(line.options.conversion.*option->field, choice.first);
            EXPECT_EQ(line.options.conversion.*option->second, choice.second);
            EXPECT_EQ(libraryAnswer(line.options.conversion).code, KELMORA_SOURCE_UNREADABLE);
        }
        kelmora_options none = defaults();
        // The test relies on no choice having the pair 9 and 9.
        none.*option->field = 9;
        none.*option->second = 9;
        const kelmora_result answer = libraryAnswer(none);
        EXPECT_EQ(answer.code, KELMORA_INVALID_ARGUMENTS);
        const cli::CommandLine line = commandLine({longForm(*option, "9x9")});
        // The whole error must equal the library's reason word for word, not merely resemble it.
        EXPECT_EQ(line.error, answer.reason);
        for (const capi::OptionChoice& choice : option->choices) {
            EXPECT_NE(line.error.find(choice.name), std::string::npos) << line.error;
        }
    }
}

TEST(OptionTable, ColoursAreTakenByNameOrAsHexadecimal) {
    for (const ConversionOption* option : optionsOfKind(OptionKind::Colour)) {
        SCOPED_TRACE(option->name);
        // For a colour, `field` is a flag that is 0 by default and becomes 1 when a colour is
        // given; the colour itself goes to the separate `colour` member.
        EXPECT_EQ(defaults().*option->field, 0);
        for (const capi::OptionChoice& choice : option->choices) {
            const cli::CommandLine line = commandLine({longForm(*option, choice.name)});
            EXPECT_EQ(line.error, "");
            EXPECT_EQ(line.options.conversion.*option->field, 1);
            EXPECT_EQ(line.options.conversion.*option->colour, static_cast<unsigned>(choice.first));
        }
        const cli::CommandLine hex = commandLine({longForm(*option, "#a0B0c0")});
        EXPECT_EQ(hex.error, "");
        EXPECT_EQ(hex.options.conversion.*option->field, 1);
        // The mixed-case digits read as 0xa0b0c0, so case does not matter.
        EXPECT_EQ(hex.options.conversion.*option->colour, 0xa0b0c0u);
        // The refused values are an unknown name, a digit that is not hexadecimal, seven digits,
        // six digits with no '#', and nothing at all.
        for (const char* refused : {"red", "#12345g", "#1234567", "a0b0c0", ""}) {
            const cli::CommandLine line = commandLine({longForm(*option, refused)});
            EXPECT_NE(line.error.find(std::string(", not '") + refused + "'"), std::string::npos)
                << line.error;
            for (const capi::OptionChoice& choice : option->choices) {
                EXPECT_NE(line.error.find(choice.name), std::string::npos) << line.error;
            }
        }
    }
}

// A box needs both sides, each at least the least; none at all is the default.
TEST(OptionTable, BoxesNeedBothSidesWithinTheirRange) {
    for (const ConversionOption* option : optionsOfKind(OptionKind::Box)) {
        SCOPED_TRACE(option->name);
        // The table's lowest value is the least each side may be.
        const int least = option->lowest;
        const std::string side = std::to_string(least);
        const cli::CommandLine line = commandLine({longForm(*option, side + "x" + side)});
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.options.conversion.*option->field, least);
        EXPECT_EQ(line.options.conversion.*option->second, least);
        const std::string below = std::to_string(least - 1);
        // Were the least 16, these would be "15x16", "16x15", "16", "16x" and "16x16x16".
        for (const std::string& refused : {below + "x" + side, side + "x" + below, side, side + "x",
                                           side + "x" + side + "x" + side}) {
            EXPECT_NE(commandLine({longForm(*option, refused)}).error.find(", not '" + refused),
                      std::string::npos)
                << refused;
        }
        const struct {
            int first;
            int second;
            bool taken;
        } cases[] = {{0, 0, true},      {least, least, true},      {least, 0, false},
                     {0, least, false}, {least - 1, least, false}, {least, -1, false}};
        for (const auto& c : cases) {
            kelmora_options options = defaults();
            options.*option->field = c.first;
            options.*option->second = c.second;
            EXPECT_EQ(libraryAnswer(options).code,
                      c.taken ? KELMORA_SOURCE_UNREADABLE : KELMORA_INVALID_ARGUMENTS)
                << c.first << "x" << c.second;
        }
    }
}

// A switch turns its field from its default to the other value, and takes no value itself.
TEST(OptionTable, SwitchesTurnTheirFieldFromItsDefault) {
    for (const OptionKind kind : {OptionKind::Set, OptionKind::Clear}) {
        // Set turns its field from 0 to 1 and Clear from 1 to 0, so each default must be the other
        // value, 1 - turnedTo.
        const int turnedTo = kind == OptionKind::Set ? 1 : 0;
        for (const ConversionOption* option : optionsOfKind(kind)) {
            SCOPED_TRACE(option->name);
            EXPECT_EQ(defaults().*option->field, 1 - turnedTo);
            std::vector<std::vector<std::string>> forms = {{std::string("--") + option->name}};
            if (option->shortName != 0) {
                forms.push_back({std::string{'-', option->shortName}});
            }
            for (const std::vector<std::string>& form : forms) {
                const cli::CommandLine line = commandLine(form);
                EXPECT_EQ(line.error, "");
                EXPECT_EQ(line.options.conversion.*option->field, turnedTo);
            }
            // A value given to a switch is refused with this exact message rather than ignored.
            EXPECT_EQ(commandLine({std::string("--") + option->name + "=1"}).error,
                      std::string("option '--") + option->name + "' takes no value");
        }
    }
}

// The command line's conversion without options is the C API's default, which the C API takes.
TEST(OptionTable, TheDefaultsAreTheLibrarysAndWithinRange) {
    const kelmora_options library = defaults();
    const cli::CommandLine line = commandLine({});
    ASSERT_EQ(line.error, "");
    for (const ConversionOption& option : capi::conversionOptions()) {
        SCOPED_TRACE(option.name);
        EXPECT_EQ(line.options.conversion.*option.field, library.*option.field);
        // Only pair-valued options have a second field; for the others it is null and is skipped.
        if (option.second != nullptr) {
            EXPECT_EQ(line.options.conversion.*option.second, library.*option.second);
        }
        if (option.kind == OptionKind::Number) {
            EXPECT_EQ(library.*option.field, option.byDefault);
        }
        if (option.kind == OptionKind::Choice) {
            EXPECT_EQ(library.*option.field, option.byDefault);
            EXPECT_EQ(library.*option.second, option.secondByDefault);
            // The values text of a choice must say which choice is the default.
            EXPECT_NE(capi::valuesOf(option).find("the default"), std::string::npos);
        }
    }
    // The defaults themselves must pass the C API's checks.
    EXPECT_EQ(libraryAnswer(library).code, KELMORA_SOURCE_UNREADABLE);
}

// ---- what the help, the manual page and the README say of each option ----

QString collapsed(const QString& text) {
    // Turns each run of whitespace into one space and trims the ends, so text wrapped across lines
    // compares with a one-line expectation.
    return text.simplified();
}

// How an option is written with its value: "-q, --quality=N"; in the README, "`-q N`,
// `--quality=N`".
QString written(const ConversionOption& option, bool markdown) {
    const QString value = option.valueName;
    const QString tick = markdown ? "`" : "";
    QStringList forms;
    if (option.shortName != 0) {
        // In plain text the short form has no value, e.g. "-q, --quality=N"; in markdown it
        // carries its own, e.g. "`-q N`, `--quality=N`". An option with no value name is written
        // as just "--name".
        forms << tick + "-" + QChar(option.shortName) +
                     (markdown && !value.isEmpty() ? " " + value : QString()) + tick;
    }
    forms << tick + "--" + option.name + (value.isEmpty() ? QString() : "=" + value) + tick;
    return forms.join(", ");
}

TEST(OptionTable, TheHelpShowsEveryOptionWithItsValues) {
    const QString usage = QString::fromStdString(cli::usage());
    for (const ConversionOption& option : capi::conversionOptions()) {
        SCOPED_TRACE(option.name);
        // Two spaces go before a short name, and six where there is none, so long names start in
        // the column after "-q, ".
        const QString line = QString(option.shortName != 0 ? "  " : "      ") +
                             written(option, false) + " " +
                             QString::fromStdString(capi::describe(option));
        EXPECT_TRUE(collapsed(usage).contains(collapsed(line))) << line.toStdString();
        // The description must contain the same values text that the manual page, the README and
        // the header are held to.
        EXPECT_TRUE(collapsed(line).contains(QString::fromStdString(capi::valuesOf(option))));
    }
    // No line of the help may be longer than 91 characters.
    for (const QString& line : usage.split('\n')) {
        EXPECT_LE(line.size(), 91) << line.toStdString();
    }
}

QString fileText(const QString& path) {
    QFile file(path);
    // A file that fails to open is recorded as a failure but the test goes on with empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// A roff line as it reads: the font macros' words (alternating fonts joined without a space),
// the escapes for a dash, a backslash and the fonts resolved.
QString roffText(const QString& line) {
    QString text = line;
    if (line.startsWith('.')) {
        const qsizetype space = line.indexOf(' ');
        const QString macro = line.mid(1, space < 0 ? -1 : space - 1);
        // Any other request, such as .TP, .SH or .PP, yields nothing.
        if (!QStringList{"B", "I", "R", "BR", "RB", "BI", "IB", "IR", "RI"}.contains(macro)) {
            return {};
        }
        QStringList words;
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        bool quoted = false;
        QString word;
        // The appended space flushes the last word. Quotes are dropped and keep their spaces
        // inside one word.
        for (const QChar c : rest + ' ') {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                if (!word.isEmpty()) {
                    words << word;
                }
                word.clear();
            } else {
                word += c;
            }
        }
        // Single-font macros join their words with spaces, while alternating ones join them with
        // nothing: ".B a b" reads "a b" but ".BR a b" reads "ab".
        text = words.join(macro.size() == 1 ? " " : "");
    }
    // The font escapes go first, and \e becomes a backslash last, so that "\e-" ends as a
    // backslash and a dash instead of being turned into a dash by the \- step.
    text.replace(QRegularExpression(R"(\\f[BIRP])"), "");
    return text.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\");
}

// The manual page's tagged paragraphs (.TP): each tag with the words under it.
std::vector<std::pair<QString, QString>> manualParagraphs() {
    std::vector<std::pair<QString, QString>> paragraphs;
    const QStringList lines =
        fileText(KELMORA_SOURCE_DIR "/packaging/kelmora-convert.1.in").split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The line after .TP is the tag, and `i` skips it so that it is not also added to the
        // body.
        if (lines[i] == ".TP" && i + 1 < lines.size()) {
            paragraphs.emplace_back(roffText(lines[i + 1]), QString());
            ++i;
        } else if (lines[i].startsWith(".SH") || lines[i].startsWith(".PP")) {
            // A section heading or a plain paragraph opens an untagged entry, so its text is not
            // added to the option above it. Lines before the first such request are dropped.
            paragraphs.emplace_back(QString(), QString());
        } else if (!paragraphs.empty()) {
            paragraphs.back().second += roffText(lines[i]) + " ";
        }
    }
    return paragraphs;
}

// The rows of the README's option table: the first cell and the second.
std::vector<std::pair<QString, QString>> readmeRows() {
    std::vector<std::pair<QString, QString>> rows;
    const QStringList lines = fileText(KELMORA_SOURCE_DIR "/README.md").split('\n');
    const qsizetype header = lines.indexOf("| option | what |");
    EXPECT_GE(header, 0) << "the README has no option table";
    // header + 2 skips the separator row. The `header >= 0` check keeps a missing table from being
    // read from the second line. Reading stops at the first line not starting with '|'.
    for (qsizetype i = header + 2; header >= 0 && i < lines.size() && lines[i].startsWith('|');
         ++i) {
        // For "| a | b |" this gives "| a" and "b |", so mid(2) drops the leading "| " and the
        // second cell keeps its trailing pipe, which the contains check below ignores.
        const QStringList cells = lines[i].split(" | ");
        if (cells.size() >= 2) {
            rows.emplace_back(cells[0].mid(2), cells[1]);
        }
    }
    return rows;
}

// Each option once, under its own names, saying the values it takes and its default.
void expectDescribed(const std::vector<std::pair<QString, QString>>& entries, bool markdown) {
    for (const ConversionOption& option : capi::conversionOptions()) {
        SCOPED_TRACE(option.name);
        const QString names = written(option, markdown);
        // A tag must equal the written names exactly once trimmed, and the first match is used.
        const auto found = std::ranges::find_if(
            entries, [&](const auto& entry) { return entry.first.trimmed() == names; });
        // A failed ASSERT returns from this helper, so the options after a missing one go
        // unchecked.
        ASSERT_TRUE(found != entries.end()) << "nothing for " << names.toStdString();
        QString words = collapsed(found->second);
        if (markdown) {
            // Backticks are removed so that values written in code spans still match the plain
            // values text.
            words.remove('`');
        }
        EXPECT_TRUE(words.contains(QString::fromStdString(capi::valuesOf(option))))
            << words.toStdString();
    }
}

// The public header's comments on the fields give each range and choice as the table does.
TEST(OptionTable, TheHeaderGivesEveryRangeAndChoice) {
    QString header = fileText(KELMORA_SOURCE_DIR "/capi/kelmora_convert.h");
    // The comment markers and the asterisks that begin continuation lines become spaces, so a
    // range wrapped over several comment lines reads as one sentence once collapsed.
    header.replace(QRegularExpression(R"(/\*|\*/|\n\s*\*)"), " ");
    header = collapsed(header);
    for (const ConversionOption& option : capi::conversionOptions()) {
        if (option.kind == OptionKind::Number || option.kind == OptionKind::Choice) {
            EXPECT_TRUE(header.contains(QString::fromStdString(capi::valuesOf(option))))
                << option.name;
        }
    }
}

TEST(OptionTable, TheManualPageDescribesEveryOptionWithItsValues) {
    expectDescribed(manualParagraphs(), false);
}

TEST(OptionTable, TheReadmeDescribesEveryOptionWithItsValues) {
    // Markdown gives the README's form of the names, with backticks and the short form's value.
    expectDescribed(readmeRows(), true);
}

} // namespace
} // namespace kelmora
