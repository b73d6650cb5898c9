# The C library for the vendor's software: mvhwid.dll with its import library, and a static library
# that holds the whole derivation, the report and the licence check.
add_library(mvhwid_library_core STATIC library_core.cpp)
target_include_directories(mvhwid_library_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mvhwid_library_core PUBLIC mvhwid_console licence PRIVATE hwid_warnings hwid_lean)

if(WIN32)
  add_library(mvhwid_dll SHARED mvhwid_library.cpp)
  set_target_properties(mvhwid_dll PROPERTIES OUTPUT_NAME mvhwid PREFIX "" IMPORT_PREFIX lib)
  target_compile_definitions(mvhwid_dll PRIVATE MVHWID_BUILDING_DLL)
  # The C++ runtime goes inside, so that the DLL imports only Windows system DLLs.
  target_link_options(mvhwid_dll PRIVATE -static -s)
  target_link_libraries(mvhwid_dll PRIVATE lean_runtime mvhwid_library_core fingerprint hwid_warnings hwid_lean)
  target_include_directories(mvhwid_dll PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endif()

add_library(mvhwid_static STATIC mvhwid_library.cpp $<TARGET_OBJECTS:fingerprint>)
set_target_properties(mvhwid_static PROPERTIES OUTPUT_NAME mvhwid)
target_compile_definitions(mvhwid_static PUBLIC MVHWID_STATIC)
target_include_directories(mvhwid_static PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
foreach(part mvhwid_library_core mvhwid_console licence fingerprint export mvhwid_file text)
  target_include_directories(mvhwid_static PRIVATE $<TARGET_PROPERTY:${part},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_link_libraries(mvhwid_static PRIVATE hwid_warnings hwid_lean)
if(WIN32)
  # A C program links it with the C driver and -ladvapi32 alone: the lean runtime goes inside, under
  # names of its own, so that no libstdc++ DLL is imported and a C++ caller keeps its own operator new
  # and exceptions.
  target_sources(mvhwid_static PRIVATE $<TARGET_OBJECTS:loader> $<TARGET_OBJECTS:lean_runtime>
                 $<TARGET_OBJECTS:mvhwid_library_core> $<TARGET_OBJECTS:mvhwid_console> $<TARGET_OBJECTS:licence>
                 $<TARGET_OBJECTS:export> $<TARGET_OBJECTS:mvhwid_file> $<TARGET_OBJECTS:text>)
  add_custom_command(TARGET mvhwid_static POST_BUILD
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/private-runtime.sh $<TARGET_FILE:mvhwid_static>
            $<TARGET_OBJECTS:lean_runtime> ${CMAKE_NM} ${CMAKE_OBJCOPY}
    VERBATIM)
  target_link_libraries(mvhwid_static INTERFACE advapi32)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(mvhwid_static PRIVATE mvhwid_library_core)
  target_link_libraries(mvhwid_static INTERFACE OpenSSL::Crypto stdc++)
endif()
