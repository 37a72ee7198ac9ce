// kelmora-convert: the converter from the command line, for batch conversions and comparisons.
#include "convert/convert_image_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printed for --help and -h; the exit statuses it lists are the ones main returns: 0, 1, 3, 4 and
// 7.
constexpr const char* kUsage =
    "Usage: kelmora-convert [--grayscale] [--quality N] [--no-optimize] [--smoothing N] SOURCE "
    "TARGET\n"
    "\n"
    "Converts SOURCE (JPEG, BMP, TIFF, PNG, PCX or Photo CD, told by its content) into the JPEG\n"
    "file TARGET. The defaults are those of Kelmora's own save: colour, quality 75, optimized\n"
    "Huffman tables, no smoothing. An existing TARGET is replaced only when the new one is\n"
    "complete.\n"
    "\n"
    "  --grayscale     write a one-component JPEG\n"
    "  --quality N     JPEG quality, 1 to 100 (default 75)\n"
    "  --no-optimize   use the standard Huffman tables\n"
    "  --smoothing N   input smoothing, 0 to 100 (default 0)\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 converted; 1 SOURCE does not exist; 3 SOURCE is not a readable picture;\n"
    "4 TARGET could not be written; 7 invalid arguments.\n";

// Takes the whole text as a base-10 whole number: "75x" fails because end stops at 'x', and ""
// fails because end stays at text. The bound of a million keeps the cast to int exact; the real
// ranges are checked by ConvertImageFile.
bool parseNumber(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < -1000000 || parsed > 1000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Every argument error ends here, with the message on standard error and exit status 7.
int invalid(const char* message) {
    std::fprintf(stderr, "kelmora-convert: %s (see --help)\n", message);
    return 7;
}

} // namespace

int main(int argc, char** argv) {
    int grayscale = 0;
    int quality = 75;
    int optimize = 1;
    int smoothing = 0;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    // Arguments are taken in order, and the first one that ends the run decides the result: with
    // "--bogus --help" the unknown option gives status 7 before help is reached.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--grayscale") {
            grayscale = 1;
        } else if (argument == "--no-optimize") {
            optimize = 0;
        } else if (argument == "--quality" || argument == "--smoothing") {
            // The ++i consumes the value, so it is never also taken as a file; the ternary picks
            // whether quality or smoothing receives it.
            if (i + 1 >= argc ||
                !parseNumber(argv[++i], argument == "--quality" ? quality : smoothing)) {
                return invalid((argument + " needs a whole number").c_str());
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return invalid(("unknown option " + argument).c_str());
        } else if (fileCount < 2) {
            files[fileCount++] = argv[i];
        } else {
            return invalid("too many files");
        }
    }
    if (fileCount != 2) {
        return invalid("SOURCE and TARGET are needed");
    }
    const int result =
        kelmora::ConvertImageFile(files[0], files[1], grayscale, quality, optimize, smoothing);
    switch (result) {
    case kelmora::kConverted:
        return 0;
    case kelmora::kSourceMissing:
        std::fprintf(stderr, "kelmora-convert: %s does not exist\n", files[0]);
        return 1;
    case kelmora::kSourceUnreadable:
        std::fprintf(stderr, "kelmora-convert: %s is not a picture that can be read\n", files[0]);
        return 3;
    case kelmora::kTargetNotWritten:
        std::fprintf(stderr, "kelmora-convert: %s could not be written\n", files[1]);
        return 4;
    // Any other result is reported as an out-of-range quality or smoothing, with status 7.
    default:
        return invalid("quality must be 1 to 100 and smoothing 0 to 100");
    }
}
