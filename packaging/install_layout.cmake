# Where an installation puts things: the programs in bin/, the mapper scripts and other data in
# share/zu-dezedu/, the man pages in share/man/. The programs find their data relative to their
# own folder, so an installation works wherever it is unpacked.
include(GNUInstallDirs)

set(ZU_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zu-dezedu)
# The data folder as seen from the programs' folder ("../share/zu-dezedu"), for the programs.
file(RELATIVE_PATH ZU_DATA_DIR_FROM_PROGRAM_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/zu-dezedu)

# zu_install_man_page(<page>): installs a man page written in roff, kept beside the program it
# describes, into the section its name ends with (zu-dezedu.1 goes to share/man/man1/). It is
# compressed as Debian wants it: gzip -9 without a name or time stamp, so that the same page
# always gives the same package.
function(zu_install_man_page page)
    get_filename_component(name ${page} NAME)
    get_filename_component(source ${page} ABSOLUTE)
    string(REGEX MATCH "[1-9]$" section ${name})
    if(NOT section)
        message(FATAL_ERROR "The man page ${page} does not end with its section number")
    endif()
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${source}
        VERBATIM)
    add_custom_target(man_page_${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
