# The tool's man page, written by zelarmt_man_page from the same command table
# that makes the tool's --help and `zelarmt help COMMAND`, gzipped as Debian
# installs man pages.
set(zelarmt_man_page ${PROJECT_BINARY_DIR}/man/zelarmt.1)
add_custom_command(OUTPUT ${zelarmt_man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND zelarmt_man_page ${zelarmt_man_page} "${PROJECT_DESCRIPTION}"
  COMMAND gzip -9nf ${zelarmt_man_page}
  DEPENDS zelarmt_man_page
  COMMENT "Man page of zelarmt from its command table")
add_custom_target(zelarmt_man_page_gz ALL DEPENDS ${zelarmt_man_page}.gz)
install(FILES ${zelarmt_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zelarmt)
