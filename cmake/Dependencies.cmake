# Every third-party library the build uses, found once. Layers link the
# interface targets fw_deps_<layer> defined at the end.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenCV 4.6 REQUIRED COMPONENTS core imgproc imgcodecs calib3d objdetect videoio dnn)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(NLopt REQUIRED)
find_package(pugixml REQUIRED)
find_package(ZXing 1.4 REQUIRED)
find_package(qpdf REQUIRED)
pkg_check_modules(WEBP    REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LMDB    REQUIRED IMPORTED_TARGET lmdb)
pkg_check_modules(PLIST   REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(TESS    REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(CAIRO   REQUIRED IMPORTED_TARGET cairo cairo-pdf pango pangocairo fontconfig)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBZIP  REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ICU     REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
find_library(HPDF_LIB hpdf REQUIRED)
find_path(HPDF_INCLUDE hpdf.h REQUIRED)
if(FW_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(FW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

add_library(fw_deps_platform INTERFACE)
target_include_directories(fw_deps_platform SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(fw_deps_platform INTERFACE
  ${OpenCV_LIBS} PkgConfig::PLIST PkgConfig::CAIRO PkgConfig::WEBP
  nlohmann_json::nlohmann_json PkgConfig::TESS Threads::Threads
  CURL::libcurl)  # Platform/Network: the URL loading stand-in

add_library(fw_deps_kit INTERFACE)
target_link_libraries(fw_deps_kit INTERFACE
  SQLiteCpp SQLite::SQLite3 PkgConfig::LMDB OpenSSL::Crypto)

add_library(fw_deps_app INTERFACE)
target_link_libraries(fw_deps_app INTERFACE CURL::libcurl OpenSSL::SSL PkgConfig::HTTPLIB)

add_library(fw_deps_model INTERFACE)
target_link_libraries(fw_deps_model INTERFACE PkgConfig::ICU)

add_library(fw_deps_engine INTERFACE)
target_link_libraries(fw_deps_engine INTERFACE NLopt::nlopt)

add_library(fw_deps_scan INTERFACE)
target_link_libraries(fw_deps_scan INTERFACE ZXing::ZXing PkgConfig::POPPLER)  # poppler: pages of imported PDFs

add_library(fw_deps_export INTERFACE)
target_include_directories(fw_deps_export SYSTEM INTERFACE ${HPDF_INCLUDE})
target_link_libraries(fw_deps_export INTERFACE ${HPDF_LIB} qpdf::libqpdf PkgConfig::POPPLER)
