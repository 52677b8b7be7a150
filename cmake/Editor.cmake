# The editor's build settings and its test in a real X window.

# Where the help menu looks for the installed manual (share/doc/velto under the prefix). Set on the
# one source that reads it, so the rest of the shared code keeps its flags (and its cached objects).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/editor/TopBarActions.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS VELTO_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
