#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QLabel;

// The count caption ("12 件"), kept centred where the layout puts it. Its
// width is worked out again only when it can have changed: the caption is
// digits and a suffix, so while its length and face stay, so does its width,
// unless the face's digits differ in width.
class CountCaption
{
public:
    // Takes the label's place, centred in `area`.
    CountCaption(QLabel &label, const QRect &area);

    void show(const QString &caption);
    // Centred in `area` from now on.
    void place(const QRect &area);

private:
    void centre();

    QLabel &label_;
    QPoint centre_;
    // The face the caption was last sized in, and whether its digits are
    // all of one width.
    std::optional<QFont> sizedFont_;
    bool digitsEven_ = false;
};
