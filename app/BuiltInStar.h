#pragma once
// Putting the built-in star (resource "Star" of type "GIF") into the star
// holder when the star window is created.

class TImage;

// Fills holder with the built-in star. Until the GIF picture class can read
// it, the holder stays empty (and keeps its 105 x 105 size).
void PutBuiltInStar(TImage& holder);
