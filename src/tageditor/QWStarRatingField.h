#pragma once

// The star rating of the tag editor: five stars, the first n filled for a rating of n. A click on
// a star sets the rating to that star's number (a click on the last filled star takes it back
// by one, so every rating down to none can be set); a click or a key says ratingChanged, a
// rating set by the program says nothing. Digits 0 to 5 set the rating too. Main thread only.

#include <QWidget>

class QWStarRatingField : public QWidget {
    Q_OBJECT
public:
    explicit QWStarRatingField(QWidget* parent = nullptr);

    double rating() const { return value; }
    // Clamped to 0..5; -1 (no files) shows as none.
    void setRating(double rating);
    // The star under x (0 to 4), or -1 outside the stars.
    int starAt(int x) const;
    QRect starRect(int index) const;

    QSize sizeHint() const override;

signals:
    void ratingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void userSetRating(double rating);

    double value = 0.0;
};
