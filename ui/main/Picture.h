#pragma once

#include <QImage>
#include <QWidget>

namespace oru {

// A picture control: shows its picture at its own size, stretched over the whole control, or scaled to
// fit without distortion. An empty picture shows nothing.
class TPicture : public QWidget {
    Q_OBJECT
public:
    TPicture(QWidget* parent, bool stretch);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }
    // Proportional: the picture scaled to fit without distortion, centred.
    void SetProportional(bool proportional);
    // Where the picture is drawn, in the control's coordinates; empty without a picture.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    bool FStretch;
    bool FProportional = false;
};

} // namespace oru
