# Every dependency is a Debian package named in scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(MUJS REQUIRED IMPORTED_TARGET mujs)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)

# MuPDF is linked statically; Debian's archive needs its companions spelt out.
find_library(MUPDF_LIB NAMES libmupdf.a PATHS /usr/lib /usr/lib/x86_64-linux-gnu REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a PATHS /usr/lib /usr/lib/x86_64-linux-gnu REQUIRED)
add_library(corvel_mupdf INTERFACE)
target_link_libraries(corvel_mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB}
  PkgConfig::MUJS PkgConfig::GUMBO PkgConfig::OPENJP2 PkgConfig::JBIG2DEC
  JPEG::JPEG PkgConfig::HARFBUZZ PkgConfig::FREETYPE ZLIB::ZLIB m Threads::Threads)

# Dear ImGui with its GLFW and OpenGL 3 back ends and the FreeType rasteriser.
find_library(IMGUI_LIB NAMES libimgui.a REQUIRED)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
add_library(corvel_imgui INTERFACE)
target_include_directories(corvel_imgui INTERFACE ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
find_library(STB_LIB NAMES libstb.a REQUIRED)
target_link_libraries(corvel_imgui INTERFACE ${IMGUI_LIB} ${STB_LIB} PkgConfig::FREETYPE)
