# Packages made by `cpack` in the build folder (after the build): two Debian packages, kavrios
# (the install's runtime component: programs, content, menu entry, man pages) and kavrios-dev (the
# engine's libraries, headers and CMake package), and one .tar.gz of the whole installed tree.
# Included by the top-level CMakeLists.txt after cmake/install.cmake.
set(CPACK_PACKAGE_NAME kavrios)
set(CPACK_PACKAGE_VENDOR "Kavrios developers")
set(CPACK_PACKAGE_CONTACT "Kavrios developers <maintainers@kavrios.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

# The archive: one tree, every component, as `cmake --install` lays it out.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# Debian: one package per component, each description's first line its summary; the programs'
# library dependencies computed by dpkg-shlibdeps. What they need besides linked libraries is
# named here: the Mesa drivers that SDL loads at run time, the fonts kavrios-content sets text in,
# ffmpeg for recordings.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavrios developers <maintainers@kavrios.example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kavrios.example.org/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kavrios)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libgl1-mesa-dri, libegl-mesa0, fonts-dejavu-core")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "real-time 3D demo with its music, and its tools
Kavrios plays a fixed 261-second sequence of animated 3D scenes, screen
overlays, a particle fountain and star sprites in time with its own synthesized
music, drawn with OpenGL. A setup dialog chooses the screen mode.
.
The package also holds the tools demo makers use: kavrios-capture records the
demo without a display into a video file or PNG frames; ksf lists, renders,
imports and exports the demo's scene files (glTF, OBJ, FBX); kavrios-content
and kavrios-music make the demo's scenes, pictures and music from code.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME kavrios-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "cmake, pkgconf | pkg-config, libgl-dev, libglu1-mesa-dev, libsdl2-dev, libmpg123-dev, libstb-dev, libimgui-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "engine of the Kavrios demo (static libraries and headers)
The scene engine of the Kavrios demo, to build programs of your own on it: the
scene file reader and writer with camera tracks (no OpenGL), the OpenGL scene
renderer, effects (overlays, text, particles, sprites), texture loading, music
and sample playback, and the platform layer with its interactive (SDL2) and
headless back-ends.
.
A CMake package: find_package(Kavrios) gives Kavrios::engine_core,
Kavrios::renderer, Kavrios::effects, Kavrios::textures, Kavrios::sound and the
platform targets. An example program is in /usr/share/doc/kavrios-dev/examples.")
set(CPACK_COMPONENTS_ALL runtime development)

include(CPack)
