# Run by CPack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS in cmake/packaging.cmake).
# Each package gets its Multi-Arch field (CPACK_ZELARMT_MULTIARCH: package=value, a field CPack does not
# write; "no", the default, writes none), and each library's symbols file is checked against the library it
# ships with dpkg-gensymbols: a symbol added, removed or of another version fails the packaging until
# cmake/debian/*.symbols is mended.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  set(multiarch "")
  foreach(entry IN LISTS CPACK_ZELARMT_MULTIARCH)
    if(entry MATCHES "^${package}=(.*)$")
      set(multiarch "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(multiarch STREQUAL "")
    message(FATAL_ERROR "${package}: no Multi-Arch value in CPACK_ZELARMT_MULTIARCH")
  endif()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nMulti-Arch: [^\n]*" "" control "${control}")
  if(NOT multiarch STREQUAL "no")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*)" "\\1\\2\nMulti-Arch: ${multiarch}" control "${control}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${control}")

  # The loader's cache is refreshed by the ldconfig trigger (cmake/debian/triggers): the maintainer scripts
  # that CPack adds to call ldconfig go.
  if(EXISTS "${tree}/DEBIAN/triggers")
    foreach(script postinst postrm)
      if(EXISTS "${tree}/DEBIAN/${script}")
        file(READ "${tree}/DEBIAN/${script}" text)
        string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${text}")
        if(rest STREQUAL "")
          file(REMOVE "${tree}/DEBIAN/${script}")
        endif()
      endif()
    endforeach()
  endif()

  if(EXISTS "${tree}/DEBIAN/symbols")
    string(REGEX MATCH "\nVersion: ([^\n]*)" version_line "${control}")
    file(GLOB_RECURSE libraries "${tree}/*.so.[0-9]*")
    set(arguments "")
    foreach(library IN LISTS libraries)
      list(APPEND arguments "-e${library}")
    endforeach()
    execute_process(COMMAND dpkg-gensymbols -q -c4 -p${package} -v${CMAKE_MATCH_1} -P${tree}
                            -I${tree}/DEBIAN/symbols -O${deb}.symbols ${arguments}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE "${deb}.symbols")
    if(NOT status EQUAL 0)
      file(REMOVE_RECURSE "${tree}")
      message(FATAL_ERROR "${package}: the symbols file differs from the library's symbols "
        "(mend cmake/debian/${package}.symbols):\n${output}")
    endif()
  endif()

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
