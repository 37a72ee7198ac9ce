// SPDX-License-Identifier: MIT
// kelmora._kelmora: the C API for Python. The conversions run without the GIL, so that threads
// convert at once; the options and the errors take their Python shape in kelmora/__init__.py.
#include <kelmora_convert.h>
#include <mutex>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace {

// The reader's warnings about a damaged source, heard on the converting threads without the GIL.
struct Warnings {
    std::mutex mutex;
    std::vector<std::string> texts;

    static void hear(int kind, const char* text, void* context) {
        if (kind != KELMORA_MESSAGE_DAMAGE) {
            return;
        }
        auto& warnings = *static_cast<Warnings*>(context);
        const std::lock_guard lock(warnings.mutex);
        warnings.texts.emplace_back(text);
    }
};

// The options as the public functions pass them, their types and ranges already checked: every
// field named, so that none is missed.
kelmora_options optionsOf(const py::dict& given, Warnings& warnings) {
    kelmora_options options;
    kelmora_options_init(&options);
    // Refused unless allowed, as Pillow refuses a truncated file; allowed, the warnings return.
    options.strict = given["allow_damaged"].cast<bool>() ? 0 : 1;
    options.on_message = &Warnings::hear;
    options.message_context = &warnings;
    options.quality = given["quality"].cast<int>();
    options.grayscale = given["grayscale"].cast<bool>() ? 1 : 0;
    options.optimize = given["optimize"].cast<bool>() ? 1 : 0;
    options.smoothing = given["smoothing"].cast<int>();
    options.progressive = given["progressive"].cast<bool>() ? 1 : 0;
    options.sample_h = given["sample_h"].cast<int>();
    options.sample_v = given["sample_v"].cast<int>();
    options.keep_metadata = given["keep_metadata"].cast<bool>() ? 1 : 0;
    const py::object background = given["background"];
    if (!background.is_none()) {
        options.has_background = 1;
        options.background_rgb = background.cast<unsigned>();
    }
    options.max_width = given["max_width"].cast<int>();
    options.max_height = given["max_height"].cast<int>();
    options.no_clobber = given["no_clobber"].cast<bool>() ? 1 : 0;
    options.threads = given["threads"].cast<int>();
    return options;
}

py::tuple shaped(const kelmora_result& result, Warnings& warnings) {
    return py::make_tuple(result.code, std::string(result.reason), result.error, result.detail,
                          py::cast(warnings.texts));
}

// A path as the C API takes it: a NUL would end it early and name another file.
std::string pathOf(const py::bytes& path) {
    std::string bytes = path;
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error("embedded null byte");
    }
    return bytes;
}

// (code, reason, errno, detail, warnings) for SOURCE into TARGET, both file-system paths as
// bytes.
py::tuple convertFile(const py::bytes& source, const py::bytes& target, const py::dict& given) {
    const std::string from = pathOf(source);
    const std::string to = pathOf(target);
    Warnings warnings;
    const kelmora_options options = optionsOf(given, warnings);
    kelmora_result result{};
    {
        py::gil_scoped_release released;
        result = kelmora_convert_file(from.c_str(), to.c_str(), &options);
    }
    return shaped(result, warnings);
}

// ((code, reason, errno, detail, warnings), JPEG bytes or None) for a picture's bytes.
py::tuple convertBytes(const py::buffer& data, const py::dict& given) {
    Warnings warnings;
    const kelmora_options options = optionsOf(given, warnings);
    // The buffer is held for the whole conversion, so its memory stays where it is.
    const py::buffer_info view = data.request();
    if (view.ndim > 1 || (view.ndim == 1 && view.strides[0] != view.itemsize)) {
        throw py::value_error("convert_bytes needs contiguous bytes");
    }
    const auto size = static_cast<std::size_t>(view.size) * static_cast<std::size_t>(view.itemsize);
    kelmora_buffer jpeg{};
    kelmora_result result{};
    {
        py::gil_scoped_release released;
        result = kelmora_convert_memory(view.ptr, size, &options, &jpeg);
    }
    py::object written = py::none();
    if (result.code == KELMORA_CONVERTED || result.code == KELMORA_CONVERTED_DAMAGED) {
        written = py::bytes(reinterpret_cast<const char*>(jpeg.data), jpeg.size);
    }
    kelmora_buffer_free(&jpeg);
    return py::make_tuple(shaped(result, warnings), written);
}

} // namespace

PYBIND11_MODULE(_kelmora, module) {
    module.doc() = "libkelmora-convert's C API; use the kelmora package instead";
    module.def("convert_file", &convertFile);
    module.def("convert_bytes", &convertBytes);
    module.def("available_cores", [] { return kelmora_available_cores(); });
    module.attr("library_version") = kelmora_convert_version();
    // The header's numbers, so that Python's names cannot drift from them.
    module.attr("CONVERTED") = KELMORA_CONVERTED;
    module.attr("CONVERTED_DAMAGED") = KELMORA_CONVERTED_DAMAGED;
    module.attr("SOURCE_MISSING") = KELMORA_SOURCE_MISSING;
    module.attr("SOURCE_UNREADABLE") = KELMORA_SOURCE_UNREADABLE;
    module.attr("TARGET_NOT_WRITTEN") = KELMORA_TARGET_NOT_WRITTEN;
    module.attr("INVALID_ARGUMENTS") = KELMORA_INVALID_ARGUMENTS;
    module.attr("DETAIL_NONE") = KELMORA_DETAIL_NONE;
    module.attr("DETAIL_UNKNOWN_FORMAT") = KELMORA_DETAIL_UNKNOWN_FORMAT;
    module.attr("DETAIL_UNSUPPORTED_KIND") = KELMORA_DETAIL_UNSUPPORTED_KIND;
    module.attr("DETAIL_OVER_CAPS") = KELMORA_DETAIL_OVER_CAPS;
    module.attr("DETAIL_DAMAGED") = KELMORA_DETAIL_DAMAGED;
    module.attr("DETAIL_SOURCE_CHANGED") = KELMORA_DETAIL_SOURCE_CHANGED;
}
