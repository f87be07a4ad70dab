#pragma once
#include <QWidget>
#include <utility>
#include <vector>

class QScrollArea;

// The scrolling content of a requirement view. It takes the area's width, less the vertical
// scroll bar once the rows need one, and its rows and its button stretch to its right edge; a
// display pinned to the right keeps its distance from its row's right edge. So nothing shown
// hides under the bar. The view sets its minimum height, as far as the rows and the button go.
class ViewContent : public QWidget {
public:
    explicit ViewContent(QScrollArea* area);
    void pinRight(QWidget* display);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(QWidget* display, int gap);
    std::vector<std::pair<QWidget*, int>> pinned_;  // with its distance from the right edge
};
