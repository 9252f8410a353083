#pragma once

#include <QPushButton>

#include <functional>

namespace quorvane {

// The accent-coloured push button. The hover face is switched in the enter and
// leave handlers rather than by a :hover rule, because Qt sends no hover state
// to a disabled button and the face must follow the pointer either way.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr, const QString& text = {},
                           std::function<void()> command = {});

    void on_enter();
    void on_leave();

    // Width of the focus ring drawn in place of the face-coloured border.
    static constexpr int FOCUS_RING_PX = 3;

    // The face colour currently asked for (not counting the pressed face).
    QColor face_colour() const { return face_; }

    // Measured once per text for all buttons: the faces differ only in colour.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_face(const QColor& face);

    QColor face_;
};

}  // namespace quorvane
