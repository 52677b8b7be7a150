# The editor's build settings and its test in a real X window.

# Where the help menu looks for the installed manual (share/doc/velto under the prefix). Set on the
# one source that reads it, so the rest of the shared code keeps its flags (and its cached objects).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/editor/TopBarActions.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS VELTO_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")

# The Standalone under Xvfb, driven by xdotool: window size, help menu, A/B, power, the chain strip.
if(VELTO_BUILD_TESTS AND TARGET Velto_Standalone)
    add_test(NAME editor.standalone_xvfb
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/editor/standalone_xvfb_test.sh $<TARGET_FILE:Velto_Standalone>)
    set_tests_properties(editor.standalone_xvfb PROPERTIES LABELS xvfb TIMEOUT 180)
endif()
