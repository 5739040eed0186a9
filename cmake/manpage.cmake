# The tool's man page, made from its --help by help2man, gzipped as Debian
# installs man pages; without help2man the tool has none.
find_program(ZELARMT_HELP2MAN help2man)
if(ZELARMT_HELP2MAN)
  set(zelarmt_man_page ${PROJECT_BINARY_DIR}/man/zelarmt.1)
  add_custom_command(OUTPUT ${zelarmt_man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${ZELARMT_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            "--name=${PROJECT_DESCRIPTION}" --output=${zelarmt_man_page} $<TARGET_FILE:zelarmt_tool>
    COMMAND gzip -9nf ${zelarmt_man_page}
    DEPENDS zelarmt_tool
    COMMENT "Man page of zelarmt from its --help")
  add_custom_target(zelarmt_man_page ALL DEPENDS ${zelarmt_man_page}.gz)
  install(FILES ${zelarmt_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zelarmt)
else()
  message(STATUS "help2man not found: no man page for the tool")
endif()
