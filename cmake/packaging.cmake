# `cmake --build --preset windows --target package`: a zip with the exe, the customer's README and
# the checksums of both.
set(HWID_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
add_custom_command(
  OUTPUT ${HWID_PACKAGE_DIR}/SHA256SUMS
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HWID_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:MorvaneHwidTool> ${HWID_PACKAGE_DIR}/MorvaneHwidTool.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/customer-readme.txt ${HWID_PACKAGE_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${HWID_PACKAGE_DIR}
          sh -c "sha256sum MorvaneHwidTool.exe README.txt > SHA256SUMS"
  DEPENDS MorvaneHwidTool ${CMAKE_SOURCE_DIR}/docs/customer-readme.txt
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${HWID_PACKAGE_DIR}/SHA256SUMS)

install(FILES ${HWID_PACKAGE_DIR}/MorvaneHwidTool.exe ${HWID_PACKAGE_DIR}/README.txt ${HWID_PACKAGE_DIR}/SHA256SUMS
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MorvaneHwidTool)
set(HWID_PACKAGE_NAME MorvaneHwidTool-${PROJECT_VERSION}-win64)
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
