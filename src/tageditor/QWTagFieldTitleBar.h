#pragma once

// The bar above the tag editor's token field: its title in white over a blue gradient. Main
// thread only.

#include <QWidget>

class QWTagFieldTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit QWTagFieldTitleBar(QWidget* parent = nullptr);

    QString titleString() const { return title; }
    void setTitleString(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title;
};
