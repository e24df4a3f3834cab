/*
 * Turns a period dialog's choices into a database view and a filled report request. A fixed table
 * describes the dialogs and supplies the texts; prepareRequest sets up the request when a dialog
 * opens, and print later adds formulas, report file and identity lines to it. The view is not made
 * at once: print builds both SQL statements first and leaves them in a callback that runs just
 * before the report's data is read. The view's name, its columns and the formula names are a
 * contract with the report layouts, so they have to change together.
 */
#include "reports/periodreports.h"

#include "data/distinctvalues.h"

#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "data/savedqueries.h"
#include "reports/expressions.h"
#include "reports/reportrequest.h"
#include "shell/identity.h"

#include <algorithm>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <array>

namespace wb {

namespace {

// spec() indexes this table by the enum's value, so the rows must stand in the order of PeriodKind
// and a new kind needs its row at the same position. Unused texts are "" and not null, because
// formulas() reads the first character of aboutWords. DelWeight alone turns the company name
// formula off.
const std::array<PeriodReportSpec, 9> kSpecs{{
    {PeriodKind::Car, "FrmRCar", "تقرير عن حركة سيارة", "تقرير عن حركة سيارة خلال الفترة من ", "رقم السيارة : ",
     "Car.rpt", "Car_No", "رقم السيارة"},
    {PeriodKind::CarCount, "FrmRCarcount", "عدد مرات دخول سيارة معينة", "", "", "carcount.rpt",
     "Car_No", "السيارة رقم "},
    {PeriodKind::Clint, "FrmRClint", "تقرير عن عميل", "تقرير عن عميل خلال الفترة من ", "اسم العميل : ", "CLINT.rpt",
     "Cust_Name", "اسم العميل"},
    {PeriodKind::ClintS, "FrmRClintS", "تقرير عن العملاء", "تقرير عن العملاء خلال الفترة من ", "", "CLINTs.rpt", "", ""},
    {PeriodKind::Cargo, "FrmRCargo", "تقرير عن شحنة معينة خلال فترة", "تقرير عن شحنة خلال الفترة من ", "الشحنة : ",
     "Cargo.rpt", "", ""},
    {PeriodKind::CargoS, "FrmRCargoS", "تقرير عن الشحنات خلال فترة", "تقرير عن الشحنات خلال الفترة من ", "",
     "CargoS.rpt", "", ""},
    {PeriodKind::InOut, "FrmRInOut", "تقرير عن الصادر والوارد", "تقرير عن  ", "", "CLINT.rpt", "", ""},
    {PeriodKind::DelWeight, "FrmRDelWeight", "تقرير عن الاوزان الملغاه", "تقرير عن الاوزان الملغاه خلال الفترة من ", "",
     "CLINT.rpt", "", "", false},
    {PeriodKind::WeightCount, "FrmRWeightCount", "تقرير عن عدد الوزنات خلال فترة", "", "", "weightcount.rpt", "", ""},
}};

// The table keeps its Arabic as narrow UTF-8 literals; reading them as Latin-1 would garble them.
QString u8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

PeriodReports::PeriodReports(Database& db, AppSession& session, Prompter& prompter, Clock& clock)
    : db_(db), session_(session), prompter_(prompter), clock_(clock) {}

// There is no range check: kind must be one of the enum's values.
const PeriodReportSpec& PeriodReports::spec(PeriodKind kind) { return kSpecs[size_t(kind)]; }

// The match is exact and case-sensitive. The result points into the static table, so the caller
// must not delete it, and it is null for a form that is no period dialog.
const PeriodReportSpec* PeriodReports::specByForm(const QString& form) {
    for (const auto& s : kSpecs)
        if (form == QLatin1String(s.form)) return &s;
    return nullptr;
}

QList<PeriodKind> PeriodReports::allKinds() {
    QList<PeriodKind> all;
    for (const auto& s : kSpecs) all << s.kind;
    return all;
}

// Any code outside 1 to 3 gets the words for all directions, just as viewDefinition() then leaves
// the direction filter out, so title and data agree.
QString PeriodReports::directionWord(int direction) {
    switch (direction) {
    case 1: return QStringLiteral("صادر");
    case 2: return QStringLiteral("وارد");
    case 3: return QStringLiteral("خارجى");
    default: return QStringLiteral("صادر/وارد/خارجى");
    }
}

QStringList PeriodReports::choices(const char* column) {
    // The values of the tickets that are not voided; a null and an empty text
    // are one entry on screen.
    return distinctAlongIndex(db_, QStringLiteral("weight"), QString::fromLatin1(column), true, true);
}

QDateTime PeriodReports::openingFrom() const { return QDateTime(clock_.now().date(), QTime(0, 0, 0)); }
// 1439 minutes are 86340 seconds, which takes 00:00:00 to 23:59:00 of the same day.
QDateTime PeriodReports::openingTo() const { return openingFrom().addSecs(1439 * 60); }

// Reverses the space-separated parts, then the fields inside a time part: "tt ss:mm:HH" becomes
// "ss:mm:HH tt" and then "HH:mm:ss AP". A date part without a colon keeps its inner order.
QString PeriodReports::pickerDisplayFormat(const QString& legacy) {
    // The legacy format is written for a picker mirrored right to left; ours
    // shows date and time left to right, so the order is turned round
    // (otherwise 23:59:00 would read "PM 00:59:11").
    QStringList parts = legacy.split(u' ');
    std::reverse(parts.begin(), parts.end());
    for (QString& p : parts) {
        if (p == u"t" || p == u"tt") {
            p = QStringLiteral("AP");
        } else if (p.contains(u':')) {
            QStringList fields = p.split(u':');
            std::reverse(fields.begin(), fields.end());
            p = fields.join(u':');
        }
    }
    return parts.join(u' ');
}

// Must run before print() on the same request, since the reset starts it afresh and print() only
// adds to it.
void PeriodReports::prepareRequest(reports::ReportRequest& crpt) const {
    crpt.reset();
    crpt.setDataFiles(0, session_.DbFile);
    crpt.setPassword(QChar(u'\n') + session_.DbPassword);
}

// Has to name the same view that viewDefinition() creates for this kind, or the old definition
// would still be there when the new one is made.
QString PeriodReports::dropStatement(PeriodKind kind) {
    return kind == PeriodKind::CarCount ? QStringLiteral("drop  view CarCount") : QStringLiteral("drop  view VWEIGHT");
}

QString PeriodReports::viewDefinition(PeriodKind kind, const PeriodChoice& c) const {
    // A column name cannot be quoted like a value and goes into the SQL as it stands, so anything
    // but a plain name is refused here. The chosen texts and dates pass through quoteText and
    // dateTimeLiteral instead.
    const QString column = session_.ReportDateColumn;
    if (!Database::isPlainName(column))
        throw DbError(QStringLiteral("اسم عمود التاريخ \"%1\" غير صالح").arg(column));
    // BETWEEN includes both ends, so a ticket stamped exactly at from or to is counted.
    const QString period = QStringLiteral(" and %1 between %2 and %3")
                               .arg(column, db_.dateTimeLiteral(c.from), db_.dateTimeLiteral(c.to));
    // The text stops after "del=" so that each case supplies the flag: 1 for the voided tickets of
    // DelWeight, 0 for the others.
    const QString all = QStringLiteral("create view VWEIGHT as select * from weight where del=");
    switch (kind) {
    case PeriodKind::Car:
        return all + QStringLiteral("0 and Car_no=") + Database::quoteText(c.car) + period;
    case PeriodKind::CarCount:
        return QStringLiteral("create view CarCount as select count(car_no) as TotalCount from weight where del=0 "
                              "and car_no=") +
               Database::quoteText(c.car) + period;
    case PeriodKind::Clint:
        return all + QStringLiteral("0 and CUST_NAME=") + Database::quoteText(c.customer) + period;
    case PeriodKind::ClintS:
    case PeriodKind::CargoS:
        return all + u'0' + period;
    case PeriodKind::Cargo: {
        QString s = all + QStringLiteral("0 and Cargo=") + Database::quoteText(c.cargo) + period;
        // The list's first entry stands for no customer filter. Any other text is compared as it
        // is, an empty one included.
        if (c.customer != allCustomers()) s += QStringLiteral(" and Cust_Name=") + Database::quoteText(c.customer);
        return s;
    }
    case PeriodKind::InOut: {
        QString s = all + u'0';
        if (c.direction >= 1 && c.direction <= 3) s += QStringLiteral(" and In_Out_ext=%1").arg(c.direction);
        return s + period;
    }
    case PeriodKind::DelWeight:
        return all + u'1' + period;
    case PeriodKind::WeightCount:
        // This view shares the name VWEIGHT but holds a single wcount row instead of tickets.
        return QStringLiteral("create view VWEIGHT as select count(id) as wcount from weight where del=0") + period;
    }
    return {};
}

QMap<int, QString> PeriodReports::formulas(PeriodKind kind, const PeriodChoice& c) const {
    const PeriodReportSpec& s = spec(kind);
    QMap<int, QString> f;
    const QString dates = c.from.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" الى ") +
                          c.to.toString(QStringLiteral("dd-MM-yyyy"));
    // The two counting reports get their dates as separate From and to formulas in year-first
    // form; the others get one TITLE with day-first dates, such as 01-05-2024 الى 31-05-2024.
    switch (kind) {
    case PeriodKind::CarCount:
    case PeriodKind::WeightCount:
        f[0] = reports::formulaText(QStringLiteral("From"), c.from.toString(QStringLiteral("yyyy-MM-dd")));
        f[1] = reports::formulaText(QStringLiteral("to"), c.to.toString(QStringLiteral("yyyy-MM-dd")));
        if (kind == PeriodKind::CarCount) f[3] = reports::formulaText(QStringLiteral("car_no"), c.car);
        break;
    case PeriodKind::InOut:
        f[0] = reports::formulaText(QStringLiteral("TITLE"), u8(s.titleWords) + directionWord(c.direction) +
                                                                QStringLiteral(" خلال الفترة من ") + dates);
        break;
    default:
        f[0] = reports::formulaText(QStringLiteral("TITLE"), u8(s.titleWords) + dates);
        break;
    }
    // Slot 1 is free here: the counting kinds, which put "to" in it, have no aboutWords. Only Car,
    // Clint and Cargo have them, so the last branch of the choice below means Cargo. Giving words
    // to another kind needs a branch of its own.
    if (*s.aboutWords) {
        const QString value = kind == PeriodKind::Car ? c.car : kind == PeriodKind::Clint ? c.customer : c.cargo;
        f[1] = reports::formulaText(QStringLiteral("ABOUTTITLE"), u8(s.aboutWords) + value);
    }
    if (s.comName) f[50] = reports::formulaText(QStringLiteral("Com_Name"), session_.ComName);
    return f;
}

void PeriodReports::print(PeriodKind kind, const PeriodChoice& c, reports::ReportRequest& crpt,
                          const std::function<void()>& closeDialog) {
    const QMap<int, QString> f = formulas(kind, c);
    for (auto it = f.begin(); it != f.end(); ++it) crpt.setFormulas(it.key(), it.value());
    crpt.setReportFileName(u8(spec(kind).reportFile));
    // The program's identity closes the last page (the layouts' report footer).
    const QStringList identity = ProgramIdentity::collect(session_.AppDir, session_.ConStr, &db_).reportLines();
    // The first line goes to slot 60 as Identity1, the second to 61 as Identity2, clear of slots 0
    // to 50 used by formulas().
    for (int i = 0; i < identity.size(); ++i)
        crpt.setFormulas(kIdentitySlot + i,
                         reports::formulaText(QStringLiteral("Identity%1").arg(i + 1), identity[i]));
    // The saved query is redefined together with the engine's read of it,
    // under one lock (ReportRequest::setBeforeRead); the dialog closes once
    // it is defined.
    const QString drop = dropStatement(kind), definition = viewDefinition(kind, c);
    // The statements and closeDialog are captured by copy, so c may go away, but this object is
    // captured by pointer and must live until the callback has run.
    crpt.setBeforeRead([this, drop, definition, closeDialog] {
        try {
            // The dialog is closed only after this succeeds; when it throws, closeDialog is not
            // called and the choices stay on screen.
            redefineSavedQuery(db_, drop, definition);
        } catch (const ConnectionLost&) {
            // Passed on unchanged so that callers can still tell a lost connection from a bad
            // definition; the handler below throws a plain DbError.
            throw;
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("تعذر تجهيز بيانات التقرير:\n%1").arg(e.message()));
        }
        if (closeDialog) closeDialog();
    });
    // Comes last because it starts the run, which needs the formulas, the file name and the
    // callback in place.
    crpt.setAction(1);
}

}  // namespace wb
