# The installed program and its Debian package, built by scripts/package.sh. Off by default, so
# a parent project and the test builds get no install rules and no extra build steps.
#
# The layout under the prefix is fixed, since the launcher packaging/zorvik finds the program
# and the sample catalogues from where it stands itself:
#   bin/zorvik                the launcher, on the PATH
#   libexec/zorvik/zorvik     the program
#   share/zorvik/*.db         the sample catalogues, read-only, copied for each player
option(ZORVIK_PACKAGE "Install rules and the Debian package (cpack -G DEB)" OFF)
if(NOT ZORVIK_PACKAGE)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Svg)
find_program(ZORVIK_SQLITE3 sqlite3 REQUIRED)
find_program(ZORVIK_GZIP gzip REQUIRED)
set(packaging ${ZORVIK_ROOT}/packaging)
set(made ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The sample catalogues, made from data/*.sql as scripts/install.sh makes them; a failed run
# leaves no half-made file behind.
set(samples)
foreach(name Shmot Obkast)
  set(db ${made}/${name}.db)
  add_custom_command(OUTPUT ${db}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${db}.new
    COMMAND ${ZORVIK_SQLITE3} -bail ${db}.new ".read '${ZORVIK_ROOT}/data/${name}.sql'"
    COMMAND ${CMAKE_COMMAND} -E rename ${db}.new ${db}
    DEPENDS ${ZORVIK_ROOT}/data/${name}.sql
    COMMENT "Making the sample catalogue ${name}.db"
    VERBATIM)
  list(APPEND samples ${db})
endforeach()

# The icon files, drawn by the program's own icon code.
add_executable(zorvik_icon_files ${packaging}/IconFiles.cpp)
target_link_libraries(zorvik_icon_files PRIVATE zorvik_gui Qt6::Svg zorvik_common zorvik_strict)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icons ${made}/icons/scalable/zorvik.svg)
foreach(size ${icon_sizes})
  list(APPEND icons ${made}/icons/${size}x${size}/zorvik.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zorvik_icon_files> ${made}/icons
  DEPENDS zorvik_icon_files
  COMMENT "Drawing the icon files"
  VERBATIM)

# Debian wants the manual page and the changelog compressed, without a time stamp inside.
set(compressed)
foreach(file zorvik.1 changelog)
  add_custom_command(OUTPUT ${made}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${packaging}/${file} ${made}/${file}
    COMMAND ${ZORVIK_GZIP} -9nf ${made}/${file}
    DEPENDS ${packaging}/${file}
    VERBATIM)
  list(APPEND compressed ${made}/${file}.gz)
endforeach()

add_custom_target(zorvik_package_files ALL DEPENDS ${samples} ${icons} ${compressed})

# The program and the reader of Paradox tables, which it starts from its own folder.
install(TARGETS zorvik zorvik-paradox-reader RUNTIME DESTINATION libexec/zorvik)
# What strip leaves: the compiler's version notes, of no use to anyone running the program.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program zorvik zorvik-paradox-reader)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/zorvik/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(PROGRAMS ${packaging}/zorvik DESTINATION bin)
install(FILES ${samples} DESTINATION share/zorvik)
install(FILES ${packaging}/zorvik.desktop DESTINATION share/applications)
install(FILES ${packaging}/org.zorvik.zorvik.metainfo.xml DESTINATION share/metainfo)
foreach(size ${icon_sizes})
  install(FILES ${made}/icons/${size}x${size}/zorvik.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${made}/icons/scalable/zorvik.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${made}/zorvik.1.gz DESTINATION share/man/man1)
install(FILES ${made}/changelog.gz ${packaging}/copyright DESTINATION share/doc/zorvik)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zorvik developers <zorvik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "character planner for the online game Larmia")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zorvik plans a character of the online role-playing game Larmia outside"
  "the game: the title and degree levels, the stat points they give, items"
  "put on from an editable item catalogue, powders and mantras cast from a"
  "buff catalogue, and the resulting stat totals and combat values, each"
  "with where it comes from. Presets of levels and stats are kept by name."
  "The interface is in Russian. Each player of the machine gets catalogues"
  "and presets of their own; the sample catalogues come with the package.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A planner for a game rather than a game, so not in games (whose programs live in /usr/games);
# its menu entry is still filed under Game.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the binary, as dpkg-shlibdeps finds them (the window's platform
# plugin for X comes with the Qt GUI library).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The layout was drawn for Liberation Sans; the icon's letter is DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
