#pragma once

class QFont;

// Loads the face of `font` and draws its letters once, off screen: the first window to show
// text pays for finding the face, shaping and rendering the glyphs. Done while the catalogues
// are still opening, it costs the start nothing.
void warmUpText(const QFont& font);
