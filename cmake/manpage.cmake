# The tool's man page, written by zelarmt_man_page from the same command table
# that makes the tool's --help and `zelarmt help COMMAND`, gzipped as Debian
# installs man pages.
set(zelarmt_man_page ${PROJECT_BINARY_DIR}/man/zelarmt.1)
# The page's date is the release's: the date CHANGELOG.md gives this version
# ("## 1.0.0 (2027-01-02)"); before the release, the day of the build
# (SOURCE_DATE_EPOCH's, when it is set).
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md zelarmt_release_heading REGEX "^## ${PROJECT_VERSION} ")
string(REGEX MATCH "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" zelarmt_release_date "${zelarmt_release_heading}")
if(NOT zelarmt_release_date)
  string(TIMESTAMP zelarmt_release_date "%Y-%m-%d" UTC)
endif()
add_custom_command(OUTPUT ${zelarmt_man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND zelarmt_man_page ${zelarmt_man_page} "${PROJECT_DESCRIPTION}" ${zelarmt_release_date}
  COMMAND gzip -9nkf ${zelarmt_man_page}
  DEPENDS zelarmt_man_page
  COMMENT "Man page of zelarmt from its command table")
add_custom_target(zelarmt_man_page_gz ALL DEPENDS ${zelarmt_man_page}.gz)
install(FILES ${zelarmt_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zelarmt)
# The documents the man page's SEE ALSO names.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/tool.md ${PROJECT_SOURCE_DIR}/docs/records.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT zelarmt)
