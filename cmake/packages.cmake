# SPDX-License-Identifier: MIT
# `make package`: one Debian package per install component. kelmora is the program with its desktop
# integration; kelmora-convert is the converter alone, so that it can be installed without Qt; it
# converts through libkelmora-convert1, whose C API libkelmora-convert-dev lets other programs
# build against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmora)
set(CPACK_PACKAGE_VENDOR "The Kelmora developers")
set(CPACK_PACKAGE_CONTACT "The Kelmora developers <kelmora@users.noreply.github.com>")
# CPack's default version has three parts; ours has four.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kelmora kelmora-convert libkelmora-convert1 libkelmora-convert-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_KELMORA_PACKAGE_NAME kelmora)
# Loaded at run time, where dpkg-shlibdeps cannot see them: Qt's platform plugins, and libtiff
# (when a TIFF is first read, by both programs).
# The captions are Chinese: without a CJK font every one is a row of boxes.
set(CPACK_DEBIAN_KELMORA_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
# The library loads them for the converter; libheif when it first reads a HEIF or AVIF file, libjxl
# a JPEG XL file (the program never does).
set(library_loads)
if(KELMORA_TIFF_PACKAGE)
    string(APPEND CPACK_DEBIAN_KELMORA_PACKAGE_DEPENDS ", ${KELMORA_TIFF_PACKAGE}")
    list(APPEND library_loads ${KELMORA_TIFF_PACKAGE})
endif()
if(KELMORA_HEIF_PACKAGE)
    list(APPEND library_loads ${KELMORA_HEIF_PACKAGE})
endif()
if(KELMORA_JXL_PACKAGE)
    list(APPEND library_loads ${KELMORA_JXL_PACKAGE})
endif()
list(JOIN library_loads ", " CPACK_DEBIAN_LIBKELMORA-CONVERT1_PACKAGE_DEPENDS)
# The library is the project's own: dpkg-shlibdeps is shown where it lies and the dependency on it
# is stated, exact, since the converter and the library are built together.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/capi)
set(CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_DEPENDS "libkelmora-convert1 (= ${PROJECT_VERSION})")
# Wayland desktops get a native window; Qt's dialogs speak the user's language.
set(CPACK_DEBIAN_KELMORA_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_KELMORA_DESCRIPTION [=[place a portrait inside a fixed frame
Kelmora opens a picture and tiles it in an inner canvas that lies inside an
outer canvas showing a full-length figure; a photo shows its top-left 129 x 208
pixels. Arrow buttons move the picture two pixels at a time. Saving captures
the composition as a 24-bit BMP file under the name chosen; a file named
你的图片.BMP in that folder is then converted into 你的图片.jpg beside it.

Bitmaps, JPEG, icons and cursors, GIF and PCX files can be opened. A save that
fails keeps the old file, unless an I/O error strikes while a file with other
links, an ACL or attributes is written in place.]=])

set(CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_NAME kelmora-convert)
set(CPACK_DEBIAN_KELMORA-CONVERT_DESCRIPTION [=[convert pictures into JPEG files
kelmora-convert reads JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF,
HEIF/HEIC, AVIF, JPEG XL, PPM, PGM, PBM, Targa, ICO and CUR pictures, told by
their content, and writes JPEG files.
It reads standard input and writes standard output when asked, converts
batches of any size into a folder (with file lists, kept folders, resuming,
progress, a log and thumbnails), and keeps an existing target whenever a
conversion fails, unless an I/O error strikes while a target with other
links, an ACL or attributes is written in place.

It is the converter that Kelmora's save uses, packaged on its own without Qt.]=])

set(CPACK_DEBIAN_LIBKELMORA-CONVERT1_PACKAGE_NAME libkelmora-convert1)
set(CPACK_DEBIAN_LIBKELMORA-CONVERT1_PACKAGE_SECTION libs)
# Only this package holds a shared library, so only it gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The ldconfig trigger, the symbols file, and maintainer scripts of our own so that CPack adds none that call
# ldconfig themselves.
set(CPACK_DEBIAN_LIBKELMORA-CONVERT1_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/library/triggers ${CMAKE_SOURCE_DIR}/packaging/library/postinst
    ${CMAKE_SOURCE_DIR}/packaging/library/symbols
    ${CMAKE_SOURCE_DIR}/packaging/library/postrm)
set(CPACK_DEBIAN_LIBKELMORA-CONVERT1_DESCRIPTION [=[library to convert pictures into JPEG files
libkelmora-convert converts JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF,
HEIF/HEIC, AVIF, PPM, PGM, PBM and Targa pictures, told by their content,
into JPEG files or into JPEG bytes in memory, as kelmora-convert converts
them, through a small C API.
Every function may be called from several threads at once.

This package holds the shared library.]=])

set(CPACK_DEBIAN_LIBKELMORA-CONVERT-DEV_PACKAGE_NAME libkelmora-convert-dev)
set(CPACK_DEBIAN_LIBKELMORA-CONVERT-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBKELMORA-CONVERT-DEV_PACKAGE_DEPENDS "libkelmora-convert1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBKELMORA-CONVERT-DEV_DESCRIPTION [=[library to convert pictures into JPEG files - development files
libkelmora-convert converts JPEG, BMP, TIFF, PNG, PCX, Photo CD, WebP, GIF,
HEIF/HEIC, AVIF, PPM, PGM, PBM and Targa pictures, told by their content,
into JPEG files or into JPEG bytes in memory, as kelmora-convert converts
them, through a small C API.

This package holds the header, the link to the library and its pkg-config
file.]=])

include(CPack)
