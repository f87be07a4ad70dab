#pragma once
#include <Qt>

class QWidget;

// Pages are laid out in pixels for the window at its smallest size. An anchored child keeps
// that geometry there and, as the window grows, keeps its distance from the chosen edges:
// anchored left and right it stretches with the width, top and bottom with the height;
// anchored only right (or bottom) it moves along.
void anchor(QWidget* child, Qt::Edges edges);
