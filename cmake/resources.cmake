# The Windows program's resources (packaging/windows/nolt.rc.in) and how it is linked: the
# version block from project()'s version, the publisher from the packaging settings below, the
# manifest and the icon; no debug sections, and a link that gives the same bytes for the same
# commit.

# Packaging settings: what the version block and the installers' entry in Settings > Apps name.
# A company's own build sets them (-DNOLT_PUBLISHER=...); empty links are left out.
set(NOLT_PUBLISHER "the nolt authors" CACHE STRING
  "the maker named by the Windows program's version block and its installers")
set(NOLT_HELP_URL "" CACHE STRING "the help link of the installed program in Settings > Apps")
set(NOLT_ABOUT_URL "" CACHE STRING "the publisher's link of the installed program")
# The seconds since 1970 that the program's header carries as its link time: the commit's date
# (scripts/build-windows passes it), so a rebuild of one commit gives the same bytes.
set(NOLT_SOURCE_DATE_EPOCH "" CACHE STRING "the link time written into nolt.exe")

# Resource strings are in double quotes, where a quote is written twice.
string(REPLACE "\"" "\"\"" NOLT_RC_PUBLISHER "${NOLT_PUBLISHER}")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE NOLT_RC_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
string(REPLACE "\"" "\"\"" NOLT_RC_COPYRIGHT "${NOLT_RC_COPYRIGHT}")
set(NOLT_RC_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(NOLT_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(NOLT_ICON ${PROJECT_BINARY_DIR}/nolt.ico)
add_custom_command(OUTPUT ${NOLT_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/windows/icon.py
    ${PROJECT_SOURCE_DIR}/assets/images/logo.png ${NOLT_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/icon.py
    ${PROJECT_SOURCE_DIR}/assets/images/logo.png
  COMMENT "Writing the program's icon nolt.ico"
  VERBATIM)
set(NOLT_MANIFEST ${PROJECT_BINARY_DIR}/nolt.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/nolt.manifest ${NOLT_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/nolt.rc.in ${PROJECT_BINARY_DIR}/nolt.rc
  @ONLY)
target_sources(nolt PRIVATE ${PROJECT_BINARY_DIR}/nolt.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/nolt.rc PROPERTIES
  OBJECT_DEPENDS "${NOLT_ICON};${NOLT_MANIFEST}")
# The resource file is UTF-8, so a publisher's name outside ASCII comes out as written.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

# -s: the static libraries bring debug sections the release program has no use for (about a
# third of its size). The link time comes from SOURCE_DATE_EPOCH, which the linker honours.
target_link_options(nolt PRIVATE -s)
if(NOT NOLT_SOURCE_DATE_EPOCH STREQUAL "")
  set_property(TARGET nolt PROPERTY RULE_LAUNCH_LINK
    "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${NOLT_SOURCE_DATE_EPOCH}")
endif()
