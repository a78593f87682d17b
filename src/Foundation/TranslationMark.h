#pragma once

// Marks a text for the translation template where it is looked up later
// (a table, a constant in a header): it stays English here, and the code that
// shows it passes it through `_()` (Foundation/Translation.h).
#define N_(text) text
