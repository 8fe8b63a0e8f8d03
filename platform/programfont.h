#pragma once

#include <QFont>
#include <QStringList>

// A Japanese face first in the application's font: digits and Latin letters
// then match the Japanese text beside them, and kanji take their Japanese
// forms whatever the locale.
void useJapaneseFont();

// The face and size a window's captions are laid out in, whatever the
// desktop's font: the places in twips were made for a small face whose line
// is about its size, as IPAPGothic's is, so a face with a taller line (Noto
// Sans CJK's, Meiryo's) comes smaller than asked, its line as tall as that.
// Pixels are logical, so the face grows with the screen's scale.
QFont captionFont(int pixels);

// A face put before the platform's Japanese ones in captions laid out from
// now on, so that a test can lay the windows out in a face the platform
// would not pick; empty for none.
void putCaptionFaceFirst(const QString &family);

// The Japanese UI faces by name, as the platform has them, best first
// (programfont_*.cpp, one picked by the build).
QStringList japaneseFaces();
