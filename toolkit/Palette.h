#pragma once

// The house palette, as ARGB values: the toolkit and the editor draw with these (juce::Colour (argb)).
// Plain numbers rather than juce::Colour objects, so they can be used in constant expressions and
// static initialisers of any translation unit.

#include <juce_graphics/juce_graphics.h>

namespace oruvan::palette
{
inline constexpr juce::uint32 accent         = 0xFFF0A63C; // value arcs, selected marks, slider text
inline constexpr juce::uint32 accentHover    = 0xFFF3B763; // the accent under the mouse
inline constexpr juce::uint32 accentDark     = 0xFFA97728; // disabled arcs, focus and editing outlines
inline constexpr juce::uint32 text           = 0xFFC9CED6; // main text
inline constexpr juce::uint32 textDim        = 0xFF6D7683; // dim text, the combo-box arrow
inline constexpr juce::uint32 textInactive   = 0xFF98A1AD; // inactive popup-menu items
inline constexpr juce::uint32 textHeader     = 0xFFAEB5BF; // section headers and panel titles
inline constexpr juce::uint32 hairline       = 0xFF2E343C; // hairlines, outlines, knob tracks
inline constexpr juce::uint32 fieldFill      = 0xFF1E2228; // fields and buttons
inline constexpr juce::uint32 menuBackground = 0xFF1D2127; // menus and alert windows
inline constexpr juce::uint32 tooltipFill    = 0xFF262B32; // tooltips
inline constexpr juce::uint32 editingFill    = 0xFF101317; // a text field while editing
inline constexpr juce::uint32 deepOutline    = 0xFF0A0C0F; // deep outlines and separator lines
} // namespace oruvan::palette
