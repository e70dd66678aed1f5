# Libraries of the spectrum file readers and the mzML writer: a streaming XML reader, archives
# and compressed streams, MS-Numpress decoding, and SHA-1 for the indexed mzML checksum.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
# Debian's libmsnumpress-dev ships neither a pkg-config file nor a CMake package.
find_path(MSNUMPRESS_INCLUDE_DIR MSNumpress.hpp PATH_SUFFIXES libmsnumpress REQUIRED)
find_library(MSNUMPRESS_LIBRARY msnumpress REQUIRED)
add_library(veltrane_format_libs INTERFACE)
target_include_directories(veltrane_format_libs SYSTEM INTERFACE ${MSNUMPRESS_INCLUDE_DIR})
target_link_libraries(veltrane_format_libs INTERFACE PkgConfig::LIBXML2 PkgConfig::LIBARCHIVE
                      PkgConfig::LIBCRYPTO ${MSNUMPRESS_LIBRARY})
# Whole-buffer inflate of the binary arrays (libdeflate-dev) is about twice as fast as zlib's
# streaming one, which is half the time of reading a zlib mzML; without it zlib inflates.
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
find_library(LIBDEFLATE_LIBRARY deflate)
if(LIBDEFLATE_INCLUDE_DIR AND LIBDEFLATE_LIBRARY)
  target_include_directories(veltrane_format_libs SYSTEM INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(veltrane_format_libs INTERFACE ${LIBDEFLATE_LIBRARY})
  target_compile_definitions(veltrane_format_libs INTERFACE VELTRANE_HAVE_LIBDEFLATE=1)
else()
  message(STATUS "libdeflate not found: the binary arrays are inflated by zlib")
endif()
