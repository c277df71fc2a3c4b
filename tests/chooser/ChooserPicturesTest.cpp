// Pictures of the chooser over a photograph in the selections view, with three applications and
// with one, in a light and a dark palette at scale 1 and 2, saved where a person can look at them;
// a pixel probe catches a panel that draws nothing.

#include "ChooserTestSupport.h"

#include "support/Pictures.h"

#include <QLinearGradient>

using namespace ChooserTest;

namespace {

// Stands in for the selections view showing a photograph: sky over a meadow.
class PhotographView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(0.6, QColor(200, 225, 245));
        sky.setColorAt(0.6001, QColor(90, 150, 60));
        sky.setColorAt(1, QColor(40, 90, 30));
        painter.fillRect(rect().adjusted(80, 20, -80, -20), sky);
    }
};

} // namespace

using ChooserPictures = ChooserFixture;

TEST_F(ChooserPictures, ThreeApplicationsAndOne)
{
    auto* photograph = new PhotographView(selections);
    photograph->resize(selections->size());
    photograph->show();
    const struct {
        const char* name;
        QStringList applications;
        int choice;
    } cases[] = {{"chooser-three", three, 1}, {"chooser-one", three.mid(1, 1), 0}};
    for (const auto& row : cases) {
        show(row.applications);
        controller.setSelectionIndex(row.choice);
        const QImage drawn = VoskTest::drawnAtScale(window, 1.0);
        const QPoint inPanelMargin = view().geometry().topLeft() + QPoint(8, 94);
        EXPECT_LT(qGray(drawn.pixel(inPanelMargin)), qGray(drawn.pixel(inPanelMargin - QPoint(0, 120))))
            << row.name << ": the translucent panel darkens what lies under it";
        EXPECT_TRUE(VoskTest::savePictures(window, QStringLiteral(VOSK_CHOOSER_PICTURES), QString::fromLatin1(row.name))) << row.name;
    }
}
