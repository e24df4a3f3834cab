#pragma once
#include "reports/expressions.h"

#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace wb::reports {

// Alignment in reading order: start is the right edge in a right-to-left layout.
enum class Align { Start, End, Center };

struct FontSpec {
    double size = 0;  // points; 0: the report's default
    bool bold = false;
};

// How a value from a placeholder is written.
struct ValueFormat {
    QString number;                // "0", "0.00", "#,##0", "general", "#,general" ...
    QString date;                  // Qt date/time pattern, e.g. "yyyy/MM/dd"
    QHash<QString, QString> map;   // code -> word, e.g. 1 -> صادر
    bool hideZero = false;         // a numeric zero is written as nothing
};

// A picture drawn from a value (<image>): the value's text, placeholders
// filled in, becomes the picture (qr), or the value names a camera picture
// of the printed ticket's step (photo: "first", "second", each with or
// without "-trailer"; camera: the n-th camera of that step, from 1).
struct Picture {
    enum class Kind { Qr, Photo };
    Kind kind = Kind::Qr;
    int camera = 1;  // photo
    QSizeF size;   // mm; in a band of lines (a form item has its rect)
    int line = 0;  // in the layout file, for messages
};

// One text of a header, footer or group header; several parts may share a line.
struct TextPart {
    QString text;  // with {placeholders}; a picture's value
    Align align = Align::Start;
    FontSpec font;
    ValueFormat format;
    std::optional<Condition> when;
    std::optional<Picture> picture;  // an <image> line instead of a text
};
struct TextLine {
    QVector<TextPart> parts;
    double height = 0;  // mm; 0: from the font
};

struct FormItem {
    enum class Kind { Field, Label, Box, Line, Image };
    Kind kind = Kind::Field;
    QRectF rect;            // mm, x measured from the start edge of the printable area
    QString label;          // fields: caption at the start side
    double labelWidth = 0;  // mm
    QString value;          // fields and images: text with placeholders; labels: the text
    Align align = Align::Center;
    FontSpec font;
    ValueFormat format;
    bool box = true;        // frame around the value
    bool hideEmpty = false;
    std::optional<Condition> when;
    Picture picture;        // images
};
struct Form {
    QVector<FormItem> items;
    double height = 0;  // mm
};

struct Column {
    QString field;
    QString title;
    double width = 1;  // share of the table width
    Align align = Align::Start;
    ValueFormat format;
};
struct Aggregate {
    enum class Kind { Sum, Count };
    Kind kind = Kind::Sum;
    QString field;  // count: optional
    std::optional<ValueFormat> format;
};
struct TotalRow {
    QString label;  // with {placeholders}
    QVector<Aggregate> values;
};
struct Table {
    QVector<Column> columns;  // reading order
    bool repeatHeader = true;
    double rowHeight = 0;  // mm; 0: from the font
    FontSpec font;
    FontSpec headerFont{0, true};
};
struct Group {
    QString by;
    QVector<TextLine> header;  // repeated at the top of a page the group continues on
    std::optional<TotalRow> footer;
    QVector<TextLine> footerTexts;  // after the totals row; {sum(Field)} and {count()} add up the group
};

struct Layout {
    QString name;  // file name, for messages and output names
    QSizeF pageSizeMm{148, 210};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};  // left, top, right, bottom (physical)
    bool rtl = true;
    QString fontFamily = QStringLiteral("Noto Sans Arabic");
    double fontSize = 11;

    QString source;
    QStringList orderBy;
    QHash<QString, QString> formulaDefaults;  // lower-case name -> value

    QVector<TextLine> pageHeader;
    QVector<TextLine> reportHeader;
    std::optional<Form> form;
    std::optional<Table> table;
    QVector<Group> groups;
    std::optional<TotalRow> reportTotals;
    QVector<TextLine> reportFooter;
    QVector<TextLine> pageFooter;

    // Every column name the layout may read (placeholders, table columns,
    // groups, totals, conditions), as written.
    QStringList referencedNames() const;

    // Whether an <image kind="photo"> is anywhere in the layout.
    bool usesPhotos() const;

    // The page as printed, orientation applied.
    QSizeF paperSizeMm() const;

    // Parses our XML layout; on failure returns nullopt and sets *error
    // (Arabic, with the line number).
    static std::optional<Layout> parse(const QByteArray& xml, const QString& name, QString* error);
    static std::optional<Layout> load(const QString& path, QString* error);
};

}  // namespace wb::reports
