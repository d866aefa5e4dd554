// The opening screen: title and credits, the aliens' dialogue that sets up the story, the keys.
#pragma once

struct BITMAP;

// Draws the title screen onto dest, placed by dest's size; does not wait.
void title_screen(BITMAP *dest);
