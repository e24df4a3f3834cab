/*
 * Reads a report layout from XML into a Layout, and answers questions about a finished one: the
 * names it refers to, whether it draws camera pictures and its paper size. Parser goes through the
 * stream once, with one reader method per kind of element. A reader starts on its element's start
 * tag, takes the attributes first and leaves the stream on the matching end tag, which the
 * parent's loop depends on. Unknown elements and attributes are errors. An error is thrown as
 * ParseError and becomes nullopt with a message in Layout::parse, so no half-filled Layout gets
 * out.
 */
#include "reports/layout.h"

#include "data/database.h"
#include "reports/dataset.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

namespace wb::reports {

namespace {

// Thrown by Parser::fail and caught in Layout::parse; it does not leave this file.
struct ParseError {
    QString message;
};

// Serves one document. The stream x_ is the state all methods share: attr(), has(), number() and
// the like look at the element the stream stands on, so they must be called before anything reads
// further.
class Parser {
public:
    explicit Parser(const QByteArray& xml) : x_(xml) {}

    Layout run(const QString& name) {
        Layout l;
        l.name = name;
        if (!nextStart()) fail(QStringLiteral("الملف لا يحتوي على العنصر <report>"));
        if (x_.name() != u"report") fail(QStringLiteral("العنصر الأول يجب أن يكون <report>"));
        readReport(l);
        // Anything after </report> other than blanks and comments is an error.
        while (!x_.atEnd()) {
            x_.readNext();
            if (x_.isStartElement()) fail(QStringLiteral("عنصر زائد بعد </report>"));
        }
        // Malformed XML, such as text left after the root, also ends the loop above, because
        // atEnd() turns true on an error. This check tells it from a proper end.
        if (x_.hasError()) fail(x_.errorString());
        return l;
    }

private:
    // Being noreturn, it lets the value-returning methods end on a call to it. The line given is
    // the one the reader has reached, which for a tag broken over several lines may lie below the
    // attribute at fault.
    [[noreturn]] void fail(const QString& why) {
        throw ParseError{QStringLiteral("%1 (السطر %2)").arg(why).arg(x_.lineNumber())};
    }

    // Used for the root alone: it skips the XML declaration and comments in front of it, without
    // the check for stray text that nextChild() makes.
    bool nextStart() {
        while (!x_.atEnd()) {
            x_.readNext();
            if (x_.isStartElement()) return true;
        }
        if (x_.hasError()) fail(x_.errorString());
        return false;
    }

    // Moves to the next child element of the current one; false at its end.
    bool nextChild() {
        // The previous child must have been read to its end tag. An end tag met here is then the
        // parent's own; otherwise the loop would stop early and the following elements would be
        // taken for the wrong parent. Comments are passed over.
        while (!x_.atEnd()) {
            x_.readNext();
            if (x_.isStartElement()) return true;
            if (x_.isEndElement()) return false;
            if (x_.isCharacters() && !x_.isWhitespace())
                fail(QStringLiteral("نص في غير موضعه: \"%1\"").arg(x_.text().toString().trimmed()));
        }
        if (x_.hasError()) fail(x_.errorString());
        fail(QStringLiteral("نهاية الملف قبل إغلاق العناصر"));
    }

    // An empty list means the element takes no attributes. A misspelt name such as "algin" stops
    // the parse instead of silently leaving the default in force.
    void allow(std::initializer_list<const char*> names) {
        QSet<QString> ok;
        for (const char* n : names) ok.insert(QString::fromLatin1(n));
        for (const auto& a : x_.attributes())
            if (!ok.contains(a.name().toString()))
                fail(QStringLiteral("الخاصية \"%1\" غير معروفة في العنصر <%2>").arg(a.name(), x_.name()));
    }

    // The default stands in for a missing attribute only; one written as "" comes back empty.
    QString attr(const char* n, const QString& def = QString()) const {
        const auto a = x_.attributes();
        const QString key = QString::fromLatin1(n);
        return a.hasAttribute(key) ? a.value(key).toString() : def;
    }
    bool has(const char* n) const { return x_.attributes().hasAttribute(QString::fromLatin1(n)); }

    // "nan" and "inf" read as numbers but lay out nothing.
    void finite(const char* n, const QString& text, double v) {
        if (!std::isfinite(v))
            fail(QStringLiteral("قيمة الخاصية \"%1\" ليست رقمًا صالحًا: \"%2\"").arg(QLatin1String(n), text));
    }

    // The default is returned unchecked, so a caller may pass a negative one as a mark for "not
    // given", as readForm() does with label-w. A written value must be 0 or more: "0" passes, "-1"
    // does not. The decimal sign is a point whatever the system's locale, so "2,5" is refused.
    double number(const char* n, double def) {
        if (!has(n)) return def;
        bool ok = false;
        const QString text = attr(n).trimmed();
        const double v = text.toDouble(&ok);
        if (ok) finite(n, text, v);
        if (!ok || v < 0) fail(QStringLiteral("قيمة الخاصية \"%1\" يجب أن تكون رقمًا موجبًا").arg(QLatin1String(n)));
        return v;
    }
    // Letter case and outer blanks do not matter, but an attribute written as "" is an error and
    // not the default.
    bool boolean(const char* n, bool def) {
        if (!has(n)) return def;
        const QString v = attr(n).trimmed().toLower();
        if (v == u"true" || v == u"yes" || v == u"1") return true;
        if (v == u"false" || v == u"no" || v == u"0") return false;
        fail(QStringLiteral("قيمة الخاصية \"%1\" يجب أن تكون true أو false").arg(QLatin1String(n)));
    }
    Align align(Align def) {
        if (!has("align")) return def;
        const QString v = attr("align").trimmed().toLower();
        if (v == u"start") return Align::Start;
        if (v == u"end") return Align::End;
        if (v == u"center" || v == u"centre") return Align::Center;
        fail(QStringLiteral("المحاذاة \"%1\" غير معروفة؛ المسموح: start أو end أو center").arg(v));
    }
    // Attributes that are not written keep the value def came with.
    FontSpec font(FontSpec def = {}) {
        def.size = number("size", def.size);
        def.bold = boolean("bold", def.bold);
        return def;
    }
    ValueFormat format() {
        ValueFormat f;
        f.number = attr("format");
        f.date = attr("date-format");
        f.hideZero = boolean("hide-zero", false);
        if (has("map")) {
            for (const QString& pair : attr("map").split(u';', Qt::SkipEmptyParts)) {
                // Splits at the first equals sign: "1=In;2=Out" gives two entries, and "a=b=c"
                // maps a to "b=c". A pair with no sign or with nothing before it is refused, while
                // "3=" maps 3 to an empty text.
                const qsizetype eq = pair.indexOf(u'=');
                if (eq <= 0) fail(QStringLiteral("الخاصية map يجب أن تكون على الشكل: 1=كلمة;2=كلمة"));
                f.map.insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
            }
        }
        return f;
    }
    // nullopt means the attribute is absent. when="" gives an empty condition instead, which
    // matches every row.
    std::optional<Condition> when() {
        if (!has("when")) return std::nullopt;
        QString err;
        auto c = Condition::parse(attr("when"), &err);
        if (!c) fail(err);
        return c;
    }
    // All four are checked first, so the zero defaults below are never used.
    QRectF rect() {
        for (const char* n : {"x", "y", "w", "h"})
            if (!has(n)) fail(QStringLiteral("الخاصية \"%1\" مطلوبة في العنصر <%2>").arg(QLatin1String(n), x_.name()));
        return QRectF(number("x", 0), number("y", 0), number("w", 0), number("h", 0));
    }
    // Leaves the stream on the end tag, so a caller needs no skipCurrentElement() after it. A
    // child element inside the text is an error.
    QString elementText() {
        const QString t = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (x_.hasError()) fail(x_.errorString());
        return t.trimmed();
    }

    TextPart readText() {
        allow({"align", "size", "bold", "format", "date-format", "map", "hide-zero", "when"});
        TextPart p;
        p.align = align(Align::Start);
        p.font = font();
        p.format = format();
        p.when = when();
        // Has to be last: reading the text moves the stream off the start tag, and the attributes
        // are gone with it.
        p.text = elementText();
        return p;
    }

    // kind="qr": the picture an <image> draws from its value; kind="photo":
    // the camera picture its value names.
    Picture picture() {
        Picture pic;
        pic.line = int(x_.lineNumber());
        if (!has("kind")) fail(QStringLiteral("الخاصية \"kind\" مطلوبة في العنصر <image>؛ المسموح: qr و photo"));
        const QString k = attr("kind").trimmed().toLower();
        if (k == u"qr") pic.kind = Picture::Kind::Qr;
        else if (k == u"photo") pic.kind = Picture::Kind::Photo;
        else fail(QStringLiteral("نوع الصورة \"%1\" غير معروف؛ المسموح: qr و photo").arg(attr("kind")));
        if (!has("value")) fail(QStringLiteral("الخاصية \"value\" مطلوبة في العنصر <image>"));
        // A photo's value must be one of four fixed words, whereas a qr value may be any text.
        if (pic.kind == Picture::Kind::Photo) {
            static const QStringList steps = {QStringLiteral("first"), QStringLiteral("first-trailer"),
                                              QStringLiteral("second"), QStringLiteral("second-trailer")};
            if (!steps.contains(attr("value").trimmed()))
                fail(QStringLiteral("قيمة صورة الكاميرا \"%1\" غير معروفة؛ المسموح: first و first-trailer و second و "
                                    "second-trailer")
                         .arg(attr("value")));
            const double n = number("camera", 1);
            // Refuses 0 and fractions: for 1.5 the floor is 1, which differs. Without the
            // attribute the number is 1.
            if (n < 1 || n != std::floor(n)) fail(QStringLiteral("الخاصية \"camera\" رقم صحيح من 1"));
            pic.camera = int(n);
        } else if (has("camera")) {
            fail(QStringLiteral("الخاصية \"camera\" لصور الكاميرا فقط (kind=\"photo\")"));
        }
        return pic;
    }

    // One line of a band (<text>, <row> of texts, <space>, <image>) added to
    // lines; false when the current element is none of them.
    bool readLine(QVector<TextLine>& lines) {
        // The name is a view of the reader's own data, good until the stream moves, so it is
        // compared before any branch reads on.
        const auto n = x_.name();
        TextLine line;
        if (n == u"text") {
            line.parts << readText();
        } else if (n == u"row") {
            allow({"height"});
            line.height = number("height", 0);
            while (nextChild()) {
                if (x_.name() != u"text") fail(QStringLiteral("العنصر <row> يحتوي على <text> فقط"));
                line.parts << readText();
            }
        } else if (n == u"space") {
            allow({"height"});
            line.height = number("height", 3);
            x_.skipCurrentElement();
        } else if (n == u"image") {
            allow({"w", "h", "kind", "value", "camera", "align", "when"});
            if (!has("w") || !has("h")) fail(QStringLiteral("العنصر <image> يحتاج w و h"));
            TextPart p;
            p.picture = picture();
            p.picture->size = QSizeF(number("w", 0), number("h", 0));
            p.text = attr("value");
            p.align = align(Align::Center);
            p.when = when();
            // The line is as high as its picture: h="25" gives a line height of 25. An image has
            // no height attribute of its own.
            line.height = p.picture->size.height();
            line.parts << p;
            x_.skipCurrentElement();
        } else {
            // The stream has not moved, so the caller can still name the element in its message.
            return false;
        }
        lines << line;
        return true;
    }

    // Reads a whole band and stops on its end tag. An empty band gives an empty list.
    QVector<TextLine> readLines() {
        QVector<TextLine> lines;
        while (nextChild())
            if (!readLine(lines))
                fail(QStringLiteral("العنصر <%1> غير مسموح هنا؛ المسموح: text و row و space و image").arg(x_.name()));
        return lines;
    }

    // Sums and counts go to t, other lines to texts, so the order between the two groups is not
    // kept. A null texts means that totals alone are allowed.
    void readTotals(TotalRow& t, QVector<TextLine>* texts) {
        while (nextChild()) {
            const auto n = x_.name();
            if (n == u"sum" || n == u"count") {
                allow({"field", "format", "date-format", "map", "hide-zero"});
                Aggregate a;
                a.kind = n == u"sum" ? Aggregate::Kind::Sum : Aggregate::Kind::Count;
                a.field = attr("field");
                // A count may do without a field, a sum may not.
                if (a.kind == Aggregate::Kind::Sum && a.field.isEmpty())
                    fail(QStringLiteral("العنصر <sum> يحتاج الخاصية field"));
                if (has("format") || has("map") || has("hide-zero")) a.format = format();
                t.values << a;
                x_.skipCurrentElement();
            } else if (!texts || !readLine(*texts)) {  // a footer's lines come after its totals
                fail(QStringLiteral("العنصر <%1> غير مسموح هنا").arg(n));
            }
        }
    }

    void readForm(Layout& l) {
        if (l.form) fail(QStringLiteral("العنصر <form> مكرر"));
        allow({"height"});
        Form f;
        f.height = number("height", 0);
        while (nextChild()) {
            const auto n = x_.name();
            FormItem it;
            if (n == u"field") {
                allow({"x", "y", "w", "h", "label", "label-w", "value", "align", "size", "bold", "format",
                       "date-format", "map", "hide-zero", "box", "hide-empty", "when"});
                it.kind = FormItem::Kind::Field;
                it.label = attr("label");
                // -1 marks a field that has a label but no label-w; it is resolved further down,
                // once the rectangle is known, to 40 percent of the width. A field with w="50" so
                // gets a label 20 wide, and one without a label gets 0.
                it.labelWidth = number("label-w", it.label.isEmpty() ? 0 : -1);
                it.value = attr("value");
                it.box = boolean("box", true);
                it.hideEmpty = boolean("hide-empty", false);
            } else if (n == u"label") {
                allow({"x", "y", "w", "h", "align", "size", "bold", "box", "when"});
                it.kind = FormItem::Kind::Label;
                it.box = boolean("box", false);
            } else if (n == u"box") {
                allow({"x", "y", "w", "h", "when"});
                it.kind = FormItem::Kind::Box;
            } else if (n == u"image") {
                allow({"x", "y", "w", "h", "kind", "value", "camera", "when"});
                it.kind = FormItem::Kind::Image;
                it.picture = picture();
                it.value = attr("value");
            } else if (n == u"line") {
                allow({"x", "y", "w", "when"});
                it.kind = FormItem::Kind::Line;
                if (!has("x") || !has("y") || !has("w")) fail(QStringLiteral("العنصر <line> يحتاج x و y و w"));
                it.rect = QRectF(number("x", 0), number("y", 0), number("w", 0), 0);
            } else {
                fail(QStringLiteral("العنصر <%1> غير مسموح داخل <form>؛ المسموح: field و label و box و line و image").arg(n));
            }
            // A line has no h attribute and has already set a rectangle of height 0, so rect(),
            // which demands all four values, must not run for it.
            if (it.kind != FormItem::Kind::Line) it.rect = rect();
            // Read for every kind alike. Attributes that do not suit the kind were refused by
            // allow() above, so what is found missing here takes its default.
            it.align = align(Align::Center);
            it.font = font();
            it.format = format();
            it.when = when();
            if (it.kind == FormItem::Kind::Field && it.labelWidth < 0) it.labelWidth = it.rect.width() * 0.4;
            if (it.labelWidth > it.rect.width()) fail(QStringLiteral("label-w أكبر من عرض الحقل"));
            if (it.kind == FormItem::Kind::Label) {
                // A label's value is the text inside the element, not an attribute. Like any
                // element text it is read after the attributes.
                it.value = elementText();
            } else {
                x_.skipCurrentElement();
            }
            // The written height is a minimum: with height="50", an item at y="45" and h="10"
            // raises it to 55.
            f.height = std::max(f.height, it.rect.bottom());
            f.items << it;
        }
        l.form = f;
    }

    void readTable(Layout& l) {
        if (l.table) fail(QStringLiteral("العنصر <table> مكرر"));
        allow({"repeat-header", "row-height", "size", "header-size"});
        Table t;
        t.repeatHeader = boolean("repeat-header", true);
        t.rowHeight = number("row-height", 0);
        t.font.size = number("size", 0);
        // Falls back on the size read just above, so the order counts: size="9" alone gives 9 to
        // rows and header, and header-size="11" changes the header alone.
        t.headerFont.size = number("header-size", t.font.size);
        while (nextChild()) {
            if (x_.name() != u"column") fail(QStringLiteral("العنصر <table> يحتوي على <column> فقط"));
            allow({"field", "title", "width", "align", "format", "date-format", "map", "hide-zero"});
            Column c;
            c.field = attr("field");
            if (!Database::isPlainName(c.field)) fail(QStringLiteral("اسم الحقل \"%1\" في <column> غير صالح").arg(c.field));
            c.title = attr("title");
            c.width = number("width", 1);
            // number() lets 0 through, so a column of no width has to be refused here. A missing
            // width is 1.
            if (c.width <= 0) fail(QStringLiteral("عرض العمود يجب أن يكون أكبر من صفر"));
            c.align = align(Align::Start);
            c.format = format();
            t.columns << c;
            x_.skipCurrentElement();
        }
        if (t.columns.isEmpty()) fail(QStringLiteral("الجدول بلا أعمدة"));
        l.table = t;
    }

    // Groups are appended in the order they are written. The by field must be a plain name, and so
    // may not be empty or missing.
    void readGroup(Layout& l) {
        allow({"by"});
        Group g;
        g.by = attr("by");
        if (!Database::isPlainName(g.by)) fail(QStringLiteral("الخاصية by في <group> يجب أن تكون اسم حقل"));
        while (nextChild()) {
            if (x_.name() == u"header") {
                allow({});
                g.header = readLines();
            } else if (x_.name() == u"footer") {
                allow({"label"});
                TotalRow t;
                t.label = attr("label");
                readTotals(t, &g.footerTexts);
                // A footer with neither total nor label leaves g.footer unset; its lines, if it
                // has some, are in g.footerTexts all the same.
                if (!t.values.isEmpty() || !t.label.isEmpty()) g.footer = t;
            } else {
                fail(QStringLiteral("العنصر <group> يحتوي على <header> و <footer> فقط"));
            }
        }
        l.groups << g;
    }

    void readReport(Layout& l) {
        allow({"page", "width-mm", "height-mm", "orientation", "margins-mm", "direction", "font", "size"});
        // Letter case does not matter for the page name: "a4" and "Letter" both match.
        const QString page = attr("page", QStringLiteral("A4")).trimmed().toUpper();
        if (page == u"A4") l.pageSizeMm = {210, 297};
        else if (page == u"A5") l.pageSizeMm = {148, 210};
        else if (page == u"A6") l.pageSizeMm = {105, 148};
        else if (page == u"LETTER") l.pageSizeMm = {215.9, 279.4};
        else if (page == u"CUSTOM") {
            if (!has("width-mm") || !has("height-mm"))
                fail(QStringLiteral("الصفحة custom تحتاج width-mm و height-mm"));
        } else fail(QStringLiteral("مقاس الصفحة \"%1\" غير معروف؛ المسموح: A4 و A5 و A6 و Letter و custom").arg(page));
        // The measures also override a named page, one by one: page="A5" with height-mm="100"
        // gives 148 by 100. For a custom page both were required above.
        l.pageSizeMm = QSizeF(number("width-mm", l.pageSizeMm.width()), number("height-mm", l.pageSizeMm.height()));
        if (l.pageSizeMm.width() < 20 || l.pageSizeMm.height() < 20) fail(QStringLiteral("الصفحة صغيرة جدًا"));
        const QString o = attr("orientation", QStringLiteral("portrait")).trimmed().toLower();
        if (o == u"portrait") l.orientation = QPageLayout::Portrait;
        else if (o == u"landscape") l.orientation = QPageLayout::Landscape;
        else fail(QStringLiteral("الاتجاه \"%1\" غير معروف؛ المسموح: portrait أو landscape").arg(o));
        if (has("margins-mm")) {
            QVector<double> m;
            for (const QString& s : attr("margins-mm").split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts)) {
                bool ok = false;
                m << s.toDouble(&ok);
                if (ok) finite("margins-mm", s, m.back());
                if (!ok || m.back() < 0) fail(QStringLiteral("الهوامش يجب أن تكون أرقامًا بالمليمتر"));
            }
            // QMarginsF takes left, top, right, bottom, while the attribute goes top, right,
            // bottom, left. "10 15 20 5" becomes left 5, top 10, right 15, bottom 20.
            if (m.size() == 1) l.marginsMm = QMarginsF(m[0], m[0], m[0], m[0]);
            else if (m.size() == 4) l.marginsMm = QMarginsF(m[3], m[0], m[1], m[2]);  // top right bottom left
            else fail(QStringLiteral("الهوامش: رقم واحد أو أربعة (أعلى يمين أسفل يسار)"));
        }
        const QString d = attr("direction", QStringLiteral("rtl")).trimmed().toLower();
        if (d == u"rtl") l.rtl = true;
        else if (d == u"ltr") l.rtl = false;
        else fail(QStringLiteral("direction يجب أن يكون rtl أو ltr"));
        l.fontFamily = attr("font", l.fontFamily);
        l.fontSize = number("size", l.fontSize);
        if (l.fontSize < 4) fail(QStringLiteral("حجم الخط صغير جدًا"));

        while (nextChild()) {
            const auto n = x_.name();
            if (n == u"source") {
                allow({"query", "table", "order-by"});
                // When both are written, query wins over table.
                l.source = attr("query", attr("table")).trimmed();
                if (!Database::isPlainName(l.source)) fail(QStringLiteral("مصدر البيانات يجب أن يكون اسم استعلام محفوظ أو جدول"));
                for (const QString& s : attr("order-by").split(u',', Qt::SkipEmptyParts)) {
                    // Accepts a plain field name, optionally followed by asc or desc: "Name desc,
                    // Id" gives two entries, "Name desc x" is refused. simplified() has cut the
                    // blanks to single ones, so the split yields no empty parts between words.
                    const QStringList parts = s.simplified().split(u' ');
                    if (parts.isEmpty() || !Database::isPlainName(parts[0]) || parts.size() > 2 ||
                        (parts.size() == 2 && parts[1].toLower() != u"desc" && parts[1].toLower() != u"asc"))
                        fail(QStringLiteral("الترتيب \"%1\" غير صالح").arg(s.trimmed()));
                    l.orderBy << s.simplified();
                }
                x_.skipCurrentElement();
            } else if (n == u"formula") {
                allow({"name", "default"});
                const QString fn = attr("name");
                if (!Database::isPlainName(fn)) fail(QStringLiteral("اسم الصيغة \"%1\" غير صالح").arg(fn));
                // Keyed in lower case, so a lookup has to lower its name as well.
                l.formulaDefaults.insert(fn.toLower(), attr("default"));
                x_.skipCurrentElement();
            } else if (n == u"page-header") {
                allow({});
                l.pageHeader = readLines();
            } else if (n == u"report-header") {
                allow({});
                l.reportHeader = readLines();
            } else if (n == u"form") {
                readForm(l);
            } else if (n == u"table") {
                readTable(l);
            } else if (n == u"group") {
                readGroup(l);
            } else if (n == u"report-footer") {
                allow({"label"});
                TotalRow t;
                t.label = attr("label");
                readTotals(t, &l.reportFooter);
                // Unlike a group's footer, a label alone does not make a totals row here; at least
                // one sum or count is needed.
                if (!t.values.isEmpty()) l.reportTotals = t;
            } else if (n == u"page-footer") {
                allow({});
                l.pageFooter = readLines();
            } else {
                fail(QStringLiteral("العنصر <%1> غير معروف").arg(n));
            }
        }
        // These checks wait for the end because the children may come in any order.
        if (l.source.isEmpty()) fail(QStringLiteral("العنصر <source> مفقود"));
        if (!l.groups.isEmpty() && !l.table) fail(QStringLiteral("المجموعات تحتاج جدولًا <table>"));
        // Measured on the turned sheet: A4 landscape is 297 by 210, so top and bottom margins
        // adding up to 210 are refused there, though they would fit in portrait.
        const QSizeF paper = l.paperSizeMm();
        if (l.marginsMm.left() + l.marginsMm.right() >= paper.width() ||
            l.marginsMm.top() + l.marginsMm.bottom() >= paper.height())
            fail(QStringLiteral("الهوامش أكبر من الصفحة"));
    }

    QXmlStreamReader x_;
};

}  // namespace

namespace {
void namesIn(const QString& text, QStringList& out) {
    // Takes the name after an opening brace, with or without sum( or count( in front:
    // "{sum(Weight)} of {Total}" gives Weight and Total. What follows the name is not looked at,
    // not even the closing brace.
    static const QRegularExpression re(QStringLiteral("\\{\\s*(?:(?:sum|count)\\s*\\(\\s*)?([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = re.globalMatch(text); it.hasNext();) out << it.next().captured(1);
}
void namesIn(const QVector<TextLine>& lines, QStringList& out) {
    for (const TextLine& l : lines)
        for (const TextPart& p : l.parts) {
            // For a picture p.text is its value. A photo's word, such as first, has no braces and
            // so adds no name.
            namesIn(p.text, out);
            if (p.when) out << p.when->field();
        }
}
void namesIn(const std::optional<TotalRow>& t, QStringList& out) {
    if (!t) return;
    namesIn(t->label, out);
    for (const Aggregate& a : t->values)
        if (!a.field.isEmpty()) out << a.field;
}
}  // namespace

// Collects the names from bands, form, columns and groups, each listed once, in order of first
// appearance. The sort order and the formula defaults are not looked at.
QStringList Layout::referencedNames() const {
    QStringList out;
    namesIn(pageHeader, out);
    namesIn(reportHeader, out);
    namesIn(reportFooter, out);
    namesIn(pageFooter, out);
    namesIn(reportTotals, out);
    if (form)
        for (const FormItem& f : form->items) {
            namesIn(f.value, out);
            if (f.when) out << f.when->field();
        }
    if (table)
        for (const Column& c : table->columns) out << c.field;
    for (const Group& g : groups) {
        out << g.by;
        namesIn(g.header, out);
        namesIn(g.footer, out);
        namesIn(g.footerTexts, out);
    }
    out.removeDuplicates();
    return out;
}

// Stops at the first photo found. Table columns and totals rows hold no pictures, so lines and
// form items are enough to search.
bool Layout::usesPhotos() const {
    const auto inLines = [](const QVector<TextLine>& lines) {
        for (const TextLine& l : lines)
            for (const TextPart& p : l.parts)
                if (p.picture && p.picture->kind == Picture::Kind::Photo) return true;
        return false;
    };
    if (inLines(pageHeader) || inLines(reportHeader) || inLines(reportFooter) || inLines(pageFooter)) return true;
    for (const Group& g : groups)
        if (inLines(g.header) || inLines(g.footerTexts)) return true;
    // A form item has a picture member whatever its kind, so the kind is tested first and the
    // picture counts for image items alone.
    if (form)
        for (const FormItem& f : form->items)
            if (f.kind == FormItem::Kind::Image && f.picture.kind == Picture::Kind::Photo) return true;
    return false;
}

// pageSizeMm stays as it was written; the turn is made here alone, so use this for the real sheet.
// A5 landscape, kept as 148 by 210, comes back as 210 by 148.
QSizeF Layout::paperSizeMm() const {
    return orientation == QPageLayout::Landscape ? pageSizeMm.transposed() : pageSizeMm;
}

// error may be null, and it is left untouched on success.
std::optional<Layout> Layout::parse(const QByteArray& xml, const QString& name, QString* error) {
    try {
        return Parser(xml).run(name);
    } catch (const ParseError& e) {
        if (error) *error = e.message;
        return std::nullopt;
    }
}

std::optional<Layout> Layout::load(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    // The layout is named after the file without its folder, extension included.
    return parse(f.readAll(), QFileInfo(path).fileName(), error);
}

}  // namespace wb::reports
