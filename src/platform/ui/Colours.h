#pragma once
#include <QColor>

// The colours that tell the roles of catalogue values apart, the same in the requirement
// views, the grids, their legends and the item editor.
namespace Colours {
inline QColor yellow() { return QColor(255, 255, 176); }  // requirements
inline QColor green() { return QColor(128, 255, 128); }   // stat bonuses
inline QColor blue() { return QColor(176, 197, 255); }    // other bonuses
inline QColor lilac() { return QColor(255, 185, 250); }   // the type and a buff's special columns
inline QColor pink() { return QColor(255, 185, 255); }    // a buff's kinship
}
