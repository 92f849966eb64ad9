#pragma once
// Start-up and shutdown of the PNG picture: the chunk classes and the
// picture format "PNG".

void RegisterPngUnit();
void UnregisterPngUnit();
// Only the chunk classes, for code that reads PNG streams without the
// picture registry.
void RegisterPngChunkClasses();
