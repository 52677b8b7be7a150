#pragma once

// The editor's cost on the message thread: full repaints at the design size and at twice that
// (software renderer), the backdrop's rebuild at the largest pixel size, and the message thread's
// share of one core while the editor idles with audio running.

namespace velto::bench
{
void printEditorCost (bool quick);
} // namespace velto::bench
