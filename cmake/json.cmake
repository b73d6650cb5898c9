# hwid_json: Debian's nlohmann-json (header-only) for every front end that writes JSON. On Windows it is
# built without exceptions, so its faults abort instead of throwing, and mingw-w64 finds the header
# beside the host's through a folder that holds nothing else.
add_library(hwid_json INTERFACE)
if(WIN32)
  target_compile_definitions(hwid_json INTERFACE JSON_NOEXCEPTION)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
  file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
  target_include_directories(hwid_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(hwid_json INTERFACE nlohmann_json::nlohmann_json)
endif()
