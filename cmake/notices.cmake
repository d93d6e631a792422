# The linker's map of the program: which objects and archive members went into it. The
# notices packed with the program are written from it (packaging/notices.py), so a library
# added to the link cannot ship without its notice.
set(NOLT_LINK_MAP ${PROJECT_BINARY_DIR}/nolt.map)
target_link_options(nolt PRIVATE "LINKER:-Map=${NOLT_LINK_MAP}")
set_property(TARGET nolt APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/notices.cmake)
