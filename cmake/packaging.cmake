# Debian packages, made by CPack (scripts/package.sh):
#   libzelarmt1, libzelarca1, libzelsys1, libzelnlxf1  one shared library each, named after its SONAME
#   libzelarmt-dev   headers, the unversioned .so links, the pkg-config file and the CMake package
#   zelarmt          the command-line tool and its man page
# The packages install under CMAKE_INSTALL_PREFIX, which scripts/package.sh sets to /usr; the libraries then
# land in /usr/lib/<multiarch> and carry no run path (ZELARMT_RELOCATABLE is off there).

set(zelarmt_library_packages libzelarmt1 libzelarca1 libzelsys1 libzelnlxf1)

foreach(package IN LISTS zelarmt_library_packages ITEMS libzelarmt-dev zelarmt)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} RENAME copyright
    COMPONENT ${package})
endforeach()
install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzelarmt-dev COMPONENT libzelarmt-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelarmt)
set(CPACK_PACKAGE_VENDOR "the zelarmt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${zelarmt_library_packages} libzelarmt-dev zelarmt)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the zelarmt developers <maintainers@zelarmt.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")
# Dependencies on the system's libraries come from dpkg-shlibdeps; the runtime packages declare what they provide.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds the project's own libraries, which no installed package holds yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/platform/zelarca ${PROJECT_BINARY_DIR}/platform/zelsys
  ${PROJECT_BINARY_DIR}/platform/zelnlxf)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENT_LIBZELSYS1_DESCRIPTION "zelarmt platform: the system service (memory blocks, byte vectors, cleanup)")
set(CPACK_COMPONENT_LIBZELARCA1_DESCRIPTION "zelarmt platform: the archive service (archive objects and files)")
set(CPACK_COMPONENT_LIBZELNLXF1_DESCRIPTION "zelarmt platform: the non-linear transform service")
set(CPACK_COMPONENT_LIBZELARMT1_DESCRIPTION "${PROJECT_DESCRIPTION}: the shared library")
set(CPACK_COMPONENT_LIBZELARMT-DEV_DESCRIPTION "${PROJECT_DESCRIPTION}: headers, pkg-config, CMake package")
set(CPACK_COMPONENT_ZELARMT_DESCRIPTION "${PROJECT_DESCRIPTION}: the zelarmt tool")
set(CPACK_COMPONENT_LIBZELARCA1_DEPENDS libzelsys1)
set(CPACK_COMPONENT_LIBZELNLXF1_DEPENDS libzelsys1)
set(CPACK_COMPONENT_LIBZELARMT1_DEPENDS libzelarca1 libzelsys1 libzelnlxf1)
set(CPACK_COMPONENT_LIBZELARMT-DEV_DEPENDS ${zelarmt_library_packages})
set(CPACK_COMPONENT_ZELARMT_DEPENDS ${zelarmt_library_packages})
foreach(package IN LISTS zelarmt_library_packages)
  string(TOUPPER ${package} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
  # The loader's cache is refreshed by a trigger, not by maintainer scripts.
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
endforeach()
set(CPACK_DEBIAN_LIBZELARMT-DEV_PACKAGE_NAME libzelarmt-dev)
set(CPACK_DEBIAN_LIBZELARMT-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ZELARMT_PACKAGE_NAME zelarmt)
set(CPACK_DEBIAN_ZELARMT_PACKAGE_SECTION utils)
include(CPack)
