# What `cmake --install` puts where (GNUInstallDirs, relative to the prefix), in two components:
# - runtime: the programs in bin/ (bin/kavrios is a launcher; the demo itself is libexec/kavrios/
#   kavrios), the generated content in share/kavrios/{scene,texture,music}, the desktop entry, the
#   icons, the man pages, README and licence in share/doc/kavrios;
# - development: the engine's libraries, their headers under include/kavrios and the CMake
#   package Kavrios (lib/cmake/Kavrios), for programs built on the engine.
# Included by the top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_program(KAVRIOS_GZIP gzip REQUIRED)

set(KAVRIOS_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kavrios)
set(KAVRIOS_DEMO_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kavrios)
set(KAVRIOS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kavrios)
set(KAVRIOS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The programs find the installed content (KAVRIOS_BIN_TO_CONTENT, set before the programs) and the
# launcher the demo relative to their own folder, so an installed tree (or an unpacked archive)
# works wherever it lies.
file(RELATIVE_PATH KAVRIOS_BIN_TO_DEMO ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kavrios)

# ---- runtime ------------------------------------------------------------------------------------

# The launcher (build/packaging/kavrios: there it only answers --help and --version, for the man page).
set(KAVRIOS_LAUNCHER ${CMAKE_BINARY_DIR}/packaging/kavrios)
configure_file(${KAVRIOS_PACKAGING_DIR}/kavrios.in ${KAVRIOS_LAUNCHER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
install(PROGRAMS ${KAVRIOS_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS kavrios RUNTIME DESTINATION ${KAVRIOS_DEMO_DIR} COMPONENT runtime)

set(KAVRIOS_INSTALLED_PROGRAMS kavrios-capture ksf kavrios-content kavrios-music)
if(TARGET kavrios-player)
  list(APPEND KAVRIOS_INSTALLED_PROGRAMS kavrios-player)
endif()
install(TARGETS ${KAVRIOS_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The content the build generated (build/content); only the demo's three folders.
foreach(folder scene texture music)
  install(DIRECTORY ${KAVRIOS_CONTENT_DIR}/${folder} DESTINATION ${KAVRIOS_DATA_DIR} COMPONENT runtime)
endforeach()

# The program icon at a desktop menu's sizes, drawn by the content generator.
set(KAVRIOS_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KAVRIOS_ICON_STAMP ${KAVRIOS_ICON_DIR}/hicolor/256x256/apps/kavrios.png)
add_custom_command(
  OUTPUT ${KAVRIOS_ICON_STAMP}
  COMMAND kavrios-content --icons ${KAVRIOS_ICON_DIR}
  DEPENDS kavrios-content
  COMMENT "Drawing the program icon for desktop menus"
  VERBATIM)
add_custom_target(kavrios_icons ALL DEPENDS ${KAVRIOS_ICON_STAMP})
install(DIRECTORY ${KAVRIOS_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT runtime)
install(FILES ${KAVRIOS_PACKAGING_DIR}/kavrios.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT runtime)

# Man pages: help2man turns each program's --help and --version into section 1, with what
# --help leaves out (keys, files, the environment) from packaging/man/PROGRAM.h2m. Compressed as
# Debian installs them. Without help2man the build goes on without them.
find_program(KAVRIOS_HELP2MAN help2man)
if(KAVRIOS_HELP2MAN)
  set(KAVRIOS_MAN_PAGES)
  foreach(program kavrios ${KAVRIOS_INSTALLED_PROGRAMS})
    if(program STREQUAL "kavrios")
      set(executable ${KAVRIOS_LAUNCHER})
      set(depends kavrios ${KAVRIOS_LAUNCHER})
    else()
      set(executable $<TARGET_FILE:${program}>)
      set(depends ${program})
    endif()
    set(include ${KAVRIOS_PACKAGING_DIR}/man/${program}.h2m)
    set(include_depends)
    if(EXISTS ${include})
      set(include_depends ${include})
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/manpage.sh ${KAVRIOS_HELP2MAN} ${executable} ${program} ${include}
              ${CMAKE_BINARY_DIR}/man
      DEPENDS ${depends} ${include_depends} ${CMAKE_SOURCE_DIR}/cmake/manpage.sh
      COMMENT "Writing the man page ${program}.1"
      VERBATIM)
    list(APPEND KAVRIOS_MAN_PAGES ${page}.gz)
  endforeach()
  add_custom_target(kavrios_man_pages ALL DEPENDS ${KAVRIOS_MAN_PAGES})
  install(FILES ${KAVRIOS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
else()
  message(STATUS "help2man not found: no man pages (install help2man)")
endif()

# README and licence; the Debian copyright file and changelog in each package's documentation folder.
set(KAVRIOS_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${KAVRIOS_CHANGELOG}
  COMMAND ${KAVRIOS_GZIP} -9n -c ${KAVRIOS_PACKAGING_DIR}/changelog > ${KAVRIOS_CHANGELOG}
  DEPENDS ${KAVRIOS_PACKAGING_DIR}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(kavrios_changelog ALL DEPENDS ${KAVRIOS_CHANGELOG})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${KAVRIOS_DOC_DIR}
        COMPONENT runtime)
foreach(component runtime development)
  set(folder ${KAVRIOS_DOC_DIR})
  if(component STREQUAL "development")
    set(folder ${KAVRIOS_DOC_DIR}-dev)
  endif()
  install(FILES ${KAVRIOS_PACKAGING_DIR}/copyright ${KAVRIOS_CHANGELOG} DESTINATION ${folder} COMPONENT ${component})
endforeach()

# ---- development --------------------------------------------------------------------------------

# Exported as Kavrios::NAME. The demo's own library (demo/) and the tools' are not part of it.
set(KAVRIOS_ENGINE_LIBRARIES
    kavrios_platform:platform
    kavrios_engine_core:engine_core
    kavrios_engine_render:renderer
    kavrios_effects:effects
    kavrios_textures:textures
    kavrios_sound:sound
    kavrios_resources:resources
    kavrios_imgui_gl2:imgui_gl2
    kavrios_platform_sdl:platform_sdl
    kavrios_platform_headless:platform_headless
    kavrios_platform_null:platform_null)
set(KAVRIOS_EXPORTED_TARGETS)
foreach(entry ${KAVRIOS_ENGINE_LIBRARIES})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 target)
  list(GET entry 1 name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  list(APPEND KAVRIOS_EXPORTED_TARGETS ${target})
endforeach()
install(TARGETS ${KAVRIOS_EXPORTED_TARGETS} EXPORT KavriosTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavrios)

# Headers keep their folders (#include "engine/scene.h"); the back-ends' internals stay out.
install(DIRECTORY engine effects textures sound platform
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavrios COMPONENT development
        FILES_MATCHING PATTERN "*.h"
        REGEX "/platform/backend\\.h$" EXCLUDE
        REGEX "/platform/sdl$" EXCLUDE
        REGEX "/sound/audio$" EXCLUDE
        REGEX "/textures/stbimpl\\.h$" EXCLUDE)

set(KAVRIOS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kavrios)
install(EXPORT KavriosTargets NAMESPACE Kavrios:: DESTINATION ${KAVRIOS_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KavriosConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/KavriosConfig.cmake INSTALL_DESTINATION ${KAVRIOS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/KavriosConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/KavriosConfig.cmake ${CMAKE_BINARY_DIR}/cmake/KavriosConfigVersion.cmake
        DESTINATION ${KAVRIOS_CMAKE_DIR} COMPONENT development)
# libkavrios_resources.a holds pictures, no code, which lintian takes for a stripped library.
install(FILES ${KAVRIOS_PACKAGING_DIR}/kavrios-dev.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kavrios-dev COMPONENT development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavrios-dev/examples
        COMPONENT development)
