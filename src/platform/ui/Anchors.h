#pragma once
#include <Qt>

class QWidget;

// Pages are laid out in pixels. An anchored child keeps that geometry at its parent's first
// real size and from then on keeps its distance from the chosen edges as the parent grows:
// anchored left and right it stretches with the width, top and bottom with the height;
// anchored only right (or bottom) it moves along.
void anchor(QWidget* child, Qt::Edges edges);
