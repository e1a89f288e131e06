# What `cmake --install` puts where, and the Debian package CPack makes of
# it (cpack -G DEB in the build folder). Paths follow GNUInstallDirs, so the
# prefix (/usr/local by default, /usr in the package) decides the rest.
include(GNUInstallDirs)

set(G00KIT_DATA ${PROJECT_SOURCE_DIR}/data)

if(TARGET g00kit)
  install(TARGETS g00kit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/g00kit.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${G00KIT_DATA}/completion/g00kit.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME g00kit)
  install(FILES ${G00KIT_DATA}/completion/_g00kit DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  # File managers show g00 sources as pictures through `g00kit thumbnail`.
  install(FILES ${G00KIT_DATA}/g00kit.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()

if(TARGET g00kit-gui)
  install(TARGETS g00kit-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/g00kit-gui.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${G00KIT_DATA}/g00kit-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${G00KIT_DATA}/g00kit.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# libg00kit: the shared library (on Windows the DLL and its import library),
# the static one, the header, g00kit.pc and the CMake package that gives
# g00kit::g00kit to find_package(g00kit).
if(TARGET g00kit_shared)
  include(CMakePackageConfigHelpers)
  set(G00KIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/g00kit)
  install(TARGETS g00kit_shared EXPORT g00kitTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(G00KIT_STATIC_LIBRARY)
    install(FILES ${G00KIT_STATIC_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/libg00kit/g00kit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  install(EXPORT g00kitTargets NAMESPACE g00kit:: DESTINATION ${G00KIT_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/libg00kit/g00kitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/libg00kit/g00kitConfig.cmake INSTALL_DESTINATION ${G00KIT_CMAKE_DIR})
  # Before 1.0 a new minor version may change the interface (docs/api.md).
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/libg00kit/g00kitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/libg00kit/g00kitConfig.cmake ${PROJECT_BINARY_DIR}/libg00kit/g00kitConfigVersion.cmake
          DESTINATION ${G00KIT_CMAKE_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The g00 type, for every program that tells files by their type.
install(FILES ${G00KIT_DATA}/g00kit-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME g00kit.xml)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian looks for the licence under this name.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME g00kit)
set(CPACK_PACKAGE_VENDOR "The g00kit developers")
set(CPACK_PACKAGE_CONTACT "The g00kit developers <g00kit@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert g00 game images into PNG or BMP files")
set(CPACK_PACKAGE_DESCRIPTION
    "g00kit reads game images in the g00 format (full-colour, paletted and composite sources) and writes "
    "ordinary 32-bit BMP or RGBA PNG files. It brings the command-line tool g00kit (with a thumbnailer for "
    "file managers), the C library libg00kit with its header and, where built, the desktop tool g00kit-gui "
    "and the Python module g00kit.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
# The dependencies are what the programs really link, as dpkg-shlibdeps
# finds them (libc, libstdc++, libpng, and GTK where the desktop tool is in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libg00kit.so.0: its shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The Python module, where it is built, needs the interpreter it was compiled
# for, which dpkg-shlibdeps cannot tell (an extension does not link
# libpython); CPack adds what dpkg-shlibdeps finds behind it. Pillow serves
# to_pil(), the plugin and encode() of Pillow images; numpy takes a picture
# without a copy.
if(TARGET g00kit_python)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${G00KIT_PYTHON_DEBIAN_DEPENDS}")
  string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", python3-pil, python3-numpy")
endif()
include(CPack)
