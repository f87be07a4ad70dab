#pragma once
#include <QStringList>

class QWidget;

// Every caption and shown value under `root` that is not whole where it is drawn, one line per
// fault: a text wider than its control leaves for it (a button's text also keeps 4 pixels clear
// of its bevel), or reaching into or past the edge of what the controls around it show, such as
// a scroll area's viewport. Hidden controls are measured too, as they are when shown, but not
// those on a page its page control does not show: it has no size of its own until it is shown.
QStringList cutCaptions(QWidget* root);
