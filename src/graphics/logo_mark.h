#pragma once

#include <QLineF>
#include <QRectF>
#include <QWidget>

namespace quorvane {

// The dial-shaped brand mark of the header (small) and the welcome view (large).
class LogoMark : public QWidget {
    Q_OBJECT

public:
    enum class Size { Small, Large };

    // Where each item of a mark goes, in the mark's own pixel coordinates.
    struct Layout {
        int side;             // the square surface
        QRectF circle;        // outlined ring
        QRectF arc;           // lower half of this ellipse
        QLineF line;          // the pointer
        double line_width;
        QRectF dot;           // the hub
    };

    static Layout layout_for(Size size);

    explicit LogoMark(Size size, QWidget* parent = nullptr);

    Size mark_size() const { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size size_;
};

}  // namespace quorvane
