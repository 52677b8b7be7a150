# The Standalone runs our own application class (standalone/VeltoStandaloneApp.cpp): the framework's
# window and device settings, but a clear message and a non-zero exit where no display is reachable.
if(TARGET Velto_Standalone)
    target_sources(Velto_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/standalone/VeltoStandaloneApp.cpp)
    target_compile_definitions(Velto_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/standalone/VeltoStandaloneApp.cpp
        PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endif()
