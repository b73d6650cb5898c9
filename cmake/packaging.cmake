# `cmake --build --preset windows --target package` (and `--preset windows-x86`): two zips. The customers'
# holds what customers and IT staff run, with their README, the fleet recipe and the IT staff's page; the
# vendor's holds the support desk's and the licence signer's commands and the library for the vendor's
# software, with the desk's README and page and the developers' page. Each has the checksums of all it holds.
set(HWID_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
# Where customers mail their files: the customers' README names it. A release sets it; a build without it
# names the address in general words, never a made-up one.
set(HWID_SUPPORT_ADDRESS "" CACHE STRING "The vendor's support address that the customers' README names")
if(HWID_SUPPORT_ADDRESS)
  set(HWID_SUPPORT_TEXT ${HWID_SUPPORT_ADDRESS})
else()
  set(HWID_SUPPORT_TEXT "your vendor's support address")
endif()
configure_file(${CMAKE_SOURCE_DIR}/docs/customer-readme.txt ${CMAKE_BINARY_DIR}/customer-readme.txt @ONLY)
# Each entry: the file, then its name in the zip. The recipe sits beside mvhwid.exe, as it runs.
set(hwid_customer_files
  $<TARGET_FILE:MorvaneHwidTool> MorvaneHwidTool.exe
  ${CMAKE_BINARY_DIR}/customer-readme.txt README.txt
  $<TARGET_FILE:mvhwid> mvhwid.exe
  ${CMAKE_SOURCE_DIR}/docs/fleet/collect-hwid.cmd collect-hwid.cmd
  ${CMAKE_SOURCE_DIR}/docs/fleet/collect-hwid.ps1 collect-hwid.ps1
  ${CMAKE_SOURCE_DIR}/docs/fleet/details.txt details.txt
  ${CMAKE_SOURCE_DIR}/docs/it-staff.txt it-staff.txt)
# The desk's and the developers' pages as they are (Markdown reads as plain text, and a copy cannot fall
# behind them), with the sample export the desk's page shows. A link of theirs to a page this zip does not
# hold keeps its text and loses its target (hwid_ship_pages).
set(hwid_vendor_files
  $<TARGET_FILE:mvhwid-check> mvhwid-check.exe
  $<TARGET_FILE:mvhwid-licence> mvhwid-licence.exe
  ${CMAKE_SOURCE_DIR}/docs/vendor-readme.txt README.txt
  ${CMAKE_BINARY_DIR}/vendor-pages/support-desk.md support-desk.md
  ${CMAKE_BINARY_DIR}/vendor-pages/vendor-developers.md vendor-developers.md
  ${CMAKE_SOURCE_DIR}/docs/sample.mvhwid sample.mvhwid
  $<TARGET_FILE:mvhwid_dll> mvhwid.dll
  $<TARGET_LINKER_FILE:mvhwid_dll> libmvhwid.dll.a
  $<TARGET_FILE:mvhwid_static> libmvhwid.a
  ${CMAKE_SOURCE_DIR}/library/mvhwid.h mvhwid.h)

# Copies each page of docs/ into FOLDER, each Markdown link [text](target) whose target is none of the
# zip's NAMES written as its text alone: a reader of the zip finds no link that leads nowhere. A page's
# change configures again, and a copy is written only when it changes, so the zip is staged again only then.
function(hwid_ship_pages folder)
  cmake_parse_arguments(P "" "" "PAGES;NAMES" ${ARGN})
  foreach(page IN LISTS P_PAGES)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page})
    file(READ ${CMAKE_SOURCE_DIR}/docs/${page} text)
    string(REGEX MATCHALL "\\[[^]]*\\]\\([^)]*\\)" links "${text}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]*)\\)$" "\\1" shown "${link}")
      string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]*)\\)$" "\\2" target "${link}")
      if(NOT target IN_LIST P_NAMES AND NOT target MATCHES "^(https?:|mailto:|#)")
        string(REPLACE "${link}" "${shown}" text "${text}")
      endif()
    endforeach()
    file(WRITE ${folder}/${page}.new "${text}")
    configure_file(${folder}/${page}.new ${folder}/${page} COPYONLY)
  endforeach()
endfunction()
set(hwid_vendor_names)
list(LENGTH hwid_vendor_files count)
foreach(i RANGE 1 ${count} 2)
  if(i LESS count)
    list(GET hwid_vendor_files ${i} name)
    list(APPEND hwid_vendor_names ${name})
  endif()
endforeach()
hwid_ship_pages(${CMAKE_BINARY_DIR}/vendor-pages PAGES support-desk.md vendor-developers.md NAMES ${hwid_vendor_names})

# Named for the width of what they hold: a 32-bit program's vendor must not take the 64-bit DLL.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(hwid_width win64)
else()
  set(hwid_width win32)
endif()
set(HWID_PACKAGE_NAME MorvaneHwidTool-${PROJECT_VERSION}-${hwid_width})
set(HWID_VENDOR_PACKAGE_NAME MorvaneHwidTool-${PROJECT_VERSION}-vendor-${hwid_width})

# Stages one zip's files in HWID_PACKAGE_DIR/COMPONENT with their SHA256SUMS, installed as COMPONENT in
# the one folder FOLDER that the zip holds; TARGETS make them, so that a rebuilt one is staged again.
function(hwid_stage component folder)
  cmake_parse_arguments(S "" "" "TARGETS;FILES" ${ARGN})
  set(dir ${HWID_PACKAGE_DIR}/${component})
  set(copies)
  set(sources)
  set(names)
  list(LENGTH S_FILES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET S_FILES ${i} file)
    list(GET S_FILES ${j} name)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${file} ${dir}/${name})
    list(APPEND sources ${file})
    list(APPEND names ${name})
    install(FILES ${dir}/${name} DESTINATION ${folder} COMPONENT ${component})
  endforeach()
  list(JOIN names " " names_text)
  add_custom_command(
    OUTPUT ${dir}/SHA256SUMS
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} sh -c "sha256sum ${names_text} > SHA256SUMS"
    DEPENDS ${S_TARGETS} ${sources}
    VERBATIM)
  add_custom_target(package_files_${component} ALL DEPENDS ${dir}/SHA256SUMS)
  install(FILES ${dir}/SHA256SUMS DESTINATION ${folder} COMPONENT ${component})
endfunction()
hwid_stage(customer ${HWID_PACKAGE_NAME} TARGETS MorvaneHwidTool mvhwid FILES ${hwid_customer_files})
hwid_stage(vendor ${HWID_VENDOR_PACKAGE_NAME} TARGETS mvhwid-check mvhwid-licence mvhwid_dll mvhwid_static FILES ${hwid_vendor_files})
add_custom_target(package_files ALL DEPENDS package_files_customer package_files_vendor)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MorvaneHwidTool)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL customer vendor)
set(CPACK_ARCHIVE_CUSTOMER_FILE_NAME ${HWID_PACKAGE_NAME})
set(CPACK_ARCHIVE_VENDOR_FILE_NAME ${HWID_VENDOR_PACKAGE_NAME})
set(CPACK_PACKAGE_FILE_NAME ${HWID_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Every time the zips are made here, so that nobody takes them for a release.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/unsigned-package.cmake)
include(CPack)

# `cmake --build --preset windows --target sign`: the same zips, from files signed with the certificate
# and key that MVHWID_SIGN_CERT and MVHWID_SIGN_KEY name (unsigned, and saying so, without them).
add_custom_target(sign
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/sign-package.sh ${HWID_PACKAGE_DIR}/customer ${CMAKE_BINARY_DIR}/package
          ${HWID_PACKAGE_NAME}
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/sign-package.sh ${HWID_PACKAGE_DIR}/vendor ${CMAKE_BINARY_DIR}/package
          ${HWID_VENDOR_PACKAGE_NAME}
  DEPENDS package_files
  USES_TERMINAL
  VERBATIM)
