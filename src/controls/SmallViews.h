#pragma once

// Two views that layouts use as they are: a thin separator and a plain container. Qt views are
// already top-down, so the flipped view needs no conversion of its own.

#include <QWidget>

// A thin separator line: the whole area in grey 0.8.
class VKLineView : public QWidget {
public:
    explicit VKLineView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A container whose origin is its top-left corner (y grows downwards).
class VKFlippedView : public QWidget {
public:
    explicit VKFlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
    bool isFlipped() const { return true; }
};
