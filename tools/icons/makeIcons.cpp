// Draws the pictures of the main window, the start-up window and the view
// frames into PNG files: icons of the tool buttons, the media buttons, the
// style sheet's indicator pictures, the splitter handles and the logos.
// Plain shapes in white and orange on a transparent ground.
//
// Usage: makeIcons <output folder>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {
// Colours shared by the drawings: kInk for outlines, kAccent for the detail that should stand out,
// kDeep for the folder's fill and the logo's rule.
const QColor kInk(240, 240, 240);
const QColor kAccent(255, 160, 47);
const QColor kDeep(215, 128, 26);

using Drawing = std::function<void(QPainter&, double w, double h)>;

// Paints one picture through draw and writes it as PNG. The name may hold a subfolder, as in
// "Images/forward.png". A failed write is reported on stderr and returned as false, so the caller
// can go on with the next picture.
bool save(const QString& folder, const QString& name, int width, int height, const Drawing& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each picture has its own painter, so a pen, brush or font left set by one drawing does not
    // reach the next.
    draw(painter, width, height);
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString path = folder + "/" + name;
    // Creates missing folders, such as Images; if that fails, the save below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Round caps and joins soften the ends of small strokes. A stroke is centred on its path: width 2
// at x = 3 covers 2 to 4.
QPen pen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A triangle pointing right (direction 1) or left (-1) inside the box.
void triangle(QPainter& p, const QRectF& box, int direction, const QColor& colour)
{
    QPainterPath path;
    // The upright side sits on one edge of the box and the tip halfway up the other. For the box
    // (9, 3, 12, 14) and direction -1 the side is at x = 21 and the tip at (9, 10).
    if (direction > 0) {
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.left(), box.bottom());
    } else {
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left(), box.center().y());
        path.lineTo(box.right(), box.bottom());
    }
    path.closeSubpath();
    // fillPath takes the colour directly and leaves the painter's pen and brush alone.
    p.fillPath(path, colour);
}

// An arrow head at the end point, pointing along angle (radians).
void arrowHead(QPainter& p, QPointF tip, double angle, double size, const QColor& colour)
{
    QPainterPath head;
    head.moveTo(tip);
    // The two back corners lie size away from the tip, 0.45 radians (about 26 degrees) to either
    // side. With tip (22, 12), angle 0 and size 6 they are near (16.6, 14.6) and (16.6, 9.4). As y
    // grows downwards, positive angles turn clockwise on the screen.
    head.lineTo(tip - QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)) * size);
    head.lineTo(tip - QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)) * size);
    head.closeSubpath();
    p.fillPath(head, colour);
}

// An open circular arrow: an arc from start to start + span degrees (Qt's
// counter-clockwise angles) with a head at its end.
void circularArrow(QPainter& p, const QRectF& box, double start, double span, double width, const QColor& colour)
{
    // This pen stays set on return, so a caller that draws on must choose its own.
    p.setPen(pen(colour, width));
    // drawArc counts in sixteenths of a degree: a span of 300 becomes 4800.
    p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(span * 16));
    const double end = (start + span) * M_PI / 180.0;
    const QPointF c = box.center();
    // The sine is subtracted because image y grows downwards while the arc's angles run
    // counter-clockwise. For the box (6, 6, 20, 20) ending at 400 degrees, the same as 40, the
    // point is about (23.7, 9.6).
    const QPointF tip(c.x() + std::cos(end) * box.width() / 2, c.y() - std::sin(end) * box.height() / 2);
    // Negating end turns it into arrowHead's y-down angle; the quarter turn then follows the
    // direction of travel. At end = 0 a counter-clockwise arc moves up, -pi/2, and a clockwise one
    // down, +pi/2.
    const double tangent = span > 0 ? -end - M_PI / 2 : -end + M_PI / 2;
    // The head reaches one stroke width past the arc's end and is about 2.7 widths deep, so its
    // base overlaps the stroke without a gap.
    arrowHead(p, tip + QPointF(std::cos(tangent), std::sin(tangent)) * width, tangent, width * 3, colour);
}

void layoutGrid(QPainter& p, double w, double h, int columns, int rows)
{
    p.setPen(pen(kInk, 1.2));
    // One pixel is kept free on each side for the stroke. At 15 pixels and two columns a cell is
    // (15 - 2) / 2 = 6.5 wide, so the cells run from 1 to 7.5 and from 7.5 to 14 and share an
    // edge.
    const double cw = (w - 2) / columns, ch = (h - 2) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            p.drawRect(QRectF(1 + c * cw, 1 + r * ch, cw, ch));
}

// A head in profile looking left, with the brain's outline inside.
void headProfile(QPainter& p, const QRectF& box, double width)
{
    QPainterPath head;
    // Points are fractions of the box, so the same head serves a 34 x 38 icon and a 260 x 320
    // logo. The stroke width does not scale, which is why it is a parameter.
    const double x = box.left(), y = box.top(), w = box.width(), h = box.height();
    // The line starts at the back of the neck, goes over the skull and down the forehead, then by
    // nose and chin to the front of the neck. It is left open at the bottom.
    head.moveTo(x + 0.62 * w, y + 0.98 * h);
    head.lineTo(x + 0.62 * w, y + 0.80 * h);
    head.cubicTo(x + 0.95 * w, y + 0.70 * h, x + 1.00 * w, y + 0.10 * h, x + 0.55 * w, y + 0.04 * h);
    head.cubicTo(x + 0.20 * w, y + 0.00 * h, x + 0.08 * w, y + 0.25 * h, x + 0.12 * w, y + 0.42 * h);
    head.lineTo(x + 0.02 * w, y + 0.58 * h);
    head.lineTo(x + 0.12 * w, y + 0.62 * h);
    head.cubicTo(x + 0.10 * w, y + 0.75 * h, x + 0.14 * w, y + 0.82 * h, x + 0.30 * w, y + 0.80 * h);
    head.lineTo(x + 0.32 * w, y + 0.98 * h);
    p.setPen(pen(kInk, width));
    // drawPath also fills with the painter's current brush; a caller that wants bare outlines must
    // have none set.
    p.drawPath(head);
    QPainterPath brain;
    // Covers 0.28 to 0.84 of the width and 0.14 to 0.54 of the height, which keeps it within the
    // skull.
    brain.addEllipse(QRectF(x + 0.28 * w, y + 0.14 * h, 0.56 * w, 0.40 * h));
    p.setPen(pen(kAccent, width));
    p.drawPath(brain);
    p.drawLine(QPointF(x + 0.40 * w, y + 0.22 * h), QPointF(x + 0.52 * w, y + 0.34 * h));
    p.drawLine(QPointF(x + 0.58 * w, y + 0.20 * h), QPointF(x + 0.68 * w, y + 0.40 * h));
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the argument check because Qt removes the options it knows, such as -platform,
    // from argc and argv. Drawing text also needs the application object.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeIcons <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    // &= does not short-circuit, so the remaining pictures are still tried after one fails; ok &&
    // save(...) would skip them.
    ok &= save(out, "file1.png", 32, 32, [](QPainter& p, double, double) {
        QPainterPath page;
        page.moveTo(7, 3);
        page.lineTo(19, 3);
        page.lineTo(26, 10);
        page.lineTo(26, 29);
        page.lineTo(7, 29);
        page.closeSubpath();
        p.setPen(pen(kInk, 2));
        p.drawPath(page);
        // The fold meets the page's slanted corner at its two ends, (19, 3) and (26, 10).
        p.drawPolyline(QPolygonF({QPointF(19, 3), QPointF(19, 10), QPointF(26, 10)}));
        p.setPen(pen(kAccent, 2));
        // Gives three text lines, at y = 15, 19 and 23.
        for (int y = 15; y <= 24; y += 4)
            p.drawLine(QPointF(11, y), QPointF(22, y));
    });
    ok &= save(out, "folder_files.png", 32, 32, [](QPainter& p, double, double) {
        QPainterPath folder;
        folder.moveTo(3, 8);
        folder.lineTo(12, 8);
        folder.lineTo(15, 11);
        folder.lineTo(29, 11);
        folder.lineTo(29, 27);
        folder.lineTo(3, 27);
        folder.closeSubpath();
        // Filled before it is outlined; the other way round the fill would hide the inner half of
        // the stroke.
        p.fillPath(folder, kDeep);
        p.setPen(pen(kInk, 2));
        p.drawPath(folder);
        p.setPen(pen(kInk, 1.5));
        for (int x = 9; x <= 23; x += 7)
            p.drawRect(QRectF(x, 15, 4, 8));
    });
    // Starts just left of the top and runs 300 degrees counter-clockwise, which leaves a gap of 60
    // degrees at the upper right.
    ok &= save(out, "Images/restart.png", 32, 32,
               [](QPainter& p, double, double) { circularArrow(p, QRectF(6, 6, 20, 20), 100, 300, 2.5, kAccent); });
    ok &= save(out, "camera.png", 32, 32, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 2));
        p.drawRoundedRect(QRectF(3, 10, 26, 17), 3, 3);
        p.drawRect(QRectF(10, 6, 8, 4));
        p.setPen(pen(kAccent, 2.5));
        // Centred on the camera body, which spans 3 to 29 across and 10 to 27 down.
        p.drawEllipse(QPointF(16, 18.5), 5, 5);
    });
    ok &= save(out, "save.png", 32, 32, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 2));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.fillRect(QRectF(9, 4, 13, 8), kAccent);
        p.drawRect(QRectF(8, 17, 16, 11));
    });
    ok &= save(out, "print.png", 32, 32, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 2));
        p.drawRect(QRectF(9, 3, 14, 8));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        p.drawRect(QRectF(9, 19, 14, 10));
        p.fillRect(QRectF(23, 14, 3, 2), kAccent);
    });
    ok &= save(out, "one.png", 15, 15, [](QPainter& p, double w, double h) { layoutGrid(p, w, h, 1, 1); });
    ok &= save(out, "two.png", 15, 15, [](QPainter& p, double w, double h) { layoutGrid(p, w, h, 2, 1); });
    ok &= save(out, "four.png", 15, 15, [](QPainter& p, double w, double h) { layoutGrid(p, w, h, 2, 2); });
    // Three columns by two rows, so its cells are taller than wide: about 4.3 by 6.5.
    ok &= save(out, "vertical6.png", 15, 15, [](QPainter& p, double w, double h) { layoutGrid(p, w, h, 3, 2); });
    ok &= save(out, "mouse_rotation.png", 24, 24, [](QPainter& p, double, double) {
        circularArrow(p, QRectF(4, 4, 16, 16), 30, 260, 2, kInk);
        p.setBrush(kAccent);
        // Without this the dot would be outlined with the ink pen left by circularArrow.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
    });
    ok &= save(out, "rotation2D.png", 24, 24, [](QPainter& p, double, double) {
        p.setPen(pen(kAccent, 1.5));
        p.drawRect(QRectF(7, 7, 10, 10));
        // The arc's radius of 9 clears the square, whose corners are about 7.1 from the shared
        // centre.
        circularArrow(p, QRectF(3, 3, 18, 18), 60, 200, 2, kInk);
    });
    ok &= save(out, "move.png", 24, 24, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 2));
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        // The tips lie two pixels beyond the ends of the shafts, so the heads cover those ends. Up
        // is -pi/2 here, as y grows downwards.
        arrowHead(p, QPointF(12, 2), -M_PI / 2, 6, kInk);
        arrowHead(p, QPointF(12, 22), M_PI / 2, 6, kInk);
        arrowHead(p, QPointF(2, 12), M_PI, 6, kInk);
        arrowHead(p, QPointF(22, 12), 0, 6, kInk);
    });
    ok &= save(out, "zoom.png", 24, 24, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 2));
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.setPen(pen(kAccent, 3.5));
        // Begins about 7.1 from the lens centre, inside the outer edge of the ring's stroke at
        // 7.5, so handle and ring join.
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        p.setPen(pen(kInk, 1.5));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
    });
    // The negative span makes this arrow run clockwise from the top, against the direction of the
    // restart picture.
    ok &= save(out, "reset1.png", 24, 24,
               [](QPainter& p, double, double) { circularArrow(p, QRectF(4, 4, 16, 16), 90, -300, 2, kInk); });
    ok &= save(out, "slide_down1.png", 300, 16, [](QPainter& p, double w, double h) {
        QLinearGradient ramp(0, 0, w, 0);
        ramp.setColorAt(0, QColor(20, 20, 20));
        ramp.setColorAt(1, QColor(250, 250, 250));
        // The ramp is laid over the full width but the bar stops 22 pixels short to leave room for
        // the arrow. It therefore ends at 278/300 of the ramp, grey 233 or so instead of 250.
        p.fillRect(QRectF(0, 3, w - 22, h - 6), ramp);
        QPainterPath down;
        down.moveTo(w - 18, 4);
        down.lineTo(w - 4, 4);
        down.lineTo(w - 11, 13);
        down.closeSubpath();
        p.fillPath(down, kAccent);
    });
    // Media buttons, 20 x 10 shown.
    ok &= save(out, "Images/lasttrack1.png", 40, 20, [](QPainter& p, double, double) {
        // The bar ends at x = 9, where the first triangle's tip touches it; the second triangle
        // follows at 21.
        p.fillRect(QRectF(6, 3, 3, 14), kInk);
        triangle(p, QRectF(9, 3, 12, 14), -1, kInk);
        triangle(p, QRectF(21, 3, 12, 14), -1, kInk);
    });
    ok &= save(out, "Images/rewind7.png", 40, 20, [](QPainter& p, double, double) {
        triangle(p, QRectF(8, 3, 12, 14), -1, kInk);
        triangle(p, QRectF(20, 3, 12, 14), -1, kInk);
    });
    ok &= save(out, "Images/play128.png", 40, 20,
               [](QPainter& p, double, double) { triangle(p, QRectF(14, 2, 14, 16), 1, kAccent); });
    ok &= save(out, "Images/pause52.png", 40, 20, [](QPainter& p, double, double) {
        // Two bars of 4 with a gap of 4, centred on x = 20.
        p.fillRect(QRectF(14, 3, 4, 14), kInk);
        p.fillRect(QRectF(22, 3, 4, 14), kInk);
    });
    ok &= save(out, "Images/forward.png", 40, 20, [](QPainter& p, double, double) {
        triangle(p, QRectF(8, 3, 12, 14), 1, kInk);
        triangle(p, QRectF(20, 3, 12, 14), 1, kInk);
    });
    ok &= save(out, "Images/skip3.png", 40, 20, [](QPainter& p, double, double) {
        triangle(p, QRectF(7, 3, 12, 14), 1, kInk);
        triangle(p, QRectF(19, 3, 12, 14), 1, kInk);
        // The mirror image of the last-track button: the bar ends at 34, 6 pixels from the right
        // edge, as the other starts 6 from the left.
        p.fillRect(QRectF(31, 3, 3, 14), kInk);
    });
    // Pictures of the style sheet and the view frames.
    ok &= save(out, "checkbox.png", 9, 9, [](QPainter& p, double, double) {
        p.setPen(pen(kAccent, 1.6));
        p.drawPolyline(QPolygonF({QPointF(1.5, 4.5), QPointF(3.5, 7), QPointF(7.5, 1.5)}));
    });
    ok &= save(out, "down_arrow.png", 9, 6, [](QPainter& p, double, double) {
        QPainterPath down;
        down.moveTo(0, 0);
        down.lineTo(9, 0);
        down.lineTo(4.5, 6);
        down.closeSubpath();
        p.fillPath(down, kInk);
    });
    ok &= save(out, "handle.png", 6, 12, [](QPainter& p, double, double) {
        p.setBrush(QColor(177, 177, 177));
        p.setPen(Qt::NoPen);
        // Dots at y = 2, 6 and 10, evenly placed in the 12 pixels.
        for (int y = 2; y < 12; y += 4)
            p.drawEllipse(QPointF(3, y), 1, 1);
    });
    ok &= save(out, "splitter_h.png", 24, 4, [](QPainter& p, double, double) {
        p.setBrush(QColor(177, 177, 177));
        p.setPen(Qt::NoPen);
        // Dots at x = 4, 12 and 20, symmetric in the width of 24; the vertical handle repeats this
        // along y.
        for (int x = 4; x < 24; x += 8)
            p.drawEllipse(QPointF(x, 2), 1.2, 1.2);
    });
    ok &= save(out, "splitter_v.png", 4, 24, [](QPainter& p, double, double) {
        p.setBrush(QColor(177, 177, 177));
        p.setPen(Qt::NoPen);
        for (int y = 4; y < 24; y += 8)
            p.drawEllipse(QPointF(2, y), 1.2, 1.2);
    });
    ok &= save(out, "volume.png", 96, 96, [](QPainter& p, double, double) {
        p.setPen(pen(kInk, 3));
        // a to d are the corners of the front face, and o is the step to the back face: 16 right
        // and 14 up.
        const QPointF a(18, 32), b(62, 32), c(62, 80), d(18, 80), o(16, -14);
        p.drawPolygon(QPolygonF({a, b, c, d}));
        // Draws just the top and, next, the right side; the hidden back edges are left out, and
        // the edges shared with the front face are not stroked again.
        p.drawPolyline(QPolygonF({a, a + o, b + o, b}));
        p.drawPolyline(QPolygonF({b + o, c + o, c}));
        headProfile(p, QRectF(24, 38, 34, 38), 2);
    });
    // Logos: the window icon and the picture of the start-up window.
    ok &= save(out, "tovik_logo1.png", 64, 64, [](QPainter& p, double w, double h) {
        QRadialGradient ground(w / 2, h / 2, w / 2);
        ground.setColorAt(0, QColor(90, 90, 90));
        ground.setColorAt(1, QColor(40, 40, 40));
        p.setBrush(ground);
        p.setPen(pen(kAccent, 3));
        p.drawEllipse(QRectF(2, 2, w - 4, h - 4));
        // The ground brush is still set, so the head is filled too. The gradient is fixed to the
        // picture, not to the shape, so the fill matches the disc beneath it.
        headProfile(p, QRectF(14, 10, 36, 46), 2.5);
    });
    ok &= save(out, "tovik_logo.png", 760, 383, [](QPainter& p, double w, double h) {
        headProfile(p, QRectF(40, 40, 260, 320), 7);
        // If this family is not installed, Qt substitutes another and the lettering looks
        // different.
        QFont title("DejaVu Sans");
        // A size in pixels keeps the title independent of the screen's resolution.
        title.setPixelSize(120);
        title.setBold(true);
        p.setFont(title);
        p.setPen(kInk);
        p.drawText(QRectF(320, 70, w - 330, 150), Qt::AlignLeft | Qt::AlignVCenter, "TOVIK");
        QFont subtitle("DejaVu Sans");
        subtitle.setPixelSize(26);
        p.setFont(subtitle);
        p.setPen(kAccent);
        // The box runs from 325 to 755, inside the 760 wide picture. The text has its own line
        // break, and word wrap catches a line that a wider font makes too long.
        p.drawText(QRectF(325, 220, w - 330, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   "Head and brain images\nin 2D and 3D, registered and reformatted");
        p.setPen(pen(kDeep, 4));
        p.drawLine(QPointF(325, 215), QPointF(w - 40, 215));
        (void)h;
    });
    // Exit code 1 means that at least one picture could not be written; wrong usage gives 2.
    return ok ? 0 : 1;
}
