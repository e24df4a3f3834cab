#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>

namespace wb::scale {

// A label of the weight display. Its text is the digits part followed by the
// suffix part; the digits are drawn in the display font, the suffix (unit or
// "Dc") in a normal face when the display font is a seven-segment one, whose
// letters come out as segment shapes. It sizes itself to its text.
class SegmentLabel : public QLabel {
    Q_OBJECT
public:
    explicit SegmentLabel(QWidget* parent = nullptr);

    // Returns whether the text changed.
    bool setParts(const QString& digits, const QString& suffix);
    QString digitsPart() const { return digits_; }
    QString suffixPart() const { return suffix_; }

    void setDisplayFont(const QFont& f);
    QFont displayFont() const { return font(); }
    void setColors(const QColor& fore, const QColor& back);
    QColor foreColor() const { return fore_; }
    QColor backColor() const { return back_; }

    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

    // Whether a font resolves to a seven-segment face.
    static bool isSegmentFont(const QFont& f);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void measure();

    QString digits_, suffix_;
    QFont unitFont_;
    QColor fore_, back_;
    int digitsWidth_ = 0;
    int ascent_ = 0;
    QSize size_;
};

}  // namespace wb::scale
