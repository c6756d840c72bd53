# rubricon_install_man_page(PAGE COMPONENT): installs a man page compressed,
# as Debian's policy wants it, into the section its file name ends with.
function(rubricon_install_man_page page component)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  # The page names the build's own defaults (@RUBRICON_DEFAULT_REVERSE_HOST@ and the like).
  configure_file(${page} ${CMAKE_CURRENT_BINARY_DIR}/${name} @ONLY)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  # -n keeps the name and time out of the archive, so the same page compresses to the same bytes.
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_CURRENT_BINARY_DIR}/${name} ${compressed}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}
    VERBATIM)
  add_custom_target(man_page_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
