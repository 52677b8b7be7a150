# The two typefaces the editor draws with, compiled into the shared code as binary data, so a
# fresh clone builds without fetching anything (scripts/regenerate-fonts.sh rebuilds the subsets).
juce_add_binary_data(VeltoFonts
    NAMESPACE OruvanFontData
    HEADER_NAME OruvanFontData.h
    SOURCES
        ${CMAKE_SOURCE_DIR}/resources/IBMPlexSans_600SemiBold.ttf
        ${CMAKE_SOURCE_DIR}/resources/IBMPlexMono_400Regular.ttf)
# The data ends up inside the VST3 and LV2 shared objects.
set_target_properties(VeltoFonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Velto PRIVATE VeltoFonts)

# The sRGB tag of the editor's Metal layer is Objective-C++ and exists only on macOS.
if(APPLE)
    target_sources(Velto PRIVATE ${CMAKE_SOURCE_DIR}/toolkit/surface/SRGBLayer_mac.mm)
endif()
