#pragma once

// A Japanese face first in the application's font: digits and Latin letters
// then match the Japanese text beside them, and kanji take their Japanese
// forms whatever the locale.
void useJapaneseFont();
