#pragma once

#include <QModelIndex>
#include <QString>

class MessageView;
class QItemSelection;

// How the message list reads to assistive technology: a list of one column
// whose entries are items named by their text, as a stock list view's are.
namespace messageaccess {

// An entry as its row shows it, line breaks as spaces.
QString oneLine(QString text);

// Makes the accessible interfaces of message views, from the first view on.
void install();

// The events a stock list view sends; nothing is sent while no assistive
// technology listens.
void currentChanged(MessageView *view, const QModelIndex &current);
void selectionChanged(MessageView *view, const QItemSelection &selected, const QItemSelection &deselected);

} // namespace messageaccess
