# SPDX-License-Identifier: MIT
# `make package`: one Debian package per install component. kelmora is the program with its desktop
# integration; kelmora-convert is the converter alone, so that it can be installed without Qt.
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
set(CPACK_COMPONENTS_ALL kelmora kelmora-convert)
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
if(KELMORA_TIFF_PACKAGE)
    string(APPEND CPACK_DEBIAN_KELMORA_PACKAGE_DEPENDS ", ${KELMORA_TIFF_PACKAGE}")
    set(CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_DEPENDS ${KELMORA_TIFF_PACKAGE})
endif()
# The converter loads libheif when it first reads a HEIF or AVIF file (the program never does).
if(KELMORA_HEIF_PACKAGE)
    if(CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_DEPENDS)
        string(APPEND CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_DEPENDS ", ${KELMORA_HEIF_PACKAGE}")
    else()
        set(CPACK_DEBIAN_KELMORA-CONVERT_PACKAGE_DEPENDS ${KELMORA_HEIF_PACKAGE})
    endif()
endif()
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
kelmora-convert reads JPEG, 24-bit BMP, TIFF, PNG, PCX and Photo CD pictures,
told by their content, and writes baseline JPEG files. It reads standard input
and writes standard output when asked, converts many files at once into a
folder, and keeps an existing target whenever a conversion fails, unless an I/O
error strikes while a target with other links, an ACL or attributes is written
in place.

It is the converter that Kelmora's save uses, packaged on its own without Qt.]=])

include(CPack)
