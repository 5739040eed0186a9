# Debian packages, made by CPack (scripts/package.sh):
#   libzelarmt1, libzelarca1, libzelsys1, libzelnlxf1  one shared library each, named after its SONAME
#   libzelarmt-dev   headers, the unversioned .so links, the pkg-config file and the CMake package
#   zelarmt          the command-line tool and its man page
#   python3-zelarmt  the Python package zelarmt (python/), when it is built (ZELARMT_BUILD_PYTHON)
# The packages install under CMAKE_INSTALL_PREFIX, which scripts/package.sh sets to /usr; the libraries then
# land in /usr/lib/<multiarch> and carry no run path (ZELARMT_RELOCATABLE is off there).
#
# The packager sets the fields that name where the project lives and who packaged it (the defaults are
# placeholders): CPACK_DEBIAN_PACKAGE_MAINTAINER, CPACK_DEBIAN_PACKAGE_HOMEPAGE, CPACK_DEBIAN_PACKAGE_SOURCE,
# ZELARMT_DEBIAN_UPSTREAM_SOURCE and the Debian revision CPACK_DEBIAN_PACKAGE_RELEASE (the packages' version is
# PROJECT_VERSION-revision, e.g. 1.0.0-1).

set(zelarmt_library_packages libzelarmt1 libzelarca1 libzelsys1 libzelnlxf1)
set(zelarmt_packages ${zelarmt_library_packages} libzelarmt-dev zelarmt)
if(ZELARMT_BUILD_PYTHON)
  list(APPEND zelarmt_packages python3-zelarmt)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the zelarmt developers <maintainers@zelarmt.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zelarmt.invalid/" CACHE STRING "Homepage field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_SOURCE "zelarmt" CACHE STRING "Source field of the Debian packages: the source package")
set(ZELARMT_DEBIAN_UPSTREAM_SOURCE "${CPACK_DEBIAN_PACKAGE_HOMEPAGE}" CACHE STRING
  "Where the upstream source is fetched from: the Source field of the packages' copyright file")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages (their version is ${PROJECT_VERSION}-revision)")

# The copyright file, machine-readable (DEP-5), made from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zelarmt_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" zelarmt_copyright_line "${zelarmt_license}")
set(ZELARMT_DEBIAN_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n+" "" zelarmt_license_text "${zelarmt_license}")
string(STRIP "${zelarmt_license_text}" zelarmt_license_text)
string(REGEX REPLACE "\n\n" "\n.\n" zelarmt_license_text "${zelarmt_license_text}")
string(REGEX REPLACE "\n" "\n " ZELARMT_DEBIAN_LICENSE_TEXT " ${zelarmt_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

# The Debian changelog every package of a non-native version carries.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)

foreach(package IN LISTS zelarmt_packages)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()
# The upstream changelog, under the name Debian gives it.
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzelarmt-dev
  COMPONENT libzelarmt-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelarmt)
set(CPACK_PACKAGE_VENDOR "the zelarmt developers")
# No summary for all: each package's description starts with its own short one. CPack's Debian generator puts
# the common summary before each description unless it is CPack's own default, which it would otherwise take
# from the project's description; so the default is given.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${zelarmt_packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies on the system's libraries come from dpkg-shlibdeps; the runtime packages declare what they provide.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds the project's own libraries, which no installed package holds yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/platform/zelarca ${PROJECT_BINARY_DIR}/platform/zelsys
  ${PROJECT_BINARY_DIR}/platform/zelnlxf)
# Each library package carries its shlibs file (>= the version, so that a point release satisfies dependents) and
# its symbols file (cmake/debian/*.symbols), which dpkg-shlibdeps prefers; both are written here, not by CPack.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each package's extended description: what the project is, then what the package holds.
string(CONCAT zelarmt_about "zelarmt keeps fourteen geometry value types (vectors, matrices, linear\n"
  "and non-linear transforms, an angle) as typed, versioned, length-prefixed\n"
  "records in a binary archive, exact to the bit.\n")
string(CONCAT CPACK_COMPONENT_LIBZELSYS1_DESCRIPTION "system service of the zelarmt geometry archives\n" "${zelarmt_about}"
  "This package holds the system service it sits on: memory blocks, byte\n"
  "vectors, cleanup.")
string(CONCAT CPACK_COMPONENT_LIBZELARCA1_DESCRIPTION "archive service of the zelarmt geometry archives\n" "${zelarmt_about}"
  "This package holds the archive service it sits on: archive objects,\n"
  "archive files and their checks.")
string(CONCAT CPACK_COMPONENT_LIBZELNLXF1_DESCRIPTION "non-linear transform service of the zelarmt geometry archives\n" "${zelarmt_about}"
  "This package holds the non-linear transform service it sits on, which\n"
  "makes and releases the lists of the polynomial and deformable transforms.")
string(CONCAT CPACK_COMPONENT_LIBZELARMT1_DESCRIPTION "archive records for geometry values - shared library\n" "${zelarmt_about}"
  "This package holds the shared library, libzelarmt.so.1.")
string(CONCAT CPACK_COMPONENT_LIBZELARMT-DEV_DESCRIPTION "archive records for geometry values - development files\n" "${zelarmt_about}"
  "This package holds what building against it needs: the C and C++\n"
  "headers, the unversioned library links, a pkg-config file and a CMake\n"
  "package.")
string(CONCAT CPACK_COMPONENT_ZELARMT_DESCRIPTION "tool to write, show, check and convert geometry value archives\n" "${zelarmt_about}"
  "This package holds the zelarmt tool, which writes a sample archive and\n"
  "dumps, checks and converts archives, and its manual page.")
set(CPACK_COMPONENT_LIBZELARCA1_DEPENDS libzelsys1)
set(CPACK_COMPONENT_LIBZELNLXF1_DEPENDS libzelsys1)
set(CPACK_COMPONENT_LIBZELARMT1_DEPENDS libzelarca1 libzelsys1 libzelnlxf1)
set(CPACK_COMPONENT_LIBZELARMT-DEV_DEPENDS ${zelarmt_library_packages})
set(CPACK_COMPONENT_ZELARMT_DEPENDS ${zelarmt_library_packages})
string(CONCAT CPACK_COMPONENT_PYTHON3-ZELARMT_DESCRIPTION "archive records for geometry values - Python 3 package\n" "${zelarmt_about}"
  "This package holds the Python 3 package zelarmt, which reads and writes\n"
  "archives through the library, with numpy arrays for the numbers.")
set(CPACK_COMPONENT_PYTHON3-ZELARMT_DEPENDS ${zelarmt_library_packages})
foreach(package IN LISTS zelarmt_library_packages)
  string(TOUPPER ${package} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs)
  # The loader's cache is refreshed by a trigger, not by maintainer scripts.
  string(REGEX REPLACE "^lib(.*)1$" "\\1" library ${package})
  file(WRITE ${PROJECT_BINARY_DIR}/debian/${package}/shlibs "lib${library} 1 ${package} (>= ${PROJECT_VERSION})\n")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${package}.symbols ${PROJECT_BINARY_DIR}/debian/${package}/symbols
    COPYONLY)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_BINARY_DIR}/debian/${package}/shlibs ${PROJECT_BINARY_DIR}/debian/${package}/symbols)
endforeach()
set(CPACK_DEBIAN_LIBZELARMT-DEV_PACKAGE_NAME libzelarmt-dev)
set(CPACK_DEBIAN_LIBZELARMT-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ZELARMT_PACKAGE_NAME zelarmt)
set(CPACK_DEBIAN_ZELARMT_PACKAGE_SECTION utils)
if(ZELARMT_BUILD_PYTHON)
  # The compiled module is built for one interpreter version (its file name says which, e.g. cpython-311), so
  # the package takes that version of python3 and no other, and the numpy the module finds at run time.
  math(EXPR zelarmt_python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON3-ZELARMT_PACKAGE_NAME python3-zelarmt)
  set(CPACK_DEBIAN_PYTHON3-ZELARMT_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON3-ZELARMT_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${zelarmt_python_next_minor}), python3-numpy")
  # The package's Python files are byte-compiled when it is installed and their caches removed with it, by the
  # tools of Debian's interpreter (py3compile and py3clean, from python3-minimal).
  foreach(script postinst prerm)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/python3-zelarmt.${script}
      ${PROJECT_BINARY_DIR}/debian/python3-zelarmt/${script} COPYONLY)
  endforeach()
  set(CPACK_DEBIAN_PYTHON3-ZELARMT_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/python3-zelarmt/postinst ${PROJECT_BINARY_DIR}/debian/python3-zelarmt/prerm)
endif()
# Maintainer scripts executable, the other control files not, whatever their mode in the tree.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack writes no Multi-Arch field: cmake/debian/post-build.cmake adds it to each package (none for "no"), and
# checks each library's symbols file against the library with dpkg-gensymbols (a mismatch fails the packaging).
# python3-zelarmt is "no": its module is loaded only by an interpreter of its own architecture, and python3 is
# not co-installable across architectures, so two architectures of it never meet ("same" would promise what
# cannot happen) and a package of another architecture cannot use it ("foreign" and "allowed" would be wrong).
set(CPACK_ZELARMT_MULTIARCH "libzelarmt1=same;libzelarca1=same;libzelsys1=same;libzelnlxf1=same"
  "libzelarmt-dev=same;zelarmt=foreign;python3-zelarmt=no")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/post-build.cmake)
include(CPack)
