# Third-party libraries, all from Debian packages (deps/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CLI11 REQUIRED)
find_package(SDL2 REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(LIBIDN REQUIRED IMPORTED_TARGET libidn)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)

# Header-only libraries without a CMake package.
# Debian splits cpp-httplib into the header and a compiled library.
find_library(CPP_HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(third_party_httplib INTERFACE)
target_link_libraries(third_party_httplib INTERFACE ${CPP_HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto
                      ZLIB::ZLIB Threads::Threads)
target_compile_definitions(third_party_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)

add_library(third_party_asio INTERFACE)
target_compile_definitions(third_party_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(third_party_asio INTERFACE Threads::Threads)

add_library(third_party_stb INTERFACE)
target_include_directories(third_party_stb SYSTEM INTERFACE /usr/include/stb)

# JPEG reading: the library validates its tables (the single-header decoder does not).
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)

pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)

pkg_check_modules(AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
