#pragma once
#include <QSize>
#include <Qt>

class QWidget;

// Pages are laid out in pixels for their design size. An anchored child keeps its distance
// from the chosen edges of its parent when the parent is resized: anchored left and right it
// stretches with the width, top and bottom with the height; anchored only right (or bottom) it
// moves along.
void anchor(QWidget* child, Qt::Edges edges, QSize parentDesignSize = QSize(714, 505));
