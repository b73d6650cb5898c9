# `cmake --build --preset windows --target package` (and `--preset windows-x86`): a zip with what ships,
# the customer's README and the checksums of all of it.
set(HWID_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
# Each entry: the file, then its name in the zip.
set(hwid_shipped
  $<TARGET_FILE:MorvaneHwidTool> MorvaneHwidTool.exe
  ${CMAKE_SOURCE_DIR}/docs/customer-readme.txt README.txt
  $<TARGET_FILE:mvhwid> mvhwid.exe
  $<TARGET_FILE:mvhwid_dll> mvhwid.dll
  $<TARGET_LINKER_FILE:mvhwid_dll> libmvhwid.dll.a
  $<TARGET_FILE:mvhwid_static> libmvhwid.a
  ${CMAKE_SOURCE_DIR}/headless/mvhwid.h mvhwid.h)
set(copies)
set(names)
list(LENGTH hwid_shipped count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET hwid_shipped ${i} file)
  list(GET hwid_shipped ${j} name)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${file} ${HWID_PACKAGE_DIR}/${name})
  list(APPEND names ${name})
  install(FILES ${HWID_PACKAGE_DIR}/${name} DESTINATION .)
endforeach()
list(JOIN names " " names_text)
add_custom_command(
  OUTPUT ${HWID_PACKAGE_DIR}/SHA256SUMS
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${HWID_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HWID_PACKAGE_DIR}
  ${copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${HWID_PACKAGE_DIR} sh -c "sha256sum ${names_text} > SHA256SUMS"
  DEPENDS MorvaneHwidTool mvhwid mvhwid_dll mvhwid_static ${CMAKE_SOURCE_DIR}/docs/customer-readme.txt
          ${CMAKE_SOURCE_DIR}/headless/mvhwid.h
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${HWID_PACKAGE_DIR}/SHA256SUMS)
install(FILES ${HWID_PACKAGE_DIR}/SHA256SUMS DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MorvaneHwidTool)
# Named for the width of what it holds: a 32-bit program's vendor must not take the 64-bit DLL.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(HWID_PACKAGE_NAME MorvaneHwidTool-${PROJECT_VERSION}-win64)
else()
  set(HWID_PACKAGE_NAME MorvaneHwidTool-${PROJECT_VERSION}-win32)
endif()
set(CPACK_PACKAGE_FILE_NAME ${HWID_PACKAGE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# `cmake --build --preset windows --target sign`: the same zip, from files signed with the certificate
# and key that MVHWID_SIGN_CERT and MVHWID_SIGN_KEY name (unsigned, and saying so, without them).
add_custom_target(sign
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/sign-package.sh ${HWID_PACKAGE_DIR} ${CMAKE_BINARY_DIR}/package
          ${HWID_PACKAGE_NAME}
  DEPENDS package_files
  USES_TERMINAL
  VERBATIM)
