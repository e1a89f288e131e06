# The Windows release archive, g00kit-<version>-windows-x86_64.zip: both
# programs (linked statically, so nothing else is needed beside them), the
# licence and a short README for Windows users, and in libg00kit/ the C
# interface for other programs: the DLL, its import library and the header
# with its manual.
#   cmake --build build-windows --target windows_zip
set(G00KIT_ZIP_NAME g00kit-${PROJECT_VERSION}-windows-x86_64)
set(G00KIT_ZIP_FOLDER ${CMAKE_BINARY_DIR}/${G00KIT_ZIP_NAME})
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${G00KIT_ZIP_FOLDER} ${G00KIT_ZIP_FOLDER}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${G00KIT_ZIP_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:g00kit> $<TARGET_FILE:g00kit-gui> ${G00KIT_ZIP_FOLDER}
  # The programs without their debugging information.
  COMMAND ${CMAKE_STRIP} ${G00KIT_ZIP_FOLDER}/$<TARGET_FILE_NAME:g00kit> ${G00KIT_ZIP_FOLDER}/$<TARGET_FILE_NAME:g00kit-gui>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${G00KIT_ZIP_FOLDER}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${G00KIT_ZIP_FOLDER}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${G00KIT_ZIP_FOLDER}/libg00kit
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:g00kit_shared> $<TARGET_LINKER_FILE:g00kit_shared>
          ${PROJECT_SOURCE_DIR}/libg00kit/g00kit.h ${PROJECT_SOURCE_DIR}/docs/api.md ${G00KIT_ZIP_FOLDER}/libg00kit
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${G00KIT_ZIP_FOLDER}/libg00kit/$<TARGET_FILE_NAME:g00kit_shared>
  COMMAND ${CMAKE_COMMAND} -E tar cf ${G00KIT_ZIP_NAME}.zip --format=zip -- ${G00KIT_ZIP_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS g00kit g00kit-gui g00kit_shared
  COMMENT "Packing ${G00KIT_ZIP_NAME}.zip"
  VERBATIM)
